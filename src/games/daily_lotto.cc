// The daily lotto through the lotto screens' door; its prize and the day
// bookkeeping each settle as one change of the caller's account.
#include "games/daily_lotto.h"

#include <vector>

#include "games/lotto_door.h"
#include "games/lotto_flow.h"
#include "term/screen/account_dialogue.h"

namespace kavro {

void DailyLotto(Terminal& term, AccountBook& book) { PlayDailyLotto(term, book); }

bool SettleVisitDay(Terminal& term, AccountBook& book, int today) {
  return SettleChange(term, book, [today](AccountRecord& now, std::vector<Leg>&) {
           if (!DailyLottoDue(now.LastVisitDay, today)) return false;
           RecordVisitDay(now, today, true);
           return true;
         }) == Settlement::kDone;
}

}  // namespace kavro
