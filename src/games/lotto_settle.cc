// Settlement through the jackpot's own operations; only the whole jackpot
// needs its single locked update of its own.
#include "games/lotto_settle.h"

#include <string>

#include "games/jackpot.h"
#include "games/jackpot_win.h"
#include "storage/account_limits.h"
#include "term/log_event.h"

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

int32_t SettleLotto(Terminal& term, AccountRecord& account, const LottoResult& result) {
  const int32_t before = account.Minutes;
  int32_t jackpot_paid = 0;
  if (result.whole_jackpot) {
    jackpot_paid =
        WinWholeJackpot(JackpotPath(term), term.settings.JKPOT, account.Name, term.clock).paid;
    account.Minutes = ClampBalance(int64_t{account.Minutes} + jackpot_paid);
  } else {
    SettleGame(term, account, result.ante_lost, result.prize);
  }
  const std::string line = LottoLogLine(result, jackpot_paid);
  if (!line.empty()) LogEvent(term, false, line);
  return result.ante_lost > 0 ? 0 : account.Minutes - before;
}

void PayDailyLotto(AccountRecord& account, int32_t prize) {
  account.Minutes = ClampBalance(int64_t{account.Minutes} + prize);
}

}  // namespace kavro
