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

// Event makes a record in memory, so the first test can check the arithmetic of MinutesUntilEvent
// with no file or clock. The EventFileTest cases go the whole way instead: they write records into
// a temporary directory and ask MinutesToNextEvent, with a fake clock standing at noon. Times are
// seconds after midnight throughout, and the expected figures are whole minutes rounded down.
EventRecord Event(double seconds, uint8_t day) {
  return EventRecord{kTimedEvent, DoubleToReal6(seconds), day};
}

// The weekly cases add whole days to the wait until the next time of day. In
// SameDayPassedWaitsAWeek 36000 + 86400 - 39600 leaves 82800 seconds, or 1380 minutes; that
// occurrence falls on day 4, and six more days (8640) reach day 3 again, giving 10020.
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
  FakeClock clock = NoonOfTheTestDay();
  // Initialised from clock, so it must stay declared after it.
  int today = clock.Now().weekday;

  static FakeClock NoonOfTheTestDay() {
    FakeClock noon;
    noon.Set(2026, 12, 22, 12, 0, 0);
    return noon;
  }

  // An event every day, `minutes` and a half after noon.
  static std::string InMinutes(int minutes, uint8_t kind = kTimedEvent) {
    // The extra 30 seconds are lost in the division to minutes, so 30 minutes gives 1830 seconds
    // and still reads 30.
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
  // Every second record is of kind 1 and only 5 minutes off. The answer of 120 shows both that
  // these take no notice and that the timed event appended after the thirteenth, 10 minutes off,
  // is not reached.
  for (int i = 0; i < 13; ++i) thirteen += InMinutes(120) + InMinutes(5, 1);
  // Tomorrow's weekday, with Saturday wrapping to 0; at noon exactly the wait is one full day,
  // 1440 minutes.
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
    // The cases share one directory, so both spellings go first; a leftover SFEVENTS.DAT would
    // otherwise stand beside the lower-case file of the last case.
    std::filesystem::remove(dir.File("SFEVENTS.DAT"));
    std::filesystem::remove(dir.File("sfevents.dat"));
    dir.Write(c.file_name, c.bytes);
    EXPECT_EQ(MinutesToNextEvent(clock, dir.prefix()), c.minutes) << c.name;
  }
}

TEST_F(EventFileTest, AMissingOrUnreadableFileIsNoEvent) {
  EXPECT_EQ(MinutesToNextEvent(clock, dir.prefix()), kNoEvent);
  EXPECT_EQ(MinutesToNextEvent(clock, dir.prefix() + "missing/"), kNoEvent);
  // A directory under the file's name exists but cannot be read as a file.
  std::filesystem::create_directory(dir.File("SFEVENTS.DAT"));
  EXPECT_EQ(MinutesToNextEvent(clock, dir.prefix()), kNoEvent);
}

TEST_F(EventFileTest, ReadsTheFileAfreshEachTime) {
  dir.Write("SFEVENTS.DAT", InMinutes(50));
  EXPECT_EQ(MinutesToNextEvent(clock, dir.prefix()), 50);
  // The event stands at 12:50:30, so at 12:20 there are 1830 seconds left, which gives 30. The one
  // added below at 12:25:30 is 330 seconds off, which gives 5.
  clock.Advance(20 * 60);
  EXPECT_EQ(MinutesToNextEvent(clock, dir.prefix()), 30);
  dir.Write("SFEVENTS.DAT", InMinutes(50) + InMinutes(25));
  EXPECT_EQ(MinutesToNextEvent(clock, dir.prefix()), 5);
}

}  // namespace
}  // namespace kavro
