// The group accounts' decisions: every command typed, the creation's YES
// and password entries, the texts built from numbers, the log lines, and
// what the caller is told after a transfer.
#include "bank/group_flow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavro {
namespace {

// The rows pin down which short entries are still commands: "T" and "Q" alone are invalid, while
// "C" alone redraws the menu like "CX", and "H" or "?" ask for help whatever follows. "td" is
// invalid because the parser compares upper-case letters and leaves the upper-casing to the entry.
TEST(GroupCommandTest, DecidedByTheFirstCharacterThenTheSecond) {
  struct Case {
    std::string typed;
    // The setting only decides BD and BW here: both are commands with it on and invalid with it
    // off.
    bool bytes_on;
    GroupCommand command;
  } cases[] = {
      {"TD", true, GroupCommand::kTimeDeposit},   {"TW", true, GroupCommand::kTimeWithdraw},
      {"TX", true, GroupCommand::kInvalid},       {"T", true, GroupCommand::kInvalid},
      {"BD", true, GroupCommand::kByteDeposit},   {"BW", true, GroupCommand::kByteWithdraw},
      {"BD", false, GroupCommand::kInvalid},      {"BW", false, GroupCommand::kInvalid},
      {"BX", true, GroupCommand::kInvalid},       {"QP", true, GroupCommand::kQuit},
      {"QX", true, GroupCommand::kInvalid},       {"Q", true, GroupCommand::kInvalid},
      {"CP", true, GroupCommand::kChangePassword}, {"CX", true, GroupCommand::kRedraw},
      {"C", true, GroupCommand::kRedraw},         {"H", true, GroupCommand::kHelp},
      {"HZ", true, GroupCommand::kHelp},          {"?", true, GroupCommand::kHelp},
      {"?Q", true, GroupCommand::kHelp},          {"XD", true, GroupCommand::kInvalid},
      {"", true, GroupCommand::kInvalid},         {"td", true, GroupCommand::kInvalid},
  };
  for (const Case& c : cases) {
    // The trace names the setting as well as the letters, since "BD" and "BW" each occur in two
    // rows.
    SCOPED_TRACE(c.typed + (c.bytes_on ? " BYTES on" : " BYTES off"));
    EXPECT_EQ(ParseGroupCommand(c.typed, c.bytes_on), c.command);
  }
}

TEST(GroupCreationTest, OnlyYesCreatesAndTheNameIsShownInQuotes) {
  EXPECT_TRUE(CreationConfirmed("YES"));  // "yes" arrives upper-cased by the entry
  // The comparison is exact: a beginning such as "YE" is not enough, and a lower-case "yes" that
  // skipped the entry's upper-casing is refused.
  for (const char* answer : {"", "Y", "YE", "NO", "yes"}) {
    SCOPED_TRACE(answer);
    EXPECT_FALSE(CreationConfirmed(answer));
  }
  // The trailing space matters, because OpenGroup sends this text without a line end and the
  // answer field follows it on the same line.
  EXPECT_EQ(UnableToFindText("ALPHA"), "Unable to find \"ALPHA\".  Type YES to create ");
}

TEST(GroupCreationTest, PasswordEntriesRepeatUntilEqualAndTheEndOfTheVisitAbandons) {
  struct Case {
    std::string first, second;
    // The end of the visit outranks equality. Two entries that come back empty because the visit
    // ended are equal, so without this flag they would be accepted and a group with an empty
    // password created.
    bool exit_now;
    PasswordEntry entry;
  } cases[] = {
      {"SECRET", "SECRET", false, PasswordEntry::kAccept},
      {"SECRET", "SECRES", false, PasswordEntry::kRepeat},
      {"", "", false, PasswordEntry::kAccept},  // the empty password is a password
      {"", "", true, PasswordEntry::kAbandon},
      {"SECRET", "SECRET", true, PasswordEntry::kAbandon},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first + "/" + c.second + (c.exit_now ? " ending" : ""));
    EXPECT_EQ(NewGroupPasswordEntry(c.first, c.second, c.exit_now), c.entry);
  }
}

TEST(GroupPasswordChangeTest, AnEmptyFirstEntryChangesNothingAndOnlyEqualEntriesUpdate) {
  // Here an empty entry means leaving the old password alone, whereas at creation two empty
  // entries are accepted as the password.
  EXPECT_EQ(AfterFirstNewPassword(""), PasswordChange::kNothing);
  EXPECT_EQ(AfterFirstNewPassword("NEW"), PasswordChange::kVerify);
  EXPECT_TRUE(NewPasswordsMatch("NEW", "NEW", false));
  EXPECT_FALSE(NewPasswordsMatch("NEW", "NEX", false));
  // Even equal entries count as no match once the visit is ending, so ChangePassword stores
  // nothing.
  EXPECT_FALSE(NewPasswordsMatch("NEW", "NEW", true));
}

