// Scheduled events and the emergency withdrawal: the minutes until an event
// from its record alone, the soonest event of a hand-built SFEVENTS.DAT, and
// the offer as the caller sees it, with what it leaves in the account, the
// door file's figures and the activity log.
#include "host/events.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "term/input.h"
#include "term/output.h"
#include "testing/temp_dir.h"
#include "testing/test_visit.h"
#include "util/real6.h"

namespace kavro {
namespace {

const std::string kRed = "\x1b[1;31m";
const std::string kGrey = "\x1b[0;37m";
const std::string kWhite = "\x1b[1;37m";
const std::string kInterrupted = "MAIN MENU > ";

// One 9-byte SFEVENTS.DAT record as the BBS writes it.
std::string EventBytes(uint8_t kind, double seconds, uint8_t day) {
  std::string record(kEventRecordSize, '\0');
  record[0] = static_cast<char>(kind);
  record[1] = '\x55';  // the byte the door does not use
  const Real6 time = DoubleToReal6(seconds);
  for (std::size_t i = 0; i < time.size(); ++i) record[2 + i] = static_cast<char>(time[i]);
  record[8] = static_cast<char>(day);
  return record;
}

EventRecord Event(double seconds, uint8_t day) {
  return EventRecord{kTimedEvent, DoubleToReal6(seconds), day};
}

TEST(MinutesUntilEventTest, CountsToTheNextOccurrence) {
  struct Case {
    const char* name;
    int32_t now;
    int today;
    double time;
    uint8_t day;
    uint16_t minutes;
  };
  const Case cases[] = {
      {"EveryDayStillAhead", 5400, 3, 7200, 7, 30},
      {"EveryDayPassed", 9000, 3, 7200, 7, 1410},
      {"AtTheEventsSecond", 7200, 3, 7200, 7, 0},
      {"DayAboveSevenIsEveryDay", 5400, 3, 7200, 200, 30},
      {"FractionOfTheTimeDropped", 43200, 3, 43200 + 119.99, 7, 1},
      {"SameDayPassedWaitsAWeek", 39600, 3, 36000, 3, 10020},
      {"OneSecondLateIsTheLongestWait", 36001, 3, 36000, 3, 10079},
      {"LaterDayThisWeek", 32400, 3, 36000, 5, 2940},
      {"EarlierDayWrapsIntoNextWeek", 32400, 5, 36000, 1, 4380},
      {"PassedTodayAndDueTomorrow", 39600, 3, 36000, 4, 1380},
      {"PassedOnSaturdayDueSunday", 39600, 6, 36000, 0, 1380},
      {"SameDayStillAhead", 32400, 3, 36000, 3, 60},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MinutesUntilEvent(c.now, c.today, Event(c.time, c.day)), c.minutes) << c.name;
}

class EventFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  TestVisit t;  // 12:00:00
  int today = t.visit.clock.Now().weekday;

  // An event every day, `minutes` and a half after noon.
  static std::string InMinutes(int minutes, uint8_t kind = kTimedEvent) {
    return EventBytes(kind, 12 * 3600 + minutes * 60 + 30, kEveryDay);
  }
};

TEST_F(EventFileTest, TheSoonestTimedEventOfTheFileCounts) {
  struct Case {
    const char* name;
    std::string file_name;
    std::string bytes;
    uint16_t minutes;
  };
  std::string thirteen;
  for (int i = 0; i < 13; ++i) thirteen += InMinutes(120) + InMinutes(5, 1);
  const auto day = static_cast<uint8_t>((today + 1) % 7);
  const Case cases[] = {
      {"SmallestWins", "SFEVENTS.DAT", InMinutes(120) + InMinutes(30) + InMinutes(45), 30},
      {"OtherKindsNeverCount", "SFEVENTS.DAT",
       InMinutes(1, 0) + InMinutes(2, 1) + InMinutes(3, 3) + InMinutes(90) + InMinutes(4, 255), 90},
      {"OnlyOtherKinds", "SFEVENTS.DAT", InMinutes(1, 1) + InMinutes(2, 3), kNoEvent},
      {"OnTheDayOfTheWeek", "SFEVENTS.DAT", EventBytes(kTimedEvent, 12 * 3600, day), 1440},
      {"TrailingPartialRecordIsNoRecord", "SFEVENTS.DAT",
       InMinutes(120) + InMinutes(10).substr(0, 8), 120},
      {"OnlyThirteenTimedEventsAreTaken", "SFEVENTS.DAT", thirteen + InMinutes(10), 120},
      {"EmptyFile", "SFEVENTS.DAT", "", kNoEvent},
      {"NameFoundInAnyCase", "sfevents.dat", InMinutes(75), 75},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir.File("SFEVENTS.DAT"));
    std::filesystem::remove(dir.File("sfevents.dat"));
    dir.Write(c.file_name, c.bytes);
    EXPECT_EQ(MinutesToNextEvent(t.visit, dir.prefix()), c.minutes) << c.name;
  }
}

