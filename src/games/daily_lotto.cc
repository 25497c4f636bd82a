// The daily lotto game itself is not offered yet; the day change that the
// term relies on (the daily withdrawal counter and the term day) is.
#include "games/daily_lotto.h"

#include <vector>

#include "term/account_dialogue.h"

namespace kavro {

void DailyLotto(Terminal& term, AccountBook& book) {
  const int today = DayNumber(term.clock);
  // Settled on the record as the file holds it, so a node that already
  // counted today's withdrawals for the same caller is not reset.
  SettleChange(term, book, [today](AccountRecord& now, std::vector<Leg>&) {
    if (now.LastVisitDay == today) return false;
    now.WithdrawnToday = 0;
    now.LastVisitDay = static_cast<int16_t>(today);
    return true;
  });
}

}  // namespace kavro
