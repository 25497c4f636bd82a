// The daily lotto game itself is not offered yet; the day change that the
// term relies on (the daily withdrawal counter and the term day) is.
#include "games/daily_lotto.h"

namespace kavro {

void DailyLotto(Terminal& term, AccountRecord& account) {
  int today = DayNumber(term.clock);
  if (account.LastVisitDay != today) account.WithdrawnToday = 0;
  account.LastVisitDay = static_cast<int16_t>(today);
}

}  // namespace kavro
