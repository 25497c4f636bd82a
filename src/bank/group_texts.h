// Every text the caller sees in the group accounts, character for
// character (the spelling included), and the activity-log texts; the
// screens and the transfer and help builders take them from here only.
#pragma once

#include <string_view>

namespace kavro::group_text {

// Opening a group by name.
constexpr std::string_view kTitle = "Group Accounts.";
constexpr std::string_view kEnterNameHint1 =
    "Enter group account name for an existing account, or name of new";
constexpr std::string_view kEnterNameHint2 = "account to be created.";
constexpr std::string_view kEnterName = "Enter Group Name ";
constexpr std::string_view kUnableToAccess = "Unable to access group accounts, try again later.";
constexpr std::string_view kUnableToFind = "Unable to find ";  // then "NAME"
constexpr std::string_view kTypeYesToCreate = ".  Type YES to create ";
constexpr std::string_view kYes = "YES";
constexpr std::string_view kEnterNewPassword = "Enter new password  ";
constexpr std::string_view kVerifyNewPassword = "Verify new password ";
constexpr std::string_view kPasswordsDontMatch = "Passwords don't match!";
constexpr std::string_view kSavingPassword = "Saving Password, re-enter for Group Account access.";

// Entering it.
constexpr std::string_view kEnterPassword = "Enter Group Password ";
constexpr std::string_view kIncorrectPassword = "Incorrect password!";

// Each pass of the menu.
constexpr std::string_view kRateLabel = "Group Account";
constexpr std::string_view kLastAccessed = "Account was last accessed ";
constexpr std::string_view kDaysAgoBy = " day(s) ago, by ";
constexpr std::string_view kGroupNameLabel = "Group Account Name: ";
constexpr std::string_view kMinutesLabel = "      Minutes: ";
constexpr std::string_view kBytesLabel = "      Bytes  : ";
constexpr std::string_view kNotAvailable = "N/A";
constexpr std::string_view kPrompt = "[KAVRO] GROUP OPTIONS ";
constexpr std::string_view kInvalidCommand = "Invalid Command.";
constexpr std::string_view kRipScreen = "KVRGRP";

// Transfers.
constexpr std::string_view kNothingTo = "You don't have anything to ";
constexpr std::string_view kNothingToDeposit = "deposit!";
constexpr std::string_view kDepositFirstHint =
    "Go back to the previous menu and deposit something into your account!";
constexpr std::string_view kNothingToWithdraw = "withdraw!";
constexpr std::string_view kWithdrawHint = "You must first DEPOSIT before you can WITHDRAW!";
constexpr std::string_view kYouMay = "You may ";
constexpr std::string_view kDeposit = "deposit";
constexpr std::string_view kWithdraw = "withdraw";
constexpr std::string_view kUpTo = " up to ";
constexpr std::string_view kMinuteUnit = "minute";
constexpr std::string_view kByteUnit = "byte";
constexpr std::string_view kUnitsInto = "(s) into";
constexpr std::string_view kUnitsFrom = "(s) from";
constexpr std::string_view kTheGroupAccount = " the Group Account.";
constexpr std::string_view kMoreThanAvailable = "More than available!";
// A transfer whose other side could not be written: nothing moved on
// either side, and the caller is told so.
constexpr std::string_view kNothingMoved =
    "Unable to reach the group account now, nothing was moved.";

// Changing the password.
constexpr std::string_view kChangeNewPassword = "Enter New Password...: ";
constexpr std::string_view kChangeVerifyPassword = "Verify New Password..: ";
constexpr std::string_view kPasswordUpdated = "Password Updated.";
constexpr std::string_view kPasswordNotUpdated = "Passwords did NOT match, no update occured.";
// A new password whose digest could not be stored (the file or the
// record out of reach): the old one stays.
constexpr std::string_view kPasswordNotStored =
    "Unable to reach the group account now, no update occured.";

// Help.
constexpr std::string_view kHelpTitle = "Help!";
constexpr std::string_view kHelpHeading = "Group Account Menu Help...";
constexpr std::string_view kHelp1 =
    "You may store time and bytes here to collect interest for a group or";
constexpr std::string_view kHelp2 =
    "for yourself.  The interest rate for your group accounting has been";
constexpr std::string_view kHelp3Before = "set to ";  // then the weekly percentage
constexpr std::string_view kHelp3After = "% weekly.  Interest is compounded on a per day basis.  Thus";
constexpr std::string_view kHelp4Before = "your effective daily interest is about ";
constexpr std::string_view kHelp4After = "%.  All transactions are ";
constexpr std::string_view kHelp5 = "between your account and the Group Account. (Not from the BBS.)";

struct HelpCommand {
  std::string_view label;
  std::string_view text;
};
constexpr HelpCommand kHelpCommands[] = {
    {"<TD> Time Deposit : ", "Deposit time TO the Group Account FROM your account."},
    {"<BD> Byte Deposit : ", "Deposit bytes TO the Group Account FROM your account."},
    {"<TW> Time Withdraw: ", "Withdraw time FROM the Group Account TO your account."},
    {"<BW> Byte Withdraw: ", "Withdraw bytes FROM the Group Account TO your account."},
    {"<QP> Quit to Prev.: ", "Quit to the Previous (Main) menu."},
};

// Activity-log lines (area GA).
constexpr std::string_view kLogOpenError = "GA: Group account error, while opening.";
constexpr std::string_view kLogNetworkDelay = "GA: Network delay while saving.";
constexpr std::string_view kLogNewAccount = "GA: New Account ";  // + name + " created."
constexpr std::string_view kLogCreated = " created.";
constexpr std::string_view kLogPasswordFailure = "GA: Password failure for Group Account ";
constexpr std::string_view kLogEntered = "GA: Entered Group Account ";
constexpr std::string_view kLogDeposited = "GA: Deposited ";
constexpr std::string_view kLogWithdrew = "GA: Withedrew ";
constexpr std::string_view kLogTo = "(s) to ";
constexpr std::string_view kLogFrom = "(s) from ";
constexpr std::string_view kFullStop = ".";

// Colours of the group screens.
constexpr int kWhite = 15;
constexpr int kYellow = 14;
constexpr int kLightGreen = 10;
constexpr int kDarkGrey = 8;
constexpr int kRed = 4;

}  // namespace kavro::group_text
