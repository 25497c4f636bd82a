// The group accounts' decisions, apart from any screen: which command was
// typed, whether a group is to be created, how the password entries of a
// creation and of a change end, the texts a transfer and the help build
// from their numbers, and what the caller is told after a transfer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "storage/group_transfer.h"

namespace kavro {

enum class GroupCommand {
  kTimeDeposit,     // TD
  kTimeWithdraw,    // TW
  kByteDeposit,     // BD, only with BYTES on
  kByteWithdraw,    // BW, only with BYTES on
  kChangePassword,  // CP
  kHelp,            // H followed by anything, or anything beginning with ?
  kQuit,            // QP
  kInvalid,         // "Invalid Command." (left out once the visit is ending) and a pause
  kRedraw,          // C with anything but P: the menu is shown again
};
// The command in the two characters typed (already upper-cased).
GroupCommand ParseGroupCommand(std::string_view typed, bool bytes_on);

// The answer to "Type YES to create", upper-cased as the entry does.
bool CreationConfirmed(std::string_view answer);
// "Unable to find " + the name in double quotes + ".  Type YES to create ".
std::string UnableToFindText(std::string_view name);

enum class PasswordEntry {
  kAccept,   // the two entries are equal: this is the password
  kRepeat,   // "Passwords don't match!", and both prompts again
  kAbandon,  // the visit is ending: nothing is created
};
// After the two entries of a new group's password.
PasswordEntry NewGroupPasswordEntry(std::string_view first, std::string_view second,
                                    bool exit_now);

enum class PasswordChange {
  kNothing,   // an empty first entry: no message, no pause
  kVerify,    // ask for the second entry
};
PasswordChange AfterFirstNewPassword(std::string_view first);
// After the second entry: true when the two are equal (and the visit goes on).
bool NewPasswordsMatch(std::string_view first, std::string_view second, bool exit_now);

// "Account was last accessed " + days + " day(s) ago, by " + name.
std::string LastAccessedText(uint16_t days, std::string_view by);

// The transfer's offer: for an empty source, the rest of the line after
// "You don't have anything to " and the hint line; otherwise the line
// "You may deposit up to 1,250 minute(s) into the Group Account."
struct TransferOffer {
  bool empty = false;
  std::vector<std::string> lines;  // empty: {"deposit!", hint}; else {the line}
};
TransferOffer OfferFor(int32_t source, GroupUnit unit, GroupDirection direction);

// What the caller is told once the transfer is settled in the files.
enum class TransferNotice {
  kNone,               // it moved
  kMoreThanAvailable,  // more than the source held (unless the visit is ending)
  kNothingMoved,       // a side could not be reached or written
};
TransferNotice NoticeFor(TransferOutcome outcome);

// "GA: Deposited 1,250 minute(s) to ALPHA." / "GA: Withedrew ... from ALPHA."
std::string GroupTransferLogLine(int32_t moved, GroupUnit unit, GroupDirection direction,
                                 std::string_view group_name);
std::string GroupCreatedLogLine(std::string_view name);
std::string GroupPasswordFailureLogLine(std::string_view name);
std::string GroupEnteredLogLine(std::string_view name);

// The help's five explaining lines, with the rate's weekly and daily
// percentages.
std::vector<std::string> GroupHelpLines(double weekly_rate);

}  // namespace kavro