TEST_F(EventFileTest, AMissingOrUnreadableFileIsNoEvent) {
  EXPECT_EQ(MinutesToNextEvent(t.visit, dir.prefix()), kNoEvent);
  EXPECT_EQ(MinutesToNextEvent(t.visit, dir.prefix() + "missing/"), kNoEvent);
  std::filesystem::create_directory(dir.File("SFEVENTS.DAT"));
  EXPECT_EQ(MinutesToNextEvent(t.visit, dir.prefix()), kNoEvent);
}

TEST_F(EventFileTest, ReadsTheFileAfreshEachTime) {
  dir.Write("SFEVENTS.DAT", InMinutes(50));
  EXPECT_EQ(MinutesToNextEvent(t.visit, dir.prefix()), 50);
  t.clock.Advance(20 * 60);
  EXPECT_EQ(MinutesToNextEvent(t.visit, dir.prefix()), 30);
  dir.Write("SFEVENTS.DAT", InMinutes(50) + InMinutes(25));
  EXPECT_EQ(MinutesToNextEvent(t.visit, dir.prefix()), 5);
}

// A visit whose time is nearly up, interrupted at the main menu's prompt.
class EmergencyTest : public ::testing::Test {
 protected:
  TempDir dir;

  void Prepare(TestVisit& t, int32_t seconds_left, int32_t minutes,
               std::optional<int> event_in = std::nullopt) {
    t.visit.settings.FPATH = dir.prefix();
    t.visit.settings.EPATH = dir.prefix();
    t.visit.caller.LogonSeconds = 12 * 3600 - (3600 - seconds_left);
    ResetTimeWindow(t.visit);
    t.visit.account.Minutes = minutes;
    std::filesystem::remove(dir.File("SFEVENTS.DAT"));
    std::filesystem::remove(dir.File("KVRLOG.1"));
    if (event_in)
      dir.Write("SFEVENTS.DAT", EventBytes(kTimedEvent, 12 * 3600 + *event_in * 60 + 30, 7));
    SendText(t.visit, kInterrupted);
    if (t.line) t.line->TakeSent();
    t.visit.ExitNow = true;  // as the wait that calls the withdrawal left it
  }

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
  static std::string ScreenText(Visit& visit) {
    std::string text;
    for (int row = 1; row <= 25; ++row) text += visit.console.screen().RowText(row) + "\n";
    return text;
  }
};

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
      {"EventLimitsTheOffer", 45, 25, 8, "\r", Question(EventLine("8"), "45", "8"), 8},
      {"NoEventFileNoEventLine", 30, 4, std::nullopt, "y", Question("", "30", "4"), 4},
      {"TenAtMost", 59, 500, 1234, "Y", Question(EventLine("1,234"), "59", "10"), 10},
      {"OtherKeysIgnored", 10, 3, std::nullopt, "x 7\r", Question("", "10", "3"), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestVisit t;
    Prepare(t, c.seconds_left, c.minutes, c.event_in);
    t.line->Type(c.keys);
    EmergencyWithdrawal(t.visit, 3600 - c.seconds_left, c.seconds_left);
    EXPECT_EQ(t.line->sent(), c.question + "Yes!\n\r" + kInterrupted);
    EXPECT_FALSE(t.visit.ExitNow);
    EXPECT_EQ(t.visit.account.Minutes, c.minutes - c.offer);
    EXPECT_EQ(t.visit.caller.ExtraSeconds, 60 * c.offer);
    EXPECT_EQ(CheckCarrier(t.visit).left, c.seconds_left + 60 * c.offer);
    EXPECT_EQ(t.visit.out.LastOutputLine, kInterrupted);
    EXPECT_EQ(Log(), std::string(10, ' ') + "\xDD" + "EM: Emergency Time Issued.\r\n");
  }
}

