// Day numbers and seconds of day over a hand-set clock, and the system
// clock's agreement with the C library's local time.
#include "util/clock.h"

#include <gtest/gtest.h>

#include <ctime>

#include "testing/fake_clock.h"

namespace kavro {
namespace {

// Checks the date and time arithmetic on fixed moments, then the real clock. FakeClock is set and
// advanced by hand to cross a year's end and midnight at an exact point, and HundredthsClock
// supplies bare hundredths to the base class's rule. The SystemClock tests depend on real time, so
// they compare against readings taken around the call instead of fixed values.
TEST(DayNumber, LeapDaysAreNotCounted) {
  struct Case {
    int year, month, day, number;
  };
  // 29 February gives 31 + 29 = 60 and 1 March gives 59 + 1 = 60, in leap years and others alike,
  // so 31 December stays 365.
  const Case cases[] = {
      {.year = 2026, .month = 1, .day = 1, .number = 1},
      {.year = 2026, .month = 1, .day = 31, .number = 31},
      {.year = 2026, .month = 2, .day = 1, .number = 32},
      {.year = 2026, .month = 2, .day = 28, .number = 59},
      {.year = 2024, .month = 2, .day = 28, .number = 59},
      {.year = 2024, .month = 2, .day = 29, .number = 60},
      {.year = 2024, .month = 3, .day = 1, .number = 60},
      {.year = 2026, .month = 3, .day = 1, .number = 60},
      {.year = 2026, .month = 6, .day = 15, .number = 166},
      {.year = 2026, .month = 12, .day = 31, .number = 365},
      {.year = 2024, .month = 12, .day = 31, .number = 365},
  };
  FakeClock clock;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    clock.Set(c.year, c.month, c.day, 12, 0, 0);
    EXPECT_EQ(DayNumber(clock), c.number);
  }
}

TEST(DayNumber, CountsAgainFromJanuary) {
  FakeClock clock;
  clock.Set(2026, 12, 31, 23, 59, 59);
  EXPECT_EQ(DayNumber(clock), 365);
  // One second carries the clock into the next year, where the count restarts at 1.
  clock.Advance(1);
  EXPECT_EQ(DayNumber(clock), 1);
}

TEST(DayNumberOf, OutsideTheMonthsIsNoDate) {
  EXPECT_EQ(DayNumberOf(0, 5), 0);
  EXPECT_EQ(DayNumberOf(13, 5), 0);
  // December starts after 334 days, and 334 + 25 = 359.
  EXPECT_EQ(DayNumberOf(12, 25), 359);
}

TEST(SecondsOfDay, HundredthsAreDropped) {
  FakeClock clock;
  clock.Set(2026, 5, 5, 23, 59, 59);
  EXPECT_EQ(SecondsOfDay(clock), 86399);
  // 990 ms is 99 hundredths, still inside the last second of the day; the 10 ms added below
  // complete it and wrap the count to 0.
  clock.Advance(0, 990);
  EXPECT_EQ(clock.Now().hundredths, 99);
  EXPECT_EQ(SecondsOfDay(clock), 86399);
  clock.Advance(0, 10);
  EXPECT_EQ(SecondsOfDay(clock), 0);
  clock.SetTimeOfDay(12, 34, 56);
  EXPECT_EQ(SecondsOfDay(clock), 12 * 3600 + 34 * 60 + 56);
}

// A clock whose time the test sets, using the base class's next-second rule.
class HundredthsClock : public Clock {
 public:
  LocalTime Now() const override { return now; }
  void SleepMs(int) override {}
  LocalTime now;
};

// The wait is 1000 less ten times the hundredths, so 25 leaves 750. On an exact second it is a
// full 1000, never 0.
TEST(Clock, MsToNextSecondFromHundredths) {
  HundredthsClock clock;
  clock.now.hundredths = 0;
  EXPECT_EQ(clock.MsToNextSecond(), 1000);
  clock.now.hundredths = 25;
  EXPECT_EQ(clock.MsToNextSecond(), 750);
  clock.now.hundredths = 99;
  EXPECT_EQ(clock.MsToNextSecond(), 10);
}

TEST(SystemClock, AgreesWithLocalTime) {
  SystemClock clock;
  // Read within one second of the C library's clock (a few tries in case a
  // second turns over in between).
  time_t before = 0, after = 1;
  LocalTime now;
  for (int attempt = 0; attempt < 5 && before != after; ++attempt) {
    before = time(nullptr);
    now = clock.Now();
    after = time(nullptr);
  }
  // Without a reading inside a single second the comparisons below would prove nothing, so the
  // test stops here.
  ASSERT_EQ(before, after);
  std::tm tm{};
  localtime_r(&before, &tm);
  EXPECT_EQ(now.year, tm.tm_year + 1900);
  EXPECT_EQ(now.month, tm.tm_mon + 1);
  EXPECT_EQ(now.day, tm.tm_mday);
  EXPECT_EQ(now.hour, tm.tm_hour);
  EXPECT_EQ(now.minute, tm.tm_min);
  EXPECT_EQ(now.second, tm.tm_sec);
  EXPECT_EQ(now.weekday, tm.tm_wday);
  EXPECT_GE(now.hundredths, 0);
  EXPECT_LE(now.hundredths, 99);
}

TEST(SystemClock, SleepsAtLeastTheTimeAsked) {
  SystemClock clock;
  timespec start{}, end{};
  // The monotonic clock is used because setting the wall clock does not move it.
  clock_gettime(CLOCK_MONOTONIC, &start);
  clock.SleepMs(30);
  clock_gettime(CLOCK_MONOTONIC, &end);
  // The nanosecond difference may be negative: from 0.990 s to 1.020 s it is 1000 - 970 = 30 ms.
  double ms = (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6;
  EXPECT_GE(ms, 30.0);
}

}  // namespace
}  // namespace kavro
