// Day counting across the year end, interest growth in whole units, the
// money-market term and the crediting of money-market interest over the
// visits of one term.
#include "storage/interest.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "storage/settings.h"
#include "testing/fake_clock.h"

namespace kavro {
namespace {

// Sets the fake clock to the given day number (1-365) of the given year.
void SetDay(FakeClock& clock, int year, int day_number) {
  static constexpr std::array<int, 12> kMonthDays = {31, 28, 31, 30, 31, 30,
                                                     31, 31, 30, 31, 30, 31};
  int month = 1;
  int day = day_number;
  while (day > kMonthDays[month - 1]) day -= kMonthDays[month++ - 1];
  clock.Set(year, month, day, 12, 0, 0);
  ASSERT_EQ(DayNumber(clock), day_number);
}

TEST(InterestTest, DaysBetweenCrossesOneYearEnd) {
  struct Case {
    uint16_t from, to, days;
  };
  const Case cases[] = {
      {.from = 360, .to = 5, .days = 10},
      {.from = 5, .to = 5, .days = 0},
      {.from = 6, .to = 5, .days = 364},
      {.from = 1, .to = 365, .days = 364},
      {.from = 365, .to = 1, .days = 1},
      {.from = 100, .to = 100, .days = 0},
      {.from = 100, .to = 99, .days = 364},
      {.from = 0, .to = 42, .days = 42},
      // A damaged date past any real day counts no days.
      {.from = 40000, .to = 5, .days = 0},
      {.from = 370, .to = 4, .days = 0},
      {.from = 370, .to = 5, .days = 0},
      {.from = 369, .to = 5, .days = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    EXPECT_EQ(DaysBetween(c.from, c.to), c.days);
  }
}

TEST(InterestTest, ApplyInterestGrowsInWholeUnits) {
  struct Case {
    int32_t balance;
    double rate;
    uint16_t days;
    int32_t after;
  };
  const Case cases[] = {
      {.balance = 1000, .rate = 0.15, .days = 1, .after = 1022},
      {.balance = 1000, .rate = 0.15, .days = 7, .after = 1162},
      {.balance = 1000, .rate = 0.15, .days = 30, .after = 1902},
      {.balance = 1000, .rate = 0.05, .days = 1, .after = 1007},
      {.balance = 1000, .rate = 0.05, .days = 7, .after = 1051},
      {.balance = 1000, .rate = 0.05, .days = 30, .after = 1239},
      {.balance = 1000, .rate = 0.15, .days = 0, .after = 1000},  // no days
      {.balance = 1000, .rate = 0.0, .days = 30, .after = 1000},  // no rate
      {.balance = 0, .rate = 0.15, .days = 30, .after = 0},       // nothing grows from nothing
      {.balance = 1, .rate = 0.15, .days = 1, .after = 1},        // 1.0217 rounds down
      {.balance = 100, .rate = 0.15, .days = 30, .after = 190},   // 190.19
      {.balance = 2000000000, .rate = 0.15, .days = 30, .after = MaxBalance},
      {.balance = 2000000000, .rate = 0.15, .days = 3, .after = 2132794080},  // 2,132,794,080.22
      {.balance = MaxBalance, .rate = 0.15, .days = 1, .after = MaxBalance},
      {.balance = 1000,
       .rate = -0.7,
       .days = 7,
       .after = 497},  // a negative rate shrinks: e^-0.7 = 0.4966
      // e^x past double's range: held at MaxBalance, and 0 stays 0.
      {.balance = 1, .rate = 2.0, .days = 365, .after = MaxBalance},
      {.balance = 1, .rate = 100.0, .days = 65535, .after = MaxBalance},
      {.balance = 0, .rate = 100.0, .days = 65535, .after = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.balance << " at " << c.rate << " for " << c.days);
    int32_t balance = c.balance;
    ApplyInterest(balance, c.rate, c.days);
    EXPECT_EQ(balance, c.after);
  }
}

TEST(InterestTest, RatesShownAsWholePercentWithOneDecimal) {
  struct Case {
    double rate;
    std::string weekly, daily;
  };
  const Case cases[] = {
      {.rate = 0.15, .weekly = "15.0", .daily = "2.0"},
      {.rate = 0.05, .weekly = "5.0", .daily = "1.0"},
      {.rate = 0.0, .weekly = "0.0", .daily = "0.0"},
      {.rate = 0.125, .weekly = "13.0", .daily = "2.0"},
      {.rate = 0.7, .weekly = "70.0", .daily = "10.0"},
      {.rate = 1.5, .weekly = "150.0", .daily = "21.0"},
      {.rate = 0.034, .weekly = "3.0", .daily = "0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate);
    EXPECT_EQ(WeeklyPercentText(c.rate), c.weekly);
    EXPECT_EQ(DailyPercentText(c.rate), c.daily);
  }
}

TEST(InterestTest, TermDaysLeft) {
  struct Case {
    uint16_t start;
    uint8_t term_days;
    uint16_t today;
    uint16_t left;
  };
  const Case cases[] = {
      // A term that runs into the next year: E = 380, last day 15.
      {.start = 350, .term_days = 30, .today = 350, .left = 30},
      {.start = 350, .term_days = 30, .today = 360, .left = 20},
      {.start = 350, .term_days = 30, .today = 365, .left = 15},
      {.start = 350, .term_days = 30, .today = 5, .left = 10},
      {.start = 350, .term_days = 30, .today = 14, .left = 1},
      {.start = 350, .term_days = 30, .today = 15, .left = 0},
      {.start = 350, .term_days = 30, .today = 16, .left = 0},
      {.start = 350, .term_days = 30, .today = 349, .left = 0},
      // A term within one year.
      {.start = 50, .term_days = 30, .today = 50, .left = 30},
      {.start = 50, .term_days = 30, .today = 60, .left = 20},
      {.start = 50, .term_days = 30, .today = 80, .left = 0},
      {.start = 50, .term_days = 30, .today = 81, .left = 0},
      {.start = 50, .term_days = 30, .today = 10, .left = 0},  // the next year, long over
      {.start = 100,
       .term_days = 0,
       .today = 100,
       .left = 0},                                             // MDAYS 0: over on the day it starts
      {.start = 336, .term_days = 30, .today = 1, .left = 0},  // E = 366: the last day is 1 January
      {.start = 336, .term_days = 29, .today = 365, .left = 0},
      // No term.
      {.start = 0, .term_days = 30, .today = 10, .left = 0},
      {.start = 0, .term_days = 30, .today = 40, .left = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << "+" << int{c.term_days} << " on " << c.today);
    EXPECT_EQ(TermDaysLeft(c.start, c.term_days, c.today), c.left);
  }
}

TEST(InterestTest, TermLastDay) {
  EXPECT_EQ(TermLastDay(350, 30), 15);
  EXPECT_EQ(TermLastDay(100, 30), 130);
  EXPECT_EQ(TermLastDay(335, 30), 365);
  EXPECT_EQ(TermLastDay(336, 30), 1);
  EXPECT_EQ(TermLastDay(100, 0), 100);
}

// One money-market account visited on a list of days; each visit credits
// interest once (twice on the same day changes nothing more).
struct Visiting {
  int year;
  int day;
  uint8_t mdays;  // the term's length in days on that day
  // After the visit: the market's balances and the day interest is credited to.
  int32_t minutes;
  int32_t bytes;
  uint16_t credited;
};

void CheckVisits(AccountRecord start, const std::vector<Visiting>& visits, const char* name) {
  FakeClock clock;
  Settings settings;
  AccountRecord account = start;
  for (const Visiting& v : visits) {
    SCOPED_TRACE(testing::Message() << name << " day " << v.day);
    SetDay(clock, v.year, v.day);
    settings.MDAYS = v.mdays;
    for (int pass = 0; pass < 2; ++pass) {
      CreditMarketInterest(account, settings, clock);
      EXPECT_EQ(account.MarketMinutes, v.minutes);
      EXPECT_EQ(account.MarketBytes, v.bytes);
      EXPECT_EQ(account.MarketInterestDay, v.credited);
    }
  }
}

AccountRecord Market(int32_t minutes, int32_t bytes, uint16_t start, uint16_t credited) {
  AccountRecord account;
  account.MarketMinutes = minutes;
  account.MarketBytes = bytes;
  account.TermStartDay = start;
  account.MarketInterestDay = credited;
  return account;
}

TEST(InterestTest, MarketInterestOverATermAcrossTheYearEnd) {
  // Deposited on day 350: 10 days to day 360, 10 to day 5, then the last 10
  // to day 15, the term's last day, however late the third visit is. Each
  // step is rounded: 1,238.98, 1,535.09, 1,901.83 (61,948.83, 76,753.36,
  // 95,095.17).
  CheckVisits(
      Market(1000, 50000, 350, 350),
      {
          {.year = 2026, .day = 360, .mdays = 30, .minutes = 1239, .bytes = 61949, .credited = 360},
          {.year = 2027, .day = 5, .mdays = 30, .minutes = 1535, .bytes = 76753, .credited = 5},
          {.year = 2027, .day = 20, .mdays = 30, .minutes = 1902, .bytes = 95095, .credited = 15},
          {.year = 2027, .day = 100, .mdays = 30, .minutes = 1902, .bytes = 95095, .credited = 15},
      },
      "year end");
}

TEST(InterestTest, MarketInterestForAWholeTermSeenLate) {
  CheckVisits(
      Market(1000, 0, 100, 100),
      {
          {.year = 2026, .day = 200, .mdays = 30, .minutes = 1902, .bytes = 0, .credited = 130},
          {.year = 2026, .day = 300, .mdays = 30, .minutes = 1902, .bytes = 0, .credited = 130},
      },
      "late");
}

TEST(InterestTest, MarketInterestAfterTheTermWasShortened) {
  // Credited to day 120 of a 30-day term, then the term is cut to 10 days:
  // it is over with nothing due; lengthened again, only the days after 120
  // are credited.
  CheckVisits(
      Market(1000, 0, 100, 100),
      {
          // 1,535.06
          {.year = 2026, .day = 120, .mdays = 30, .minutes = 1535, .bytes = 0, .credited = 120},
          {.year = 2026, .day = 125, .mdays = 10, .minutes = 1535, .bytes = 0, .credited = 120},
          // 1,745.61
          {.year = 2026, .day = 126, .mdays = 30, .minutes = 1746, .bytes = 0, .credited = 126},
      },
      "shortened");
}

TEST(InterestTest, MarketInterestEdgeTerms) {
  // MDAYS 0: over on the deposit's day, nothing ever earned.
  CheckVisits(
      Market(1000, 1000, 100, 100),
      {
          {.year = 2026, .day = 100, .mdays = 0, .minutes = 1000, .bytes = 1000, .credited = 100},
          {.year = 2026, .day = 140, .mdays = 0, .minutes = 1000, .bytes = 1000, .credited = 100},
      },
      "MDAYS 0");
  // Growth past the largest balance is held there.
  CheckVisits(Market(2000000000, 2000000000, 100, 100),
              {
                  {.year = 2026,
                   .day = 130,
                   .mdays = 30,
                   .minutes = MaxBalance,
                   .bytes = MaxBalance,
                   .credited = 130},
              },
              "cap");
  // No term: nothing is credited and the dates stay.
  CheckVisits(
      Market(1000, 0, 0, 0),
      {
          {.year = 2026, .day = 10, .mdays = 30, .minutes = 1000, .bytes = 0, .credited = 0},
      },
      "no term");
  // A damaged credited date past any real day counts no days.
  CheckVisits(
      Market(1000, 0, 300, 40000),
      {
          {.year = 2026, .day = 310, .mdays = 30, .minutes = 1000, .bytes = 0, .credited = 310},
      },
      "damaged");
}

}  // namespace
}  // namespace kavro
