// Scheduled events: the minutes until an event from its record alone, and
// the soonest event of a hand-built SFEVENTS.DAT.
#include "host/events.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "testing/event_records.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"
#include "util/real6.h"

namespace kavro {
namespace {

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
      {.name = "EveryDayStillAhead",
       .now = 5400,
       .today = 3,
       .time = 7200,
       .day = 7,
       .minutes = 30},
      {.name = "EveryDayPassed", .now = 9000, .today = 3, .time = 7200, .day = 7, .minutes = 1410},
      {.name = "AtTheEventsSecond", .now = 7200, .today = 3, .time = 7200, .day = 7, .minutes = 0},
      {.name = "DayAboveSevenIsEveryDay",
       .now = 5400,
       .today = 3,
       .time = 7200,
       .day = 200,
       .minutes = 30},
      {.name = "FractionOfTheTimeDropped",
       .now = 43200,
       .today = 3,
       .time = 43200 + 119.99,
       .day = 7,
       .minutes = 1},
      {.name = "SameDayPassedWaitsAWeek",
       .now = 39600,
       .today = 3,
       .time = 36000,
       .day = 3,
       .minutes = 10020},
      {.name = "OneSecondLateIsTheLongestWait",
       .now = 36001,
       .today = 3,
       .time = 36000,
       .day = 3,
       .minutes = 10079},
      {.name = "LaterDayThisWeek",
       .now = 32400,
       .today = 3,
       .time = 36000,
       .day = 5,
       .minutes = 2940},
      {.name = "EarlierDayWrapsIntoNextWeek",
       .now = 32400,
       .today = 5,
       .time = 36000,
       .day = 1,
       .minutes = 4380},
      {.name = "PassedTodayAndDueTomorrow",
       .now = 39600,
       .today = 3,
       .time = 36000,
       .day = 4,
       .minutes = 1380},
      {.name = "PassedOnSaturdayDueSunday",
       .now = 39600,
       .today = 6,
       .time = 36000,
       .day = 0,
       .minutes = 1380},
      {.name = "SameDayStillAhead",
       .now = 32400,
       .today = 3,
       .time = 36000,
       .day = 3,
       .minutes = 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MinutesUntilEvent(c.now, c.today, Event(c.time, c.day)), c.minutes);
  }
}

class EventFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  FakeClock clock = NoonOfTheTestDay();
  int today = clock.Now().weekday;

  static FakeClock NoonOfTheTestDay() {
    FakeClock noon;
    noon.Set(2026, 12, 22, 12, 0, 0);
    return noon;
  }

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
      {.name = "SmallestWins",
       .file_name = "SFEVENTS.DAT",
       .bytes = InMinutes(120) + InMinutes(30) + InMinutes(45),
       .minutes = 30},
      {.name = "OtherKindsNeverCount",
       .file_name = "SFEVENTS.DAT",
       .bytes =
           InMinutes(1, 0) + InMinutes(2, 1) + InMinutes(3, 3) + InMinutes(90) + InMinutes(4, 255),
       .minutes = 90},
      {.name = "OnlyOtherKinds",
       .file_name = "SFEVENTS.DAT",
       .bytes = InMinutes(1, 1) + InMinutes(2, 3),
       .minutes = kNoEvent},
      {.name = "OnTheDayOfTheWeek",
       .file_name = "SFEVENTS.DAT",
       .bytes = EventBytes(kTimedEvent, 12 * 3600, day),
       .minutes = 1440},
      {.name = "TrailingPartialRecordIsNoRecord",
       .file_name = "SFEVENTS.DAT",
       .bytes = InMinutes(120) + InMinutes(10).substr(0, 8),
       .minutes = 120},
      {.name = "OnlyThirteenTimedEventsAreTaken",
       .file_name = "SFEVENTS.DAT",
       .bytes = thirteen + InMinutes(10),
       .minutes = 120},
      {.name = "EmptyFile", .file_name = "SFEVENTS.DAT", .bytes = "", .minutes = kNoEvent},
      {.name = "NameFoundInAnyCase",
       .file_name = "sfevents.dat",
       .bytes = InMinutes(75),
       .minutes = 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.File("SFEVENTS.DAT"));
    std::filesystem::remove(dir.File("sfevents.dat"));
    dir.Write(c.file_name, c.bytes);
    EXPECT_EQ(MinutesToNextEvent(clock, dir.prefix()), c.minutes);
  }
}

TEST_F(EventFileTest, AMissingOrUnreadableFileIsNoEvent) {
  EXPECT_EQ(MinutesToNextEvent(clock, dir.prefix()), kNoEvent);
  EXPECT_EQ(MinutesToNextEvent(clock, dir.prefix() + "missing/"), kNoEvent);
  std::filesystem::create_directory(dir.File("SFEVENTS.DAT"));
  EXPECT_EQ(MinutesToNextEvent(clock, dir.prefix()), kNoEvent);
}

TEST_F(EventFileTest, ReadsTheFileAfreshEachTime) {
  dir.Write("SFEVENTS.DAT", InMinutes(50));
  EXPECT_EQ(MinutesToNextEvent(clock, dir.prefix()), 50);
  clock.Advance(20 * 60);
  EXPECT_EQ(MinutesToNextEvent(clock, dir.prefix()), 30);
  dir.Write("SFEVENTS.DAT", InMinutes(50) + InMinutes(25));
  EXPECT_EQ(MinutesToNextEvent(clock, dir.prefix()), 5);
}

}  // namespace
}  // namespace kavro
