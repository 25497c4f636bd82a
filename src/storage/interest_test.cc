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
  for (const Case& c : {Case{360, 5, 10}, Case{5, 5, 0}, Case{6, 5, 364}, Case{1, 365, 364},
                        Case{365, 1, 1}, Case{100, 100, 0}, Case{100, 99, 364}, Case{0, 42, 42},
                        // A damaged date past any real day counts no days.
                        Case{40000, 5, 0}, Case{370, 4, 0}, Case{370, 5, 0}, Case{369, 5, 1}}) {
    EXPECT_EQ(DaysBetween(c.from, c.to), c.days) << c.from << " -> " << c.to;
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
      {1000, 0.15, 1, 1022},
      {1000, 0.15, 7, 1162},
      {1000, 0.15, 30, 1902},
      {1000, 0.05, 1, 1007},
      {1000, 0.05, 7, 1051},
      {1000, 0.05, 30, 1239},
      {1000, 0.15, 0, 1000},  // no days
      {1000, 0.0, 30, 1000},  // no rate
      {0, 0.15, 30, 0},       // nothing grows from nothing
      {1, 0.15, 1, 1},        // 1.0217 rounds down
      {100, 0.15, 30, 190},   // 190.19
      {2000000000, 0.15, 30, MaxBalance},
      {2000000000, 0.15, 3, 2132794080},  // 2,132,794,080.22
      {MaxBalance, 0.15, 1, MaxBalance},
      {1000, -0.7, 7, 497},  // a negative rate shrinks: e^-0.7 = 0.4966
      // e^x past double's range: held at MaxBalance, and 0 stays 0.
      {1, 2.0, 365, MaxBalance},
      {1, 100.0, 65535, MaxBalance},
      {0, 100.0, 65535, 0},
  };
  for (const Case& c : cases) {
    int32_t balance = c.balance;
    ApplyInterest(balance, c.rate, c.days);
    EXPECT_EQ(balance, c.after) << c.balance << " at " << c.rate << " for " << c.days;
  }
}

TEST(InterestTest, RatesShownAsWholePercentWithOneDecimal) {
  struct Case {
    double rate;
    std::string weekly, daily;
  };
  for (const Case& c :
       {Case{0.15, "15.0", "2.0"}, Case{0.05, "5.0", "1.0"}, Case{0.0, "0.0", "0.0"},
        Case{0.125, "13.0", "2.0"}, Case{0.7, "70.0", "10.0"}, Case{1.5, "150.0", "21.0"},
        Case{0.034, "3.0", "0.0"}}) {
    EXPECT_EQ(WeeklyPercentText(c.rate), c.weekly) << c.rate;
    EXPECT_EQ(DailyPercentText(c.rate), c.daily) << c.rate;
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
      {350, 30, 350, 30},
      {350, 30, 360, 20},
      {350, 30, 365, 15},
      {350, 30, 5, 10},
      {350, 30, 14, 1},
      {350, 30, 15, 0},
      {350, 30, 16, 0},
      {350, 30, 349, 0},
      // A term within one year.
      {50, 30, 50, 30},
      {50, 30, 60, 20},
      {50, 30, 80, 0},
      {50, 30, 81, 0},
      {50, 30, 10, 0},   // the next year, long over
      {100, 0, 100, 0},  // MDAYS 0: over on the day it starts
      {336, 30, 1, 0},   // E = 366: the last day is 1 January
      {336, 29, 365, 0},
      // No term.
      {0, 30, 10, 0},
      {0, 30, 40, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TermDaysLeft(c.start, c.term_days, c.today), c.left)
        << c.start << "+" << int{c.term_days} << " on " << c.today;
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
  uint8_t term_days;
  int32_t minutes_after;
  int32_t bytes_after;
  uint16_t credited_to;
};

void CheckVisits(AccountRecord start, const std::vector<Visiting>& visits, const char* name) {
  FakeClock clock;
  Settings settings;
  AccountRecord account = start;
  for (const Visiting& v : visits) {
    SetDay(clock, v.year, v.day);
    settings.MDAYS = v.term_days;
    for (int pass = 0; pass < 2; ++pass) {
      CreditMarketInterest(account, settings, clock);
      EXPECT_EQ(account.MarketMinutes, v.minutes_after) << name << " day " << v.day;
      EXPECT_EQ(account.MarketBytes, v.bytes_after) << name << " day " << v.day;
      EXPECT_EQ(account.MarketInterestDay, v.credited_to) << name << " day " << v.day;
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
  CheckVisits(Market(1000, 50000, 350, 350),
              {{2026, 360, 30, 1239, 61949, 360},
               {2027, 5, 30, 1535, 76753, 5},
               {2027, 20, 30, 1902, 95095, 15},
               {2027, 100, 30, 1902, 95095, 15}},
              "year end");
}

TEST(InterestTest, MarketInterestForAWholeTermSeenLate) {
  CheckVisits(Market(1000, 0, 100, 100),
              {{2026, 200, 30, 1902, 0, 130}, {2026, 300, 30, 1902, 0, 130}}, "late");
}

TEST(InterestTest, MarketInterestAfterTheTermWasShortened) {
  // Credited to day 120 of a 30-day term, then the term is cut to 10 days:
  // it is over with nothing due; lengthened again, only the days after 120
  // are credited.
  CheckVisits(Market(1000, 0, 100, 100),
              {{2026, 120, 30, 1535, 0, 120},  // 1,535.06
               {2026, 125, 10, 1535, 0, 120},
               {2026, 126, 30, 1746, 0, 126}},  // 1,745.61
              "shortened");
}

TEST(InterestTest, MarketInterestEdgeTerms) {
  // MDAYS 0: over on the deposit's day, nothing ever earned.
  CheckVisits(Market(1000, 1000, 100, 100),
              {{2026, 100, 0, 1000, 1000, 100}, {2026, 140, 0, 1000, 1000, 100}}, "MDAYS 0");
  // Growth past the largest balance is held there.
  CheckVisits(Market(2000000000, 2000000000, 100, 100),
              {{2026, 130, 30, MaxBalance, MaxBalance, 130}}, "cap");
  // No term: nothing is credited and the dates stay.
  CheckVisits(Market(1000, 0, 0, 0), {{2026, 10, 30, 1000, 0, 0}}, "no term");
  // A damaged credited date past any real day counts no days.
  CheckVisits(Market(1000, 0, 300, 40000), {{2026, 310, 30, 1000, 0, 310}}, "damaged");
}

}  // namespace
}  // namespace kavro
