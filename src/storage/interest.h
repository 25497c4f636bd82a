// The arithmetic of interest on stored balances: day counting across one
// year end, continuous growth at a weekly rate, how rates are written, the
// money-market term and the crediting of money-market interest.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "storage/account_record.h"
#include "storage/settings.h"
#include "util/clock.h"

namespace kavro {

// Days from one day number to a later one, the later possibly in the next
// year. A "from" past any real day (a damaged record) gives 0, never a
// count wrapped round to tens of thousands of days.
[[nodiscard]] uint16_t DaysBetween(uint16_t from, uint16_t to);

// The balance grown at weekly_rate / 7 a day, compounded continuously, in
// whole units (halves away from zero), held at MaxBalance; the excess is lost.
void ApplyInterest(int32_t& balance, double weekly_rate, uint16_t days);

// The weekly rate and the "effective daily" rate as the caller sees them:
// rate x 100 (and rate x 100 / 7) brought to a whole number, one decimal.
[[nodiscard]] std::string WeeklyPercentText(double weekly_rate);
[[nodiscard]] std::string DailyPercentText(double weekly_rate);

// Days left of a money-market term that began on term_start and lasts
// term_days; 0 when it is over and when there is no term (term_start 0).
[[nodiscard]] uint16_t TermDaysLeft(uint16_t term_start, uint8_t term_days, uint16_t today);
// The same for the caller's account, MDAYS and today's date.
[[nodiscard]] uint16_t TermDaysLeft(const AccountRecord& account, const Settings& settings,
                                    const Clock& clock);
// The day number of a term's last day.
[[nodiscard]] uint16_t TermLastDay(uint16_t term_start, uint8_t term_days);

// Credits MarketMinutes and MarketBytes at MRATE for the days of the term
// not yet credited up to today, never past the term's last day, and moves
// MarketInterestDay to the day credited. A second call on the same day
// credits nothing.
void CreditMarketInterest(AccountRecord& account, const Settings& settings, const Clock& clock);

}  // namespace kavro
