// Loading and saving the caller's account: the storage layer says what
// happened, this layer says it to the caller and decides how the visit goes
// on.
#include "bank/accounts.h"

#include <cstdint>
#include <optional>
#include <string>

#include "log/activity_log.h"
#include "storage/account_codec.h"
#include "term/screen/account_dialogue.h"
#include "term/screen/failure_end.h"
#include "term/screen/log_event.h"
#include "term/screen/output.h"
#include "term/screen/prompts.h"
#include "util/program_end.h"

namespace kavro {
namespace {

// One attempt at the save: 0, or the DOS code of its failure.
int TrySave(Terminal& term, Account& account) {
  const AccountResult result = StoreAccount(AccountPath(term.settings.FPATH), term.clock, account);
  if (result.status == AccountStatus::kIoError) EndOnFailedRecords(term, result.dos_code);
  return result.dos_code;
}

}  // namespace

void AccountsUnaccessible(Terminal& term, int code) {
  SetColor(term, 14);
  NewLine(term);
  NewLine(term);
  PrintLine(term, "Unable to access accounts, try again later.");
  TellCallerOfFailure(term);
  LocalLine(term, "\a\a\a\xFE Error code was: " + std::to_string(code));
  // In the activity log before it is moved, and on standard error.
  LocalLine(term, EndingFailureLine(code, 2), LocalKind::kFailure);
  term.line_closed = true;
  if (term.line) term.line->Close();  // DTR stays up: the BBS keeps the call
  if (term.settings.USLOG) {
    WriteActivityLog(term, false, "PA: Accounts were unaccessable.");
    TransferActivityLog(term.clock, term.console, term.settings.USAGE, ActivityLogPath(term));
  }
  EndProgram(2);
}

bool LoadAccount(Terminal& term, Account& account, const std::string& caller_name) {
  const AccountResult result =
      OpenAccount(AccountPath(term.settings.FPATH), caller_name, term.clock, account);
  if (result.status == AccountStatus::kNameTooLong) {
    SetColor(term, 14);
    NewLine(term);
    PrintLine(term, "Your name is too long for the bank's records; please ask the sysop.");
    // The only line of this visit: stamped, so the sysop sees when.
    LogEvent(term, true,
             "PA: Name too long for the records (" + std::to_string(caller_name.size()) +
                 " characters, at most " + std::to_string(kAccountNameLength) +
                 "): " + caller_name);
    // Read before the visit ends: a host clears its screen the moment the
    // door is gone. The pause ends as every wait does (a hang-up, time up).
    NewLine(term);
    PressEnter(term);
    return false;
  }
  if (result.status == AccountStatus::kIoError) EndOnFailedRecords(term, result.dos_code);
  if (!result.ok()) AccountsUnaccessible(term, result.dos_code);
  if (result.status == AccountStatus::kCreated) {
    NewLine(term);
    SetColor(term, 15);
    SendText(term, "Creating new account for: ");
    SetColor(term, 14);
    SendText(term, account.record.Name);
    LogEvent(term, false, "PA: New account created for " + account.record.Name + ".");
  }
  return true;
}

void SaveAccount(Terminal& term, Account& account) {
  RetryThroughNetworkDelay(term, [&] { return TrySave(term, account); });
}

}  // namespace kavro