TEST_F(EmergencyTest, NothingIsOfferedWithoutRoomMinutesOrLowTime) {
  struct Case {
    const char* name;
    int32_t seconds_left;
    int32_t minutes;
    std::optional<int> event_in;
  };
  const Case cases[] = {
      {"EventInAMinuteWithAMinuteLeft", 60, 25, 1}, {"EventBeforeTheTimeRunsOut", 30, 25, 0},
      {"EmptyAccount", 30, 0, std::nullopt},        {"OverdrawnAccount", 30, -5, std::nullopt},
      {"TimeNotLow", 61, 25, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestVisit t;
    Prepare(t, c.seconds_left, c.minutes, c.event_in);
    t.line->Type("y");
    EmergencyWithdrawal(t.visit, 3600 - c.seconds_left, c.seconds_left);
    EXPECT_EQ(t.line->sent(), "");
    EXPECT_TRUE(t.visit.ExitNow);
    EXPECT_EQ(t.visit.account.Minutes, c.minutes);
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
  const Case cases[] = {
      {"No", 45, "n"},
      {"NoAfterOtherKeys", 45, "a\x1b n"},
      {"TimeRunsOutWhileAsked", 30, ""},
      {"TimeAlreadyGone", -5, "y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestVisit t;
    Prepare(t, c.seconds_left, 25);
    t.line->Type(c.keys);
    EmergencyWithdrawal(t.visit, 3600 - c.seconds_left, c.seconds_left);
    EXPECT_EQ(t.line->sent(), Question("", std::to_string(c.seconds_left), "10") + "No!\n\r");
    EXPECT_TRUE(t.visit.ExitNow);
    EXPECT_EQ(t.visit.account.Minutes, 25);
    EXPECT_EQ(t.visit.caller.ExtraSeconds, 0);
    EXPECT_FALSE(dir.Exists("KVRLOG.1"));
  }
}

TEST_F(EmergencyTest, TheQuestionWaitsASecondAtATime) {
  TestVisit t;
  Prepare(t, 30, 25);
  EmergencyWithdrawal(t.visit, 3570, 30);
  EXPECT_TRUE(t.visit.ExitNow);
  // Thirty one-second waits until the time ran out, no more.
  EXPECT_EQ(t.clock.slept_ms(), 30000);
  EXPECT_LE(t.console.presents(), 30);
}

// A caller who hangs up once the question has reached them.
class HangsUpAtTheQuestion : public FakeLine {
 public:
  bool Send(std::string_view bytes) override {
    bool sent = FakeLine::Send(bytes);
    if (bytes == " [Y/n] ") HangUp();
    return sent;
  }
};

TEST_F(EmergencyTest, ACallerWhoHangsUpDuringTheQuestionGetsNoTime) {
  TestVisit t;
  auto line = std::make_unique<HangsUpAtTheQuestion>();
  t.line = line.get();
  t.visit.line = std::move(line);
  Prepare(t, 45, 25);
  EmergencyWithdrawal(t.visit, 3555, 45);
  EXPECT_EQ(t.line->sent(), Question("", "45", "10"));
  // The answer reaches the local screen only, after the hang-up note.
  const std::string screen = ScreenText(t.visit);
  EXPECT_NE(screen.find("[Y/n] [USER HUNG-UP]"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\nNo!"), std::string::npos) << screen;
  EXPECT_TRUE(t.visit.ExitNow);
  EXPECT_EQ(t.visit.account.Minutes, 25);
  EXPECT_EQ(t.visit.caller.ExtraSeconds, 0);
  EXPECT_EQ(t.clock.slept_ms(), 0);
}

TEST_F(EmergencyTest, ACallerAlreadyGoneIsNotAsked) {
  TestVisit t;
  Prepare(t, 45, 25);
  t.line->HangUp();
  EmergencyWithdrawal(t.visit, 3555, 45);
  EXPECT_EQ(ScreenText(t.visit).find("EMERGENCY"), std::string::npos);
  EXPECT_TRUE(t.visit.ExitNow);
  EXPECT_EQ(t.visit.account.Minutes, 25);
}

TEST_F(EmergencyTest, ALocalCallerAnswersAtTheKeyboard) {
  TestVisit t(/*remote=*/false);
  Prepare(t, 40, 25);
  t.console.PressKeys("y");
  EmergencyWithdrawal(t.visit, 3560, 40);
  EXPECT_NE(ScreenText(t.visit).find("[Y/n] Yes!"), std::string::npos) << ScreenText(t.visit);
  EXPECT_FALSE(t.visit.ExitNow);
  EXPECT_EQ(t.visit.account.Minutes, 15);
  EXPECT_EQ(t.visit.caller.ExtraSeconds, 600);
}

TEST_F(EmergencyTest, ExtraSecondsStopAtTheLargestFigure) {
  TestVisit t;
  Prepare(t, 30, 25);
  t.visit.caller.ExtraSeconds = std::numeric_limits<int32_t>::max() - 100;
  t.line->Type("y");
  EmergencyWithdrawal(t.visit, 3570, 30);
  EXPECT_EQ(t.visit.caller.ExtraSeconds, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(t.visit.account.Minutes, 15);
}

TEST_F(EmergencyTest, AWaitEndedByInactivityOffersNothing) {
  TestVisit t;  // an hour left
  Prepare(t, 3600, 500);
  t.visit.ExitNow = false;
  WaitForInput(t.visit);
  EXPECT_TRUE(t.visit.ExitNow);
  EXPECT_EQ(t.line->sent(), "");
  EXPECT_EQ(t.visit.account.Minutes, 500);
}

}  // namespace
}  // namespace kavro
