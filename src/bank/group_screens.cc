// The screens in the order the caller sees them; texts from
// bank/group_texts.h, decisions from bank/group_flow, records through
// storage/group_file, group_changes and group_transfer. A password typed
// is kept only as long as the menu needs it to renew its digest.
#include "bank/group_screens.h"

#include <algorithm>
#include <optional>

#include "bank/group_flow.h"
#include "bank/group_texts.h"
#include "bank/password_waits.h"
#include "storage/group_changes.h"
#include "storage/group_file.h"
#include "util/dos_error.h"
#include "util/text.h"
#include "util/wipe.h"

namespace kavro {
namespace {

namespace t = group_text;

struct Session {
  GroupDoor& door;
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

void FileTrouble(GroupDoor& door) {
  door.PrintLine(t::kUnableToAccess);
  door.Log(t::kLogOpenError);
}

std::string AskPassword(GroupDoor& door, std::string_view prompt) {
  door.SetColor(t::kWhite);
  door.SendText(prompt);
  return door.EditField(static_cast<int>(kGroupPasswordLength), true);
}

// Finds the group, or creates it once the caller has said YES and chosen a
// password. Nothing when the file is out of reach or the caller declined.
std::optional<GroupUpdated> OpenGroup(GroupDoor& door, const GroupSetup& setup,
                                      const std::string& name, Clock& clock) {
  GroupFound found = FindGroup(setup.group_path, name, clock);
  if (found.error) {
    FileTrouble(door);
    return std::nullopt;
  }
  GroupUpdated opened;
  opened.found = true;
  if (found.index >= 0) {
    opened.index = found.index;
    opened.record = found.record;
    return opened;
  }
  door.SetColor(t::kWhite);
  door.SendText(UnableToFindText(name));
  const std::string answer = door.EditField(3, false);
  if (door.ExitNow() || !CreationConfirmed(answer)) return std::nullopt;
  GroupRecord record;
  record.Name = name;
  record.LastAccessDay = door.Today();
  for (;;) {
    std::string first = AskPassword(door, t::kEnterNewPassword);
    std::string second = AskPassword(door, t::kVerifyNewPassword);
    const PasswordEntry entry = NewGroupPasswordEntry(first, second, door.ExitNow());
    const bool set = entry == PasswordEntry::kAccept && SetPassword(record, first, setup.cost);
    Wipe(first);
    Wipe(second);
    if (entry == PasswordEntry::kAbandon) return std::nullopt;
    if (entry == PasswordEntry::kAccept) {
      if (!set) {
        FileTrouble(door);
        return std::nullopt;
      }
      break;
    }
    door.PrintLine(t::kPasswordsDontMatch);
  }
  door.PrintLine(t::kSavingPassword);
  GroupCreated created = CreateGroup(setup.group_path, record, found.records, clock);
  if (created.error || created.index < 0) {
    FileTrouble(door);
    return std::nullopt;
  }
  // Another node may have made a group of this name meanwhile: then that
  // group is the one entered, with its own password.
  if (created.created) door.Log(GroupCreatedLogLine(name));
  opened.index = created.index;
  opened.record = created.record;
  return opened;
}

void ShowPass(Session& s, uint16_t days) {
  GroupDoor& door = s.door;
  door.SetColor(t::kYellow);
  door.PrintLine(LastAccessedText(days, s.group.LastAccessedBy));
  door.NewLine();
  door.SetColor(t::kLightGreen);
  door.SendText(t::kGroupNameLabel);
  door.SetColor(t::kYellow);
  door.PrintLine(s.group.Name);
  door.SetColor(t::kLightGreen);
  door.SendText(t::kMinutesLabel);
  door.SetColor(t::kYellow);
  door.PrintLine(NumberWithCommas(s.group.Minutes));
  door.SetColor(t::kLightGreen);
  door.SendText(t::kBytesLabel);
  if (s.setup.bytes_on) {
    door.SetColor(t::kYellow);
    door.PrintLine(NumberWithCommas(s.group.Bytes));
  } else {
    door.SetColor(t::kDarkGrey);
    door.PrintLine(t::kNotAvailable);
  }
  door.ShowAccountBalances();
  if (!door.RipMode()) door.ShowBankOptions();
  door.ShowTimeOn();
}

void MenuPass(Session& s) {
  GroupDoor& door = s.door;
  door.ShowRipScreen(t::kRipScreen);
  door.ClearScreen();
  door.ShowWeeklyRate(t::kRateLabel, s.setup.weekly_rate);
  GroupPass pass = PassGroupMenu(s.place, door.Today(), s.setup.weekly_rate, s.clock);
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
  GroupDoor& door = s.door;
  const bool deposit = direction == GroupDirection::kDeposit;
  if (!deposit) {
    GroupUpdated now = ReadGroup(s.place.path, s.place.index, s.place.name, s.clock);
    if (now.found) s.group = now.record;
  }
  const int32_t source = deposit ? door.AccountBalance(unit) : Pooled(s.group, unit);
  const TransferOffer offer = OfferFor(source, unit, direction);
  if (offer.empty) {
    door.SendText(t::kNothingTo);
    for (const std::string& line : offer.lines) door.PrintLine(line);
    door.PressEnter();
    return;
  }
  door.PrintLine(offer.lines[0]);
  if (door.ExitNow()) return;
  const int32_t amount = door.EnterAmount();
  auto more_than_available = [&door] {
    if (door.ExitNow()) return;
    door.PrintLine(t::kMoreThanAvailable);
    door.PressEnter();
  };
  if (amount > source) {
    more_than_available();
    return;
  }
  GroupTransferResult result;
  // A record another node holds past the lock's bound is waited for as
  // every settled change waits; abandoned, nothing has moved.
  door.RetryThroughDelay([&] {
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
      door.AccountSettled(result.account);
      door.Log(GroupTransferLogLine(result.moved, unit, direction, s.group.Name));
      return;
    case TransferNotice::kMoreThanAvailable:
      if (result.group_index >= 0) s.group = result.group;
      more_than_available();
      return;
    case TransferNotice::kNothingMoved:
      door.PrintLine(t::kNothingMoved);
      door.PressEnter();
      return;
  }
}

void ChangePassword(Session& s) {
  GroupDoor& door = s.door;
  door.SendText(t::kChangeNewPassword);
  std::string first = door.EditField(static_cast<int>(kGroupPasswordLength), true);
  if (AfterFirstNewPassword(first) == PasswordChange::kNothing) return;
  door.SendText(t::kChangeVerifyPassword);
  std::string second = door.EditField(static_cast<int>(kGroupPasswordLength), true);
  door.SetColor(t::kRed);
  const bool match = NewPasswordsMatch(first, second, door.ExitNow());
  GroupRecord changed = s.group;
  const bool set = match && SetPassword(changed, first, s.setup.cost);
  Wipe(first);
  Wipe(second);
  if (!match) {
    door.PrintLine(t::kPasswordNotUpdated);
    door.PressEnter();
    return;
  }
  GroupUpdated stored;
  if (set) stored = StoreGroupPassword(s.place, changed, s.clock);
  if (!stored.written) {
    door.PrintLine(t::kPasswordNotStored);
    door.PressEnter();
    return;
  }
  s.group = stored.record;
  s.entered_with = stored.record;
  s.rehashed.reset();  // the new digest is made with today's costs
  door.PrintLine(t::kPasswordUpdated);
  door.PressEnter();
}

void Help(Session& s) {
  GroupDoor& door = s.door;
  door.PrintLine(t::kHelpTitle);
  door.NewLine();
  door.PrintLine(t::kHelpHeading);
  door.SetColor(t::kLightGreen);
  for (const std::string& line : GroupHelpLines(s.setup.weekly_rate)) door.PrintLine(line);
  door.NewLine();
  if (door.RipMode()) door.PressEnter();
  for (const group_text::HelpCommand& command : t::kHelpCommands) {
    door.SetColor(t::kWhite);
    door.SendText(command.label);
    door.SetColor(t::kLightGreen);
    door.PrintLine(command.text);
  }
  door.PressEnter();
}

// One command; false when it ends the menu.
bool Carry(Session& s, GroupCommand command) {
  GroupDoor& door = s.door;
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
      if (!door.ExitNow()) door.PrintLine(t::kInvalidCommand);
      door.PressEnter();
      break;
    case GroupCommand::kRedraw:
      break;
  }
  return true;
}

}  // namespace

void GroupAccounts(GroupDoor& door, const GroupSetup& setup, Journal& journal, Clock& clock) {
  door.PrintLine(t::kTitle);
  door.NewLine();
  door.SetColor(t::kLightGreen);
  door.PrintLine(t::kEnterNameHint1);
  door.PrintLine(t::kEnterNameHint2);
  door.SetColor(t::kWhite);
  door.SendText(t::kEnterName);
  const std::string name = door.EditField(static_cast<int>(kGroupNameLength), false);
  if (door.ExitNow() || name.empty()) return;

  std::optional<GroupUpdated> opened = OpenGroup(door, setup, name, clock);
  if (!opened) return;
  std::string typed = AskPassword(door, t::kEnterPassword);
  // What is left of the wait after this caller's last wrong password is
  // served before the password is checked: a hang-up or another node does
  // not shorten it. No password is checked while the count is out of reach.
  PasswordWaits waits(setup.failures_path, opened->record.Name, setup.account_name, clock);
  const std::optional<int64_t> left = waits.LeftBeforeCheck();
  if (!left) {
    Wipe(typed);
    FileTrouble(door);
    return;
  }
  if (*left > 0 && !door.ExitNow()) door.Pause(*left);
  if (door.ExitNow()) {
    Wipe(typed);
    return;
  }
  const bool matches = PasswordMatches(opened->record, typed);
  // The typed password is needed only for a new digest, made now so that
  // it is wiped on every way out of here.
  std::optional<GroupRecord> rehashed;
  if (matches && !door.ExitNow() && NeedsRehash(opened->record, setup.cost)) {
    GroupRecord renewed = opened->record;
    if (SetPassword(renewed, typed, setup.cost)) rehashed = renewed;
  }
  Wipe(typed);
  if (!matches) {
    // Counted before the caller learns of it, so a hang-up now does not
    // spare the wait.
    const int64_t wait = waits.AfterWrong();
    door.PrintLine(t::kIncorrectPassword);
    door.Log(GroupPasswordFailureLogLine(opened->record.Name));
    door.Pause(wait);
    door.PressEnter();
    return;
  }
  waits.AfterRight();
  door.Log(GroupEnteredLogLine(opened->record.Name));

  Session s{door,           setup,          journal, clock,
            {setup.group_path, opened->index, opened->record.Name},
            opened->record, opened->record, rehashed};

  bool more = true;
  while (more && !door.ExitNow()) {
    MenuPass(s);
    door.SetColor(t::kWhite);
    door.SendText(t::kPrompt);
    more = Carry(s, ParseGroupCommand(door.EditField(2, false), setup.bytes_on));
  }
  if (!door.ExitNow()) door.ClearScreen();
  // The group is saved as the caller leaves; a file that cannot be opened
  // or a record another node keeps is waited for in the network-delay
  // dialogue. Nothing of it moves minutes or bytes: Ctrl-X leaves the
  // record as it was.
  door.RetryThroughDelay([&] {
    return LeaveGroup(s.place, setup.account_name, s.rehashed ? &*s.rehashed : nullptr,
                      s.entered_with, clock)
        .error;
  });
}

}  // namespace kavro
