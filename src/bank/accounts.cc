// Loading and saving the caller's account: the storage layer says what
// happened, this layer says it to the caller and decides how the visit goes
// on.
#include "bank/accounts.h"

#include <cstdint>
#include <optional>
#include <string>

#include "log/activity_log.h"
#include "term/input.h"
#include "term/log_event.h"
#include "term/output.h"
#include "term/sysop_console.h"
#include "util/program_end.h"

namespace kavro {
namespace {

// The network-delay wait: a pause between attempts in which keys are still
// served, and how long it goes on once the visit is ending anyway (the
// caller hung up or ran out of time) before the save is given up.
constexpr int kSaveRetryPauseMs = 100;
constexpr int kSaveRetryAfterExitMs = 30000;
constexpr uint8_t kCtrlX = 0x18;

[[noreturn]] void AccountsUnaccessible(Terminal& term, int code) {
  SetColor(term, 14);
  NewLine(term);
  NewLine(term);
  PrintLine(term, "Unable to access accounts, try again later.");
  LocalLine(term, "\a\a\a\xFE Error code was: " + std::to_string(code));
  if (term.line) term.line->Close();  // DTR stays up: the BBS keeps the call
  if (term.settings.USLOG) {
    WriteActivityLog(term, false, "PA: Accounts were unaccessable.");
    TransferActivityLog(term.clock, term.console, term.settings.USAGE, ActivityLogPath(term));
  }
  EndProgram(2);
}

// One attempt at the save; a failed read or write ends the program.
bool TrySave(Terminal& term, Account& account) {
  const AccountResult result = StoreAccount(AccountPath(term.settings.FPATH), term.clock, account);
  if (result.status == AccountStatus::kIoError) RunTimeError(term.console, result.dos_code);
  return result.ok();
}

}  // namespace

void LoadAccount(Terminal& term, Account& account, const std::string& caller_name) {
  const AccountResult result =
      OpenAccount(AccountPath(term.settings.FPATH), caller_name, term.clock, account);
  if (result.status == AccountStatus::kIoError) RunTimeError(term.console, result.dos_code);
  if (!result.ok()) AccountsUnaccessible(term, result.dos_code);
  if (result.status == AccountStatus::kCreated) {
    NewLine(term);
    SetColor(term, 15);
    SendText(term, "Creating new account for: ");
    SetColor(term, 14);
    SendText(term, account.record.Name);
    LogEvent(term, false, "PA: New account created for " + account.record.Name + ".");
  }
}

void SaveAccount(Terminal& term, Account& account) {
  if (TrySave(term, account)) return;
  LogEvent(term, false, "PA: Network delay while saving.");
  SetColor(term, 14);
  PrintLine(term, "KAVRO: Networking delay, please wait...");
  PrintLine(term, "Hit Ctrl-X to abort save, and continue.");
  int waited_after_exit = 0;
  for (;;) {
    BlockForInput(term, kSaveRetryPauseMs);
    if (InputReady(term)) {
      std::optional<uint8_t> key = TakeKey(term);
      if (key && *key == kCtrlX) return;  // abandoned: nothing is written
    }
    if (TrySave(term, account)) break;
    // A caller who hangs up during the wait ends the visit as at any prompt,
    // so that the retries are bounded then too instead of holding the node.
    if (!term.ExitNow) CheckCarrier(term);
    if (term.ExitNow) {
      waited_after_exit += kSaveRetryPauseMs;
      if (waited_after_exit >= kSaveRetryAfterExitMs) break;
    }
  }
  RefreshStatusBar(term);
}

}  // namespace kavro
