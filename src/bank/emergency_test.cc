// The emergency withdrawal as the caller sees it, with what it leaves in the
// account, the door file's figures and the activity log.
#include "bank/emergency.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <optional>
#include <string>

#include "host/events.h"
#include "term/screen/output.h"
#include "term/screen/wait.h"
#include "testing/event_records.h"
#include "testing/temp_dir.h"
#include "testing/test_terminal.h"

namespace kavro {
namespace {

// Bright red, grey and bright white are the ANSI forms of colours 12, 7 and 15 that the withdrawal
// sets. The leading 0 in grey drops the bold left on by red.
const std::string kRed = "\x1b[1;31m";
const std::string kGrey = "\x1b[0;37m";
const std::string kWhite = "\x1b[1;37m";
const std::string kInterrupted = "MAIN MENU > ";

// A visit whose time is nearly up, interrupted at the main menu's prompt.
class EmergencyTest : public ::testing::Test {
 protected:
  TempDir dir;

  // Sets up one case from scratch. The directory belongs to the fixture and outlives the
  // terminals, so a test that loops over cases calls this once for each new terminal.
  void Prepare(TestTerminal& t, int32_t seconds_left, int32_t minutes,
               std::optional<int> event_in = std::nullopt) {
    t.visit.settings.FPATH = dir.prefix();
    t.visit.settings.EPATH = dir.prefix();
    // Logon is placed so that an hour's allowance has seconds_left remaining at noon. For 45
    // seconds left it is 43200 - 3555 = 39645, or 11:00:45. The time window is reset afterwards
    // because it has to follow the new logon time.
    t.visit.caller.LogonSeconds = 12 * 3600 - (3600 - seconds_left);
    ResetTimeWindow(t.visit.term);
    t.visit.account.record.Minutes = minutes;
    // An event file or log from the previous case would otherwise change the next case's offer or
    // its expected log.
    std::filesystem::remove(dir.File("SFEVENTS.DAT"));
    std::filesystem::remove(dir.File("KVRLOG.1"));
    // The extra half minute keeps the event off a whole-minute edge: one set 8 minutes ahead lies
    // 8:30 away and is expected to count as 8.
    if (event_in)
      dir.Write("SFEVENTS.DAT", EventBytes(kTimedEvent, 12 * 3600 + *event_in * 60 + 30, 7));
    // The prompt must go out before the line is emptied. It then stands as the last output line,
    // which an accepted offer repeats, while sent() starts empty and holds only what the
    // withdrawal writes.
    SendText(t.visit.term, kInterrupted);
    if (t.line) t.line->TakeSent();
    t.visit.term.ExitNow = true;  // as the wait that calls the withdrawal left it
    // The hook keeps a reference to the book, so the terminal and the book must live equally long;
    // here both belong to t.visit. While the question waits, AwaitAnswer turns the low-time offer
    // off, so the hook does not ask a second time.
    t.visit.term.low_time = EmergencyWithdrawalHook(t.visit.book);
  }

