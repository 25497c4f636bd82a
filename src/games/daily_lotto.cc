// The daily lotto game itself is not offered yet; the day change that the
// visit relies on (the daily withdrawal counter and the visit day) is.
#include "games/daily_lotto.h"

namespace kavro {

void DailyLotto(Visit& visit) {
  int today = DayNumber(visit.clock);
  if (visit.account.LastVisitDay != today) visit.account.WithdrawnToday = 0;
  visit.account.LastVisitDay = static_cast<int16_t>(today);
}

}  // namespace kavro
