// The daily lotto through the lotto screens' door; its prize and the day
// bookkeeping each settle as one change of the caller's account.
#include "games/daily_lotto.h"

#include <vector>

#include "games/lotto_door.h"
#include "term/account_dialogue.h"

namespace kavro {

void DailyLotto(Terminal& term, AccountBook& book) { PlayDailyLotto(term, book); }

void SettleVisitDay(Terminal& term, AccountBook& book, int today) {
  SettleChange(term, book, [today](AccountRecord& now, std::vector<Leg>&) {
    if (now.LastVisitDay == today) return false;
    now.WithdrawnToday = 0;
    now.LastVisitDay = static_cast<int16_t>(today);
    return true;
  });
}

}  // namespace kavro