  // The text up to the point where the caller answers. Tests add "Yes!", "No!" or nothing, and
  // event_line is empty when no event is scheduled.
  static std::string Question(const std::string& event_line, const std::string& left,
                              const std::string& offer) {
    return "\n\r\n\r" + kRed + "EMERGENCY WITHDRAWL: \n\r" + kGrey + event_line +
           "You have less than " + left + " seconds before logoff.\n\r" +
           "Do you wish to withdraw " + offer + " minutes from your account? " + kWhite + " [Y/n] ";
  }
  static std::string EventLine(const std::string& room) {
    return "There is a scheduled event in " + room + " minutes.\n\r";
  }
  std::string Log() const { return dir.Read("KVRLOG.1"); }
  // Joins the 25 rows with a newline after each, so that a search for "\nNo!" matches only at the
  // start of a row.
  static std::string ScreenText(TerminalParts& visit) {
    std::string text;
    for (int row = 1; row <= 25; ++row) text += visit.term.console.screen().RowText(row) + "\n";
    return text;
  }
};

// The offer is the least of the account's minutes, the room before the next event and ten. With 45
// seconds left, 25 minutes saved and an event in 8, room is 8 - 45 / 60 = 8, so 8 minutes move.
TEST_F(EmergencyTest, AnAcceptedOfferMovesMinutesOntoTheClock) {
  struct Case {
    const char* name;
    int32_t seconds_left;
    int32_t minutes;
    std::optional<int> event_in;
    std::string keys;
    std::string question;
    int32_t offer;
  };
  const Case cases[] = {
      {.name = "EventLimitsTheOffer",
       .seconds_left = 45,
       .minutes = 25,
       .event_in = 8,
       .keys = "\r",
       .question = Question(EventLine("8"), "45", "8"),
       .offer = 8},
      {.name = "NoEventFileNoEventLine",
       .seconds_left = 30,
       .minutes = 4,
       .event_in = std::nullopt,
       .keys = "y",
       .question = Question("", "30", "4"),
       .offer = 4},
      {.name = "TenAtMost",
       .seconds_left = 59,
       .minutes = 500,
       .event_in = 1234,
       .keys = "Y",
       .question = Question(EventLine("1,234"), "59", "10"),
       .offer = 10},
      {.name = "OtherKeysIgnored",
       .seconds_left = 10,
       .minutes = 3,
       .event_in = std::nullopt,
       .keys = "x 7\r",
       .question = Question("", "10", "3"),
       .offer = 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestTerminal t;
    Prepare(t, c.seconds_left, c.minutes, c.event_in);
    t.line->Type(c.keys);
    EmergencyWithdrawal(t.visit.term, t.visit.book, 3600 - c.seconds_left, c.seconds_left);
    EXPECT_EQ(t.line->sent(), c.question + "Yes!\n\r" + kInterrupted);
    EXPECT_FALSE(t.visit.term.ExitNow);
    EXPECT_EQ(t.visit.account.record.Minutes, c.minutes - c.offer);
    EXPECT_EQ(t.visit.caller.ExtraSeconds, 60 * c.offer);
    // The key is already waiting, so no time passes: 45 seconds left plus 8 minutes gives 525.
    EXPECT_EQ(CheckCarrier(t.visit.term).left, c.seconds_left + 60 * c.offer);
    EXPECT_EQ(t.visit.term.out.LastOutputLine, kInterrupted);
    EXPECT_EQ(Log(), std::string(10, ' ') + "\xDD" + "EM: Emergency Time Issued.\r\n");
  }
}

TEST_F(EmergencyTest, AHostThatCannotTakeMinutesBackGetsNoOffer) {
  TestTerminal t;
  Prepare(t, 45, 25);
  // Empty transfers make the withdrawal refuse after its two blank lines but before it clears
  // ExitNow, so the flag set in Prepare still stands.
  t.visit.term.bbs = BbsTransfers{};  // the host reads nothing back
  EmergencyWithdrawal(t.visit.term, t.visit.book, 3600 - 45, 45);
  EXPECT_EQ(t.line->sent(), "\n\r\n\rSorry, this BBS cannot take minutes from the bank.\n\r");
  EXPECT_TRUE(t.visit.term.ExitNow);  // the visit ends as its time runs out
  EXPECT_EQ(t.visit.account.record.Minutes, 25);
  EXPECT_EQ(t.visit.caller.ExtraSeconds, 0);
  EXPECT_EQ(Log(), "");
}

TEST_F(EmergencyTest, NothingIsOfferedWithoutRoomMinutesOrLowTime) {
  struct Case {
    const char* name;
    int32_t seconds_left;
    int32_t minutes;
    std::optional<int> event_in;
  };
  // An event in 1 minute with 60 seconds left gives room 1 - 60 / 60 = 0, and 61 seconds is just
  // above the low-time limit. Every case returns before anything is printed.
  const Case cases[] = {
      {.name = "EventInAMinuteWithAMinuteLeft", .seconds_left = 60, .minutes = 25, .event_in = 1},
      {.name = "EventBeforeTheTimeRunsOut", .seconds_left = 30, .minutes = 25, .event_in = 0},
      {.name = "EmptyAccount", .seconds_left = 30, .minutes = 0, .event_in = std::nullopt},
      {.name = "OverdrawnAccount", .seconds_left = 30, .minutes = -5, .event_in = std::nullopt},
      {.name = "TimeNotLow", .seconds_left = 61, .minutes = 25, .event_in = std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestTerminal t;
    Prepare(t, c.seconds_left, c.minutes, c.event_in);
    // A ready "y" would accept any offer made by mistake, so the unchanged balance below proves
    // there was none.
    t.line->Type("y");
    EmergencyWithdrawal(t.visit.term, t.visit.book, 3600 - c.seconds_left, c.seconds_left);
    EXPECT_EQ(t.line->sent(), "");
    EXPECT_TRUE(t.visit.term.ExitNow);
    EXPECT_EQ(t.visit.account.record.Minutes, c.minutes);
    EXPECT_EQ(t.visit.caller.ExtraSeconds, 0);
    EXPECT_FALSE(dir.Exists("KVRLOG.1"));
  }
}

TEST_F(EmergencyTest, ADeclinedOrUnansweredOfferEndsTheVisit) {
  struct Case {
    const char* name;
    int32_t seconds_left;
    std::string keys;
  };
  // With the time already gone the question is still printed, showing -5, but ExitNow ends the
  // wait before the typed "y" is considered.
  const Case cases[] = {
      {.name = "No", .seconds_left = 45, .keys = "n"},
      {.name = "NoAfterOtherKeys", .seconds_left = 45, .keys = "a\x1b n"},
      {.name = "TimeRunsOutWhileAsked", .seconds_left = 30, .keys = ""},
      {.name = "TimeAlreadyGone", .seconds_left = -5, .keys = "y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestTerminal t;
    Prepare(t, c.seconds_left, 25);
    t.line->Type(c.keys);
    EmergencyWithdrawal(t.visit.term, t.visit.book, 3600 - c.seconds_left, c.seconds_left);
    EXPECT_EQ(t.line->sent(), Question("", std::to_string(c.seconds_left), "10") + "No!\n\r");
    EXPECT_TRUE(t.visit.term.ExitNow);
    EXPECT_EQ(t.visit.account.record.Minutes, 25);
    EXPECT_EQ(t.visit.caller.ExtraSeconds, 0);
    EXPECT_FALSE(dir.Exists("KVRLOG.1"));
  }
}

TEST_F(EmergencyTest, TheQuestionWaitsASecondAtATime) {
  TestTerminal t;
  Prepare(t, 30, 25);
  // No key is typed and no inactivity limit applies to this question, so only the clock can end
  // it.
  EmergencyWithdrawal(t.visit.term, t.visit.book, 3570, 30);
  EXPECT_TRUE(t.visit.term.ExitNow);
  // Thirty one-second waits until the time ran out, no more.
  EXPECT_EQ(t.clock.slept_ms(), 30000);
  EXPECT_LE(t.console.presents(), 30);
}

// A caller who hangs up once the question has reached them.
class HangsUpAtTheQuestion : public FakeLine {
 public:
  // The test relies on the answer prompt being sent as a piece of its own. The base class records
  // the bytes first, so the caller has the whole question before the carrier drops.
  bool Send(std::string_view bytes) override {
    bool sent = FakeLine::Send(bytes);
    if (bytes == " [Y/n] ") HangUp();
    return sent;
  }
};

TEST_F(EmergencyTest, ACallerWhoHangsUpDuringTheQuestionGetsNoTime) {
  TestTerminal t;
  auto line = std::make_unique<HangsUpAtTheQuestion>();
  // The terminal owns the new line and t.line only watches it. The swap comes before Prepare so
  // that the prompt sent there is cleared from this line.
  t.line = line.get();
  t.visit.term.line = std::move(line);
  Prepare(t, 45, 25);
  EmergencyWithdrawal(t.visit.term, t.visit.book, 3555, 45);
  EXPECT_EQ(t.line->sent(), Question("", "45", "10"));
  // The answer reaches the local screen only, after the hang-up note.
  const std::string screen = ScreenText(t.visit);
  EXPECT_NE(screen.find("[Y/n] [USER HUNG-UP]"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\nNo!"), std::string::npos) << screen;
  EXPECT_TRUE(t.visit.term.ExitNow);
  EXPECT_EQ(t.visit.account.record.Minutes, 25);
  EXPECT_EQ(t.visit.caller.ExtraSeconds, 0);
  // The lost carrier is noticed before the first one-second sleep.
  EXPECT_EQ(t.clock.slept_ms(), 0);
}

TEST_F(EmergencyTest, ACallerAlreadyGoneIsNotAsked) {
  TestTerminal t;
  Prepare(t, 45, 25);
  // Hanging up after Prepare lets the menu prompt go out normally. The screen is searched because
  // text sent after a hang-up does not reach the line.
  t.line->HangUp();
  EmergencyWithdrawal(t.visit.term, t.visit.book, 3555, 45);
  EXPECT_EQ(ScreenText(t.visit).find("EMERGENCY"), std::string::npos);
  EXPECT_TRUE(t.visit.term.ExitNow);
  EXPECT_EQ(t.visit.account.record.Minutes, 25);
}

TEST_F(EmergencyTest, ALocalCallerAnswersAtTheKeyboard) {
  TestTerminal t(/*remote=*/false);
  Prepare(t, 40, 25);
  t.console.PressKeys("y");
  EmergencyWithdrawal(t.visit.term, t.visit.book, 3560, 40);
  EXPECT_NE(ScreenText(t.visit).find("[Y/n] Yes!"), std::string::npos) << ScreenText(t.visit);
  EXPECT_FALSE(t.visit.term.ExitNow);
  EXPECT_EQ(t.visit.account.record.Minutes, 15);
  EXPECT_EQ(t.visit.caller.ExtraSeconds, 600);
}

TEST_F(EmergencyTest, ExtraSecondsStopAtTheLargestFigure) {
  TestTerminal t;
  Prepare(t, 30, 25);
  // Ten minutes would add 600 to a figure only 100 below the limit. The sum is made in 64 bits and
  // then clamped, while the account still pays the full ten minutes.
  t.visit.caller.ExtraSeconds = std::numeric_limits<int32_t>::max() - 100;
  t.line->Type("y");
  EmergencyWithdrawal(t.visit.term, t.visit.book, 3570, 30);
  EXPECT_EQ(t.visit.caller.ExtraSeconds, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(t.visit.account.record.Minutes, 15);
}

TEST_F(EmergencyTest, AWaitEndedByInactivityOffersNothing) {
  TestTerminal t;  // an hour left
  Prepare(t, 3600, 500);
  // Prepare leaves ExitNow set, so it is cleared here to show that the wait itself sets it. Plenty
  // of minutes are saved, so a wrongly made offer would show in the sent text.
  t.visit.term.ExitNow = false;
  WaitForInput(t.visit.term);
  EXPECT_TRUE(t.visit.term.ExitNow);
  EXPECT_EQ(t.line->sent(), "");
  EXPECT_EQ(t.visit.account.record.Minutes, 500);
}

}  // namespace
}  // namespace kavro
