// Interest and day counting. Day numbers are days of the year (1-365, leap
// days not counted), so every comparison crosses at most one year end; all
// of it is worked out in int, so that no 16-bit sum or difference wraps.
#include "storage/interest.h"

#include <algorithm>
#include <cmath>

#include "util/clock.h"
#include "util/text.h"

namespace kavro {
namespace {

constexpr int kDaysInYear = 365;

uint16_t ToDays(int days) { return static_cast<uint16_t>(std::clamp(days, 0, 0xFFFF)); }

std::string PercentText(double percent) { return RealToText(std::round(percent), 1); }

}  // namespace

uint16_t DaysBetween(uint16_t from, uint16_t to) {
  if (from <= to) return static_cast<uint16_t>(to - from);
  return ToDays(int{to} + kDaysInYear - int{from});
}

void ApplyInterest(int32_t& balance, double weekly_rate, uint16_t days) {
  if (days == 0 || balance <= 0) return;
  // e^x overflows to infinity for x past about 709 (weekly rates past 1.7
  // reach 88.7 in a long term); infinity is held at MaxBalance below.
  double grown = static_cast<double>(balance) * std::exp(weekly_rate / 7.0 * days);
  if (std::isnan(grown)) return;
  if (grown > static_cast<double>(MaxBalance)) {
    balance = MaxBalance;
    return;
  }
  balance = static_cast<int32_t>(std::llround(grown));
}

std::string WeeklyPercentText(double weekly_rate) { return PercentText(weekly_rate * 100.0); }

std::string DailyPercentText(double weekly_rate) { return PercentText(weekly_rate * 100.0 / 7.0); }

uint16_t TermDaysLeft(uint16_t term_start, uint8_t term_days, uint16_t today) {
  if (term_start == 0) return 0;
  int start = term_start;
  int end = start + term_days;  // may lie in the next year
  int t = today;
  if (t >= start && end >= t) return ToDays(end - t);
  if (end <= kDaysInYear) return 0;
  // The term runs into the next year and today is in that year.
  return end - kDaysInYear > t ? ToDays(end - kDaysInYear - t) : 0;
}

uint16_t TermDaysLeft(const AccountRecord& account, const Settings& settings, const Clock& clock) {
  return TermDaysLeft(account.TermStartDay, settings.MDAYS,
                      static_cast<uint16_t>(DayNumber(clock)));
}

uint16_t TermLastDay(uint16_t term_start, uint8_t term_days) {
  int end = int{term_start} + term_days;
  return ToDays(end <= kDaysInYear ? end : end - kDaysInYear);
}

void CreditMarketInterest(AccountRecord& account, const Settings& settings, const Clock& clock) {
  // No term, nothing to credit: a no-term date is not a day to count from.
  if (account.TermStartDay == 0) return;
  const double rate = settings.MRATE;
  const uint8_t term_days = settings.MDAYS;
  const auto today = static_cast<uint16_t>(DayNumber(clock));
  if (TermDaysLeft(account.TermStartDay, term_days, today) != 0) {
    uint16_t days = DaysBetween(account.MarketInterestDay, today);
    ApplyInterest(account.MarketMinutes, rate, days);
    ApplyInterest(account.MarketBytes, rate, days);
    account.MarketInterestDay = today;
    return;
  }
  // The term is over: only the days of it not yet credited are due.
  int due = int{term_days} - DaysBetween(account.TermStartDay, account.MarketInterestDay);
  // Nothing due means the term is credited to its end already, or the term
  // was shortened after more of it had been credited: the credited date
  // then stays where it is, so lengthening the term again later cannot
  // credit the same days twice.
  if (due <= 0) return;
  ApplyInterest(account.MarketMinutes, rate, static_cast<uint16_t>(due));
  ApplyInterest(account.MarketBytes, rate, static_cast<uint16_t>(due));
  account.MarketInterestDay = TermLastDay(account.TermStartDay, term_days);
}

}  // namespace kavro
