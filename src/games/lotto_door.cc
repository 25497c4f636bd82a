// Each call goes to the layer that owns it, unchanged.
#include "games/lotto_door.h"

#include "games/daily_lotto.h"
#include "games/jackpot.h"
#include "games/lotto_settle.h"
#include "term/info_screens.h"
#include "term/input.h"
#include "term/balance_block.h"
#include "term/output.h"

namespace kavro {

// The kavro:: qualifier is needed here and in the forwarders below: inside the class the member's
// name hides the free function, so an unqualified call would find the member, whose parameters do
// not fit.
bool TerminalLottoDoor::AskYesNo(bool default_yes) { return kavro::AskYesNo(term_, default_yes); }
std::string TerminalLottoDoor::EditText(int length, bool letters) {
  return kavro::EditText(term_, length, letters);
}
void TerminalLottoDoor::ShowBalance() { kavro::ShowBalance(term_, book_.record()); }
void TerminalLottoDoor::ShowJackpot() { kavro::ShowJackpot(term_); }
void TerminalLottoDoor::Settle(const LottoResult& result) {
  SettleLotto(term_, book_, result);
}
void TerminalLottoDoor::PayDaily(int32_t prize) { PayDailyLotto(term_, book_, prize); }
bool TerminalLottoDoor::ClaimVisitDay(int today) { return SettleVisitDay(term_, book_, today); }

// The three-argument call picks the overload that takes a door, so this does not call itself. The
// door lives on the stack and must not be kept past the call.
void LottoAccess(Terminal& term, AccountBook& book) {
  TerminalLottoDoor door(term, book);
  LottoAccess(door, term.random, LottoPrizesOf(term.settings));
}

void PlayDailyLotto(Terminal& term, AccountBook& book) {
  TerminalLottoDoor door(term, book);
  // The day number is worked out once, before the game starts, so a visit that runs past midnight
  // keeps the day it began with.
  DailyLotto(door, term.random, LottoPrizesOf(term.settings), DayNumber(term.clock));
}

}  // namespace kavro
