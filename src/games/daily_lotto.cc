// The day bookkeeping settles as one change of the caller's account, on
// the record as the file holds it.
#include "games/daily_lotto.h"

#include <vector>

#include "games/lotto_flow.h"
#include "term/screen/account_dialogue.h"

namespace kavro {

bool SettleVisitDay(Terminal& term, AccountBook& book, int today) {
  return SettleChange(term, book, [today](AccountRecord& now, std::vector<Leg>&) {
           if (!DailyLottoDue(now.LastVisitDay, today)) return false;
           RecordVisitDay(now, today, true);
           return true;
         }) == Settlement::kDone;
}

}  // namespace kavro
