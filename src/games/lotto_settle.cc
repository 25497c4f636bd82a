// The jackpot names its winner by the personal account's name.
#include "games/lotto_settle.h"

#include <string>

#include "games/jackpot.h"
#include "games/jackpot_win.h"
#include "log/activity_log.h"
#include "storage/account_limits.h"

namespace kavro {

LottoPrizes LottoPrizesOf(const Settings& settings) {
  return {.LGANT = settings.LGANT,
          .LGWIN = settings.LGWIN,
          .LOANT = settings.LOANT,
          .LOWN = settings.LOWN,
          .SLANT = settings.SLANT,
          .SLWN = settings.SLWN,
          .DLOT = settings.DLOT};
}

int32_t SettleLotto(Visit& visit, const LottoResult& result) {
  const int32_t before = visit.account.Minutes;
  int32_t jackpot_paid = 0;
  if (result.whole_jackpot) {
    jackpot_paid = WinWholeJackpot(JackpotPath(visit), visit.settings.JKPOT,
                                   visit.account.Name, visit.clock)
                       .paid;
    visit.account.Minutes = ClampBalance(int64_t{visit.account.Minutes} + jackpot_paid);
  } else {
    SettleGame(visit, result.ante_lost, result.prize);
  }
  const std::string line = LottoLogLine(result, jackpot_paid);
  if (!line.empty()) LogEvent(visit, false, line);
  return result.ante_lost > 0 ? 0 : visit.account.Minutes - before;
}

void PayDailyLotto(Visit& visit, int32_t prize) {
  visit.account.Minutes = ClampBalance(int64_t{visit.account.Minutes} + prize);
}

}  // namespace kavro
