// Settlement through the jackpot's own operations; the whole jackpot's
// win holds KAVRO.LTO's lock across the caller's record's write.
#include "games/lotto_settle.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "games/jackpot.h"
#include "games/jackpot_win.h"
#include "storage/account_limits.h"
#include "term/screen/account_dialogue.h"
#include "term/screen/log_event.h"
#include "term/screen/output.h"
#include "util/dos_error.h"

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
// on what the files hold now, the caller's record written, then the
// jackpot started again. Only what the account can take below MaxBalance
// leaves the jackpot. The jackpot won, as KAVRO.LTO held it; nothing when
// the settlement was abandoned.
std::optional<int32_t> SettleWholeJackpot(Terminal& term, AccountBook& book) {
  std::unique_ptr<JackpotForWin> pool;
  int32_t won = 0;
  int32_t paid = 0;
  int32_t left = 0;
  std::string winner;
  bool locked_out = false;
  Settlement settled = Settlement::kAbandoned;
  const auto settle = [&] {
    locked_out = false;
    settled = SettleChange(
        term, book,
        [&](AccountRecord& now, std::vector<Leg>& legs) {
          pool.reset();  // a lock kept from an attempt that did not reach the record
          pool =
              std::make_unique<JackpotForWin>(JackpotPath(term), term.settings.JKPOT, term.clock);
          if (pool->error() == kDosLockViolation) {
            // Another node keeps the jackpot: paying the floor in its place
            // would create minutes. Nothing is written; the win is settled
            // again.
            locked_out = true;
            return false;
          }
          const int32_t jackpot = pool->jackpot();
          won = jackpot;
          paid = static_cast<int32_t>(
              std::clamp<int64_t>(int64_t{MaxBalance} - now.Minutes, 0, jackpot));
          now.Minutes += paid;
          winner = now.Name;
          left = std::max(jackpot - paid, pool->floor());
          // A jackpot file out of reach pays the floor and is not written,
          // as every game's settlement treats such a file.
          if (pool->error() == 0)
            legs.push_back({Ledger::kJackpot, -1, int64_t{left} - jackpot, 0});
          return true;
        },
        [&](Journal& journal, uint64_t id, int first_leg) -> int {
          if (!pool || pool->error()) return 0;
          return pool->Restart(left, winner, {&journal, id, {{first_leg, {pool->jackpot(), 0}}}});
        });
    pool.reset();
    // The jackpot kept by another node is waited for as a record is.
    return locked_out ? int{kDosLockViolation} : 0;
  };
  if (!RetryThroughNetworkDelay(term, settle)) {
    SetColor(term, 14);
    PrintLine(term, "Nothing was moved.");
    return std::nullopt;
  }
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
