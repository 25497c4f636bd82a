// Settlement through the jackpot's own operations; only the whole jackpot
// needs its single locked update of its own.
#include "games/lotto_settle.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "games/jackpot.h"
#include "games/jackpot_win.h"
#include "storage/account_limits.h"
#include "term/account_dialogue.h"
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

int32_t SettleLotto(Terminal& term, AccountBook& book, const LottoResult& result) {
  const int32_t before = book.record().Minutes;
  int32_t jackpot_paid = 0;
  if (result.whole_jackpot) {
    // The jackpot is paid once, whatever tries the account's record takes.
    std::optional<int32_t> paid;
    SettleChange(term, book, [&](AccountRecord& now, std::vector<Leg>& legs) {
      if (!paid) paid = WinWholeJackpot(JackpotPath(term), term.settings.JKPOT, now.Name,
                                        term.clock).paid;
      const int32_t credited =
          static_cast<int32_t>(std::min<int64_t>(*paid, int64_t{MaxBalance} - now.Minutes));
      now.Minutes += credited;
      legs.push_back({Ledger::kJackpot, -1, -int64_t{*paid}, 0});
      return true;
    });
    jackpot_paid = paid.value_or(0);
  } else {
    SettleGame(term, book, result.ante_lost, result.prize);
  }
  const std::string line = LottoLogLine(result, jackpot_paid);
  if (!line.empty()) LogEvent(term, false, line);
  return result.ante_lost > 0 ? 0 : book.record().Minutes - before;
}

void PayDailyLotto(Terminal& term, AccountBook& book, int32_t prize) {
  SettleChange(term, book, [prize](AccountRecord& now, std::vector<Leg>&) {
    now.Minutes = ClampBalance(int64_t{now.Minutes} + prize);
    return true;
  });
}

}  // namespace kavro
