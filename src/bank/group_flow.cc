// Commands are decided by the first character and then the second; every
// number a text carries has thousands separators, in the log too.
#include "bank/group_flow.h"

#include "bank/group_texts.h"
#include "storage/interest.h"
#include "util/text.h"

namespace kavro {
namespace {

namespace t = group_text;

// Holds the group menu's decisions and wording apart from any terminal or file: typed text,
// balances and outcomes go in, and commands, verdicts and finished lines come out. Nothing here
// keeps state, so each function can be called in any order and gives the same result for the same
// arguments. Unit supplies the word for minutes or bytes to both the offers and the log lines,
// which keeps the two alike.
std::string Unit(GroupUnit unit) {
  return std::string(unit == GroupUnit::kMinutes ? t::kMinuteUnit : t::kByteUnit);
}

}  // namespace

// Letters are matched in upper case only, and whatever follows the second character is ignored, so
// "TDX" is still a time deposit. With bytes off, "BD" and "BW" are as invalid as an unknown
// letter.
GroupCommand ParseGroupCommand(std::string_view typed, bool bytes_on) {
  // A missing character becomes a zero character, which matches no command. Empty input therefore
  // ends as kInvalid, and a lone "T" does too.
  const char first = typed.empty() ? '\0' : typed[0];
  const char second = typed.size() > 1 ? typed[1] : '\0';
  switch (first) {
    case 'T':
      if (second == 'D') return GroupCommand::kTimeDeposit;
      if (second == 'W') return GroupCommand::kTimeWithdraw;
      return GroupCommand::kInvalid;
    case 'B':
      if (bytes_on && second == 'D') return GroupCommand::kByteDeposit;
      if (bytes_on && second == 'W') return GroupCommand::kByteWithdraw;
      return GroupCommand::kInvalid;
    case 'Q':
      // Leaving takes both letters; a lone "Q" is invalid, so one stray key does not end the menu.
      return second == 'P' ? GroupCommand::kQuit : GroupCommand::kInvalid;
    case 'C':
      // "C" followed by anything but "P", or by nothing, redraws the screen.
      return second == 'P' ? GroupCommand::kChangePassword : GroupCommand::kRedraw;
    case 'H':
    case '?':
      return GroupCommand::kHelp;
    default:
      return GroupCommand::kInvalid;
  }
}

// The whole answer has to equal kYes; a part of it or another case creates nothing.
bool CreationConfirmed(std::string_view answer) { return answer == t::kYes; }

std::string UnableToFindText(std::string_view name) {
  return std::string(t::kUnableToFind) + '"' + std::string(name) + '"' +
         std::string(t::kTypeYesToCreate);
}

PasswordEntry NewGroupPasswordEntry(std::string_view first, std::string_view second,
                                    bool exit_now) {
  // Entries cut short by the end of the visit read as empty and would
  // match: the group is not created with a password nobody chose.
  if (exit_now) return PasswordEntry::kAbandon;
  return first == second ? PasswordEntry::kAccept : PasswordEntry::kRepeat;
}

// An empty first entry leaves the old password in place, and no second one is asked for.
PasswordChange AfterFirstNewPassword(std::string_view first) {
  return first.empty() ? PasswordChange::kNothing : PasswordChange::kVerify;
}

// The end of the visit outweighs a match: two equal entries with exit_now set still give false, so
// the password stays as it was.
bool NewPasswordsMatch(std::string_view first, std::string_view second, bool exit_now) {
  return !exit_now && first == second;
}

std::string LastAccessedText(uint16_t days, std::string_view by) {
  return std::string(t::kLastAccessed) + NumberWithCommas(days) + std::string(t::kDaysAgoBy) +
         std::string(by);
}

// The source is the balance the units leave: the account's for a deposit, the group's for a
// withdrawal. A deposit from 100 minutes reads "You may deposit up to 100 minute(s) into the Group
// Account."
TransferOffer OfferFor(int32_t source, GroupUnit unit, GroupDirection direction) {
  const bool deposit = direction == GroupDirection::kDeposit;
  TransferOffer offer;
  if (source == 0) {
    // The flag lets the caller tell this from a real offer without reading the text; the second
    // line is a hint suited to the direction.
    offer.empty = true;
    offer.lines = {std::string(deposit ? t::kNothingToDeposit : t::kNothingToWithdraw),
                   std::string(deposit ? t::kDepositFirstHint : t::kWithdrawHint)};
    return offer;
  }
  offer.lines = {std::string(t::kYouMay) + std::string(deposit ? t::kDeposit : t::kWithdraw) +
                 std::string(t::kUpTo) + NumberWithCommas(source) + " " + Unit(unit) +
                 std::string(deposit ? t::kUnitsInto : t::kUnitsFrom) +
                 std::string(t::kTheGroupAccount)};
  return offer;
}

// Only a shortage has its own notice. An account or group out of reach and a failed write all tell
// the caller that nothing moved.
TransferNotice NoticeFor(TransferOutcome outcome) {
  switch (outcome) {
    case TransferOutcome::kMoved:
      return TransferNotice::kNone;
    case TransferOutcome::kShort:
      return TransferNotice::kMoreThanAvailable;
    case TransferOutcome::kAccountUnreachable:
    case TransferOutcome::kGroupUnreachable:
    case TransferOutcome::kNotWritten:
      return TransferNotice::kNothingMoved;
  }
  // Reached only by a value outside the listed outcomes, which is treated as a failure and not as
  // a completed transfer.
  return TransferNotice::kNothingMoved;
}

// The direction picks both the verb and the preposition, as in "GA: Deposited 30 minute(s) to
// ALPHA."
std::string GroupTransferLogLine(int32_t moved, GroupUnit unit, GroupDirection direction,
                                 std::string_view group_name) {
  const bool deposit = direction == GroupDirection::kDeposit;
  return std::string(deposit ? t::kLogDeposited : t::kLogWithdrew) + NumberWithCommas(moved) +
         " " + Unit(unit) + std::string(deposit ? t::kLogTo : t::kLogFrom) +
         std::string(group_name) + std::string(t::kFullStop);
}

std::string GroupCreatedLogLine(std::string_view name) {
  return std::string(t::kLogNewAccount) + std::string(name) + std::string(t::kLogCreated);
}

std::string GroupPasswordFailureLogLine(std::string_view name) {
  return std::string(t::kLogPasswordFailure) + std::string(name) + std::string(t::kFullStop);
}

std::string GroupEnteredLogLine(std::string_view name) {
  return std::string(t::kLogEntered) + std::string(name) + std::string(t::kFullStop);
}

// Both percentages come from the one weekly rate, so the daily figure shown cannot drift from the
// weekly one.
std::vector<std::string> GroupHelpLines(double weekly_rate) {
  return {std::string(t::kHelp1), std::string(t::kHelp2),
          std::string(t::kHelp3Before) + WeeklyPercentText(weekly_rate) +
              std::string(t::kHelp3After),
          std::string(t::kHelp4Before) + DailyPercentText(weekly_rate) +
              std::string(t::kHelp4After),
          std::string(t::kHelp5)};
}

}  // namespace kavro