TEST(GroupTextTest, TheLastAccessedLine) {
  EXPECT_EQ(LastAccessedText(10, "JOHN DOE"), "Account was last accessed 10 day(s) ago, by JOHN DOE");
  // A group just created has nobody's name yet, so the text ends after "by " with its space kept.
  EXPECT_EQ(LastAccessedText(0, ""), "Account was last accessed 0 day(s) ago, by ");
  // The day count gets the same thousands comma as the balances.
  EXPECT_EQ(LastAccessedText(1200, "ANN"), "Account was last accessed 1,200 day(s) ago, by ANN");
}

TEST(GroupTextTest, TransferOffersForEachDirectionAndAnEmptySource) {
  struct Case {
    const char* what;
    int32_t source;
    GroupUnit unit;
    GroupDirection direction;
    // When the source is empty, lines[0] completes the sentence that Transfer has already begun
    // with "You don't have anything to ", and lines[1] is the hint. Otherwise there is one
    // complete line and an amount is asked for.
    bool empty;
    std::vector<std::string> lines;
  } cases[] = {
      {"TD", 1250, GroupUnit::kMinutes, GroupDirection::kDeposit, false,
       {"You may deposit up to 1,250 minute(s) into the Group Account."}},
      {"BW", 70000, GroupUnit::kBytes, GroupDirection::kWithdraw, false,
       {"You may withdraw up to 70,000 byte(s) from the Group Account."}},
      {"TD from nothing", 0, GroupUnit::kMinutes, GroupDirection::kDeposit, true,
       {"deposit!", "Go back to the previous menu and deposit something into your account!"}},
      {"TW from an empty group", 0, GroupUnit::kMinutes, GroupDirection::kWithdraw, true,
       {"withdraw!", "You must first DEPOSIT before you can WITHDRAW!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TransferOffer offer = OfferFor(c.source, c.unit, c.direction);
    EXPECT_EQ(offer.empty, c.empty);
    EXPECT_EQ(offer.lines, c.lines);
  }
}

TEST(GroupTextTest, WhatTheCallerIsToldAfterATransfer) {
  EXPECT_EQ(NoticeFor(TransferOutcome::kMoved), TransferNotice::kNone);
  EXPECT_EQ(NoticeFor(TransferOutcome::kShort), TransferNotice::kMoreThanAvailable);
  // Three different failures share one notice, because for the caller they come to the same thing:
  // nothing moved.
  for (TransferOutcome outcome : {TransferOutcome::kAccountUnreachable,
                                  TransferOutcome::kGroupUnreachable,
                                  TransferOutcome::kNotWritten}) {
    EXPECT_EQ(NoticeFor(outcome), TransferNotice::kNothingMoved);
  }
}

TEST(GroupTextTest, LogLines) {
  EXPECT_EQ(GroupTransferLogLine(1250, GroupUnit::kMinutes, GroupDirection::kDeposit, "ALPHA"),
            "GA: Deposited 1,250 minute(s) to ALPHA.");
  EXPECT_EQ(GroupTransferLogLine(7, GroupUnit::kBytes, GroupDirection::kWithdraw, "ALPHA"),
            "GA: Withedrew 7 byte(s) from ALPHA.");
  // A zero amount is printed as a plain "0", with no wording of its own.
  EXPECT_EQ(GroupTransferLogLine(0, GroupUnit::kMinutes, GroupDirection::kDeposit, "TEAM"),
            "GA: Deposited 0 minute(s) to TEAM.");
  EXPECT_EQ(GroupCreatedLogLine("TEAM"), "GA: New Account TEAM created.");
  EXPECT_EQ(GroupPasswordFailureLogLine("TEAM"), "GA: Password failure for Group Account TEAM.");
  EXPECT_EQ(GroupEnteredLogLine("TEAM"), "GA: Entered Group Account TEAM.");
}

TEST(GroupTextTest, HelpLinesCarryTheWeeklyAndDailyPercentages) {
  // The weekly figure is the rate times 100. A seventh of 5% is about 0.714%, yet the expected
  // daily text is 1.0%, so that figure is not simply rounded to a tenth. With 0.35 the seventh is
  // exactly 5%.
  const std::vector<std::string> lines = GroupHelpLines(0.05);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "You may store time and bytes here to collect interest for a group or");
  EXPECT_EQ(lines[1], "for yourself.  The interest rate for your group accounting has been");
  EXPECT_EQ(lines[2],
            "set to 5.0% weekly.  Interest is compounded on a per day basis.  Thus");
  // The space before the closing quote is part of the line and is compared too.
  EXPECT_EQ(lines[3], "your effective daily interest is about 1.0%.  All transactions are ");
  EXPECT_EQ(lines[4], "between your account and the Group Account. (Not from the BBS.)");
  // Twelve characters are just the length of "set to 35.0%", so the rest of the line is not
  // compared again.
  EXPECT_EQ(GroupHelpLines(0.35)[2].substr(0, 12), "set to 35.0%");
  EXPECT_EQ(GroupHelpLines(0.35)[3], "your effective daily interest is about 5.0%.  All transactions are ");
}

}  // namespace
}  // namespace kavro
