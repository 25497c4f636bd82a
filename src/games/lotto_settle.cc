// Settlement through the jackpot's own operations; the whole jackpot's win
// is one transaction of the caller's record and KAVRO.LTO.
#include "games/lotto_settle.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "games/jackpot.h"
#include "games/jackpot_win.h"
#include "storage/account_limits.h"
#include "term/screen/account_dialogue.h"
#include "term/screen/log_event.h"
#include "term/screen/output.h"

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

namespace {

// The caller's record and KAVRO.LTO in one transaction, as SettleGame
// settles every game: both locked (the caller's first), the win worked out
// on what the files hold now. Only what the account can take below
// MaxBalance leaves the jackpot. The jackpot won, as KAVRO.LTO held it;
// nothing when the settlement was abandoned or refused.
std::optional<int32_t> SettleWholeJackpot(Terminal& term, AccountBook& book) {
  int32_t won = 0;
  const Settlement settled =
      SettleChange(term, book, JackpotDefaults(term), [&](AccountRecord& now, JackpotRecord& pool) {
        const JackpotWin win = WinWholeJackpot(pool, term.settings.JKPOT, now.Name,
                                               int64_t{MaxBalance} - now.Minutes);
        won = win.won;
        now.Minutes += win.paid;
        return true;
      });
  if (settled != Settlement::kDone) return std::nullopt;
  return won;
}

}  // namespace

int32_t SettleLotto(Terminal& term, AccountBook& book, const LottoResult& result) {
  const int32_t before = book.record().Minutes;
  int32_t jackpot_won = 0;
  if (result.whole_jackpot) {
    // A win that could not be settled is not logged as one.
    const std::optional<int32_t> won = SettleWholeJackpot(term, book);
    if (!won) return 0;
    jackpot_won = *won;
  } else {
    SettleGame(term, book, result.ante_lost, result.prize);
  }
  const std::string line = LottoLogLine(result, jackpot_won);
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
