// The screens in the order the caller sees them; texts from
// bank/group_texts.h, decisions from bank/group_flow, records through
// storage/group_file, group_changes and group_transfer. A password typed
// is kept only as long as the menu needs it to renew its digest.
#include "bank/group_screens.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>

#include "bank/group_flow.h"
#include "bank/group_texts.h"
#include "bank/investment.h"
#include "bank/password_waits.h"
#include "bank/transactions.h"
#include "storage/account_file.h"
#include "storage/group_changes.h"
#include "storage/group_file.h"
#include "storage/group_transfer.h"
#include "storage/password.h"
#include "storage/password_failures.h"
#include "term/screen/account_dialogue.h"
#include "term/screen/balance_block.h"
#include "term/screen/info_screens.h"
#include "term/screen/log_event.h"
#include "term/screen/output.h"
#include "term/screen/prompts.h"
#include "term/screen/wait.h"
#include "util/clock.h"
#include "util/dos_error.h"
#include "util/text.h"
#include "util/wipe.h"

namespace kavro {
namespace {

namespace t = group_text;

struct Session {
  Terminal& term;
  Account& account;
  const GroupSetup& setup;
  Journal& journal;
  Clock& clock;
  GroupPlace place;
  GroupRecord group;        // as the file held it at the last change or read
  GroupRecord entered_with; // the password the caller entered with
  // A new digest of the password typed to enter, stored on leaving: for a
  // clear-text record or one made with less than today's costs.
  std::optional<GroupRecord> rehashed;
};

uint16_t Today(const Terminal& term) { return static_cast<uint16_t>(DayNumber(term.clock)); }

int32_t Held(const AccountRecord& account, GroupUnit unit) {
  return unit == GroupUnit::kMinutes ? account.Minutes : account.Bytes;
}

// The record in memory and its copy as loaded both become what the file
// holds once a transfer is written there, so the save at the end of the
// visit does not add the transfer a second time and other nodes' changes
// to the record are not undone.
void Settled(Account& account, const AccountRecord& in_file) {
  account.record = in_file;
  account.at_load = in_file;
}

// A pause the caller cannot cut short; it ends early when the visit must
// end (a lost carrier, time up, a stop signal).
void Pause(Terminal& term, int64_t ms) {
  PauseUnlessEnding(term, static_cast<int>(std::min<int64_t>(ms, INT32_MAX)));
}

// Tries `attempt` (0, or the DOS code of its failure) until it succeeds,
// through the network-delay wait that the caller may abandon with Ctrl-X
// while another node holds the record; false when abandoned or the visit
// ended first. Any other failure ends the visit.
bool RetryThroughDelay(Terminal& term, const std::function<int()>& attempt) {
  return RetryThroughNetworkDelay(term, attempt, t::kLogNetworkDelay);
}

void FileTrouble(Terminal& term) {
  PrintLine(term, t::kUnableToAccess);
  LogEvent(term, false, t::kLogOpenError);
}

// A node whose password library cannot be loaded opens no group and sets
// no password (no access, never open); the sysop learns why each time.
void TellPasswordLibraryFault(Terminal& term) {
  const std::string fault = PasswordLibraryFault();
  if (!fault.empty()) LogAndShow(term, fault + "; no group password can be checked or set");
}

std::string AskPassword(Terminal& term, std::string_view prompt) {
  SetColor(term, t::kWhite);
  SendText(term, prompt);
  return EditField(term, static_cast<int>(kGroupPasswordLength), true);
}

// Finds the group, or creates it once the caller has said YES and chosen a
// password. Nothing when the file is out of reach or the caller declined.
std::optional<GroupUpdated> OpenGroup(Terminal& term, const GroupSetup& setup,
                                      const std::string& name, Clock& clock) {
  GroupFound found = FindGroup(setup.group_path, name, clock);
  if (found.error) {
    FileTrouble(term);
    return std::nullopt;
  }
  GroupUpdated opened;
  opened.found = true;
  if (found.index >= 0) {
    opened.index = found.index;
    opened.record = found.record;
    return opened;
  }
  SetColor(term, t::kWhite);
  SendText(term, UnableToFindText(name));
  const std::string answer = EditField(term, 3, false);
  if (term.ExitNow || !CreationConfirmed(answer)) return std::nullopt;
  GroupRecord record;
  record.Name = name;
  record.LastAccessDay = Today(term);
  for (;;) {
    std::string first = AskPassword(term, t::kEnterNewPassword);
    std::string second = AskPassword(term, t::kVerifyNewPassword);
    const PasswordEntry entry = NewGroupPasswordEntry(first, second, term.ExitNow);
    const bool set = entry == PasswordEntry::kAccept && SetPassword(record, first, setup.cost);
    Wipe(first);
    Wipe(second);
    if (entry == PasswordEntry::kAbandon) return std::nullopt;
    if (entry == PasswordEntry::kAccept) {
      if (!set) {
        TellPasswordLibraryFault(term);
        FileTrouble(term);
        return std::nullopt;
      }
      break;
    }
    PrintLine(term, t::kPasswordsDontMatch);
  }
  PrintLine(term, t::kSavingPassword);
  GroupCreated created = CreateGroup(setup.group_path, record, found.records, clock);
  if (created.error || created.index < 0) {
    FileTrouble(term);
    return std::nullopt;
  }
  // Another node may have made a group of this name meanwhile: then that
  // group is the one entered, with its own password.
  if (created.created) LogEvent(term, false, GroupCreatedLogLine(name));
  opened.index = created.index;
  opened.record = created.record;
  return opened;
}

void ShowPass(Session& s, uint16_t days) {
  Terminal& term = s.term;
  SetColor(term, t::kYellow);
  PrintLine(term, LastAccessedText(days, s.group.LastAccessedBy));
  NewLine(term);
  SetColor(term, t::kLightGreen);
  SendText(term, t::kGroupNameLabel);
  SetColor(term, t::kYellow);
  PrintLine(term, s.group.Name);
  SetColor(term, t::kLightGreen);
  SendText(term, t::kMinutesLabel);
  SetColor(term, t::kYellow);
  PrintLine(term, NumberWithCommas(s.group.Minutes));
  SetColor(term, t::kLightGreen);
  SendText(term, t::kBytesLabel);
  if (s.setup.bytes_on) {
    SetColor(term, t::kYellow);
    PrintLine(term, NumberWithCommas(s.group.Bytes));
  } else {
    SetColor(term, t::kDarkGrey);
    PrintLine(term, t::kNotAvailable);
  }
  ShowBalance(term, s.account.record);
  if (!term.out.RipMode) ShowBankOptions(term, true);
  ShowTimeOn(term);
}

void MenuPass(Session& s) {
  Terminal& term = s.term;
  ShowRipScreen(term, t::kRipScreen);
  ClearScreen(term);
  ShowWeeklyRate(term, t::kRateLabel, s.setup.weekly_rate);
  GroupPass pass = PassGroupMenu(s.place, Today(term), s.setup.weekly_rate, s.clock);
  if (pass.updated.found) {
    s.group = pass.updated.record;
    s.place.index = pass.updated.index;
  }
  ShowPass(s, pass.days);
}

int32_t Pooled(const GroupRecord& group, GroupUnit unit) {
  return unit == GroupUnit::kMinutes ? group.Minutes : group.Bytes;
}

// What the delay's wait makes of a transfer: a record out of reach only
// because another node keeps it locked is tried again; a transfer cut off
// by a lock after its journal was begun is not (part of it may be
// written), and says that nothing moved; any other failure ends the visit.
int TransferCode(const GroupTransferResult& result) {
  if (result.outcome == TransferOutcome::kNotWritten && HeldByAnotherNode(result.error)) return 0;
  return result.error;
}

void Transfer(Session& s, GroupUnit unit, GroupDirection direction) {
  Terminal& term = s.term;
  const bool deposit = direction == GroupDirection::kDeposit;
  if (!deposit) {
    GroupUpdated now = ReadGroup(s.place.path, s.place.index, s.place.name, s.clock);
    if (now.found) s.group = now.record;
  }
  const int32_t source = deposit ? Held(s.account.record, unit) : Pooled(s.group, unit);
  const TransferOffer offer = OfferFor(source, unit, direction);
  if (offer.empty) {
    SendText(term, t::kNothingTo);
    for (const std::string& line : offer.lines) PrintLine(term, line);
    PressEnter(term);
    return;
  }
  PrintLine(term, offer.lines[0]);
  if (term.ExitNow) return;
  const int32_t amount = EnterAmount(term);
  auto more_than_available = [&term] {
    if (term.ExitNow) return;
    PrintLine(term, t::kMoreThanAvailable);
    PressEnter(term);
  };
  if (amount > source) {
    more_than_available();
    return;
  }
  GroupTransferResult result;
  // A record another node holds past the lock's bound is waited for as
  // every settled change waits; abandoned, nothing has moved.
  RetryThroughDelay(term, [&] {
    result = TransferWithGroup({.account_path = s.setup.account_path,
                                .account_index = s.setup.account_index,
                                .account_name = s.setup.account_name,
                                .group_path = s.place.path,
                                .group_index = s.place.index,
                                .group_name = s.place.name,
                                .unit = unit,
                                .direction = direction,
                                .amount = amount},
                               s.journal, s.clock);
    return TransferCode(result);
  });
  switch (NoticeFor(result.outcome)) {
    case TransferNotice::kNone:
      s.group = result.group;
      s.place.index = result.group_index;
      Settled(s.account, result.account);
      LogEvent(term, false, GroupTransferLogLine(result.moved, unit, direction, s.group.Name));
      return;
    case TransferNotice::kMoreThanAvailable:
      if (result.group_index >= 0) s.group = result.group;
      more_than_available();
      return;
    case TransferNotice::kNothingMoved:
      PrintLine(term, t::kNothingMoved);
      PressEnter(term);
      return;
  }
}

void ChangePassword(Session& s) {
  Terminal& term = s.term;
  SendText(term, t::kChangeNewPassword);
  std::string first = EditField(term, static_cast<int>(kGroupPasswordLength), true);
  if (AfterFirstNewPassword(first) == PasswordChange::kNothing) return;
  SendText(term, t::kChangeVerifyPassword);
  std::string second = EditField(term, static_cast<int>(kGroupPasswordLength), true);
  SetColor(term, t::kRed);
  const bool match = NewPasswordsMatch(first, second, term.ExitNow);
  GroupRecord changed = s.group;
  const bool set = match && SetPassword(changed, first, s.setup.cost);
  Wipe(first);
  Wipe(second);
  if (!match) {
    PrintLine(term, t::kPasswordNotUpdated);
    PressEnter(term);
    return;
  }
  if (!set) TellPasswordLibraryFault(term);
  GroupUpdated stored;
  if (set) stored = StoreGroupPassword(s.place, changed, s.clock);
  if (!stored.written) {
    PrintLine(term, t::kPasswordNotStored);
    PressEnter(term);
    return;
  }
  s.group = stored.record;
  s.entered_with = stored.record;
  s.rehashed.reset();  // the new digest is made with today's costs
  PrintLine(term, t::kPasswordUpdated);
  PressEnter(term);
}

void Help(Session& s) {
  Terminal& term = s.term;
  PrintLine(term, t::kHelpTitle);
  NewLine(term);
  PrintLine(term, t::kHelpHeading);
  SetColor(term, t::kLightGreen);
  for (const std::string& line : GroupHelpLines(s.setup.weekly_rate)) PrintLine(term, line);
  NewLine(term);
  if (term.out.RipMode) PressEnter(term);
  for (const group_text::HelpCommand& command : t::kHelpCommands) {
    SetColor(term, t::kWhite);
    SendText(term, command.label);
    SetColor(term, t::kLightGreen);
    PrintLine(term, command.text);
  }
  PressEnter(term);
}

// One command; false when it ends the menu.
bool Carry(Session& s, GroupCommand command) {
  Terminal& term = s.term;
  switch (command) {
    case GroupCommand::kTimeDeposit:
      Transfer(s, GroupUnit::kMinutes, GroupDirection::kDeposit);
      break;
    case GroupCommand::kTimeWithdraw:
      Transfer(s, GroupUnit::kMinutes, GroupDirection::kWithdraw);
      break;
    case GroupCommand::kByteDeposit:
      Transfer(s, GroupUnit::kBytes, GroupDirection::kDeposit);
      break;
    case GroupCommand::kByteWithdraw:
      Transfer(s, GroupUnit::kBytes, GroupDirection::kWithdraw);
      break;
    case GroupCommand::kChangePassword:
      ChangePassword(s);
      break;
    case GroupCommand::kHelp:
      Help(s);
      break;
    case GroupCommand::kQuit:
      return false;
    case GroupCommand::kInvalid:
      if (!term.ExitNow) PrintLine(term, t::kInvalidCommand);
      PressEnter(term);
      break;
    case GroupCommand::kRedraw:
      break;
  }
  return true;
}

}  // namespace

void GroupAccounts(Terminal& term, Account& account, const GroupSetup& setup, Journal& journal) {
  Clock& clock = term.clock;
  PrintLine(term, t::kTitle);
  NewLine(term);
  SetColor(term, t::kLightGreen);
  PrintLine(term, t::kEnterNameHint1);
  PrintLine(term, t::kEnterNameHint2);
  SetColor(term, t::kWhite);
  SendText(term, t::kEnterName);
  const std::string name = EditField(term, static_cast<int>(kGroupNameLength), false);
  if (term.ExitNow || name.empty()) return;

  std::optional<GroupUpdated> opened = OpenGroup(term, setup, name, clock);
  if (!opened) return;
  std::string typed = AskPassword(term, t::kEnterPassword);
  // What is left of the wait after this caller's last wrong password is
  // served before the password is checked: a hang-up or another node does
  // not shorten it. No password is checked while the count is out of reach.
  PasswordWaits waits(setup.failures_path, opened->record.Name, setup.account_name, clock);
  const std::optional<int64_t> left = waits.LeftBeforeCheck();
  if (!left) {
    Wipe(typed);
    FileTrouble(term);
    return;
  }
  if (*left > 0 && !term.ExitNow) Pause(term, *left);
  if (term.ExitNow) {
    Wipe(typed);
    return;
  }
  const bool matches = PasswordMatches(opened->record, typed);
  // The typed password is needed only for a new digest, made now so that
  // it is wiped on every way out of here.
  std::optional<GroupRecord> rehashed;
  if (matches && !term.ExitNow && NeedsRehash(opened->record, setup.cost)) {
    GroupRecord renewed = opened->record;
    if (SetPassword(renewed, typed, setup.cost)) rehashed = renewed;
  }
  Wipe(typed);
  if (!matches && !PasswordLibraryFault().empty()) {
    // No password could be checked: the caller is not told it was wrong,
    // nor made to wait as for a wrong one.
    TellPasswordLibraryFault(term);
    FileTrouble(term);
    return;
  }
  if (!matches) {
    // Counted before the caller learns of it, so a hang-up now does not
    // spare the wait.
    const int64_t wait = waits.AfterWrong();
    PrintLine(term, t::kIncorrectPassword);
    LogEvent(term, false, GroupPasswordFailureLogLine(opened->record.Name));
    Pause(term, wait);
    PressEnter(term);
    return;
  }
  waits.AfterRight();
  LogEvent(term, false, GroupEnteredLogLine(opened->record.Name));

  Session s{term,           account,        setup,          journal, clock,
            {setup.group_path, opened->index, opened->record.Name},
            opened->record, opened->record, rehashed};

  bool more = true;
  while (more && !term.ExitNow) {
    MenuPass(s);
    SetColor(term, t::kWhite);
    SendText(term, t::kPrompt);
    more = Carry(s, ParseGroupCommand(EditField(term, 2, false), setup.bytes_on));
  }
  if (!term.ExitNow) ClearScreen(term);
  // The group is saved as the caller leaves; a file that cannot be opened
  // or a record another node keeps is waited for in the network-delay
  // dialogue. Nothing of it moves minutes or bytes: Ctrl-X leaves the
  // record as it was.
  RetryThroughDelay(term, [&] {
    return LeaveGroup(s.place, setup.account_name, s.rehashed ? &*s.rehashed : nullptr,
                      s.entered_with, clock)
        .error;
  });
}

PasswordCost ConfiguredPasswordCost(const Settings& settings) {
  const uint64_t kib = uint64_t{settings.PWMEM} * 1024;
  return BoundedCost({.passes = settings.PWOPS,
                      .memory_kib = static_cast<uint32_t>(std::min<uint64_t>(kib, UINT32_MAX))});
}

GroupSetup GroupSetupFor(const Terminal& term, const Account& account, PasswordCost cost) {
  return {.group_path = term.settings.FPATH + "KAVRO.GRP",
          .account_path = AccountPath(term.settings.FPATH),
          .failures_path = PasswordFailuresPath(term.settings.FPATH),
          .account_index = account.index,
          .account_name = account.record.Name,
          .bytes_on = term.settings.BYTES,
          .weekly_rate = term.settings.GRATE,
          .cost = cost};
}

void GroupAccounts(Terminal& term, Account& account, Journal& journal, PasswordCost cost) {
  GroupAccounts(term, account, GroupSetupFor(term, account, cost), journal);
}

}  // namespace kavro
