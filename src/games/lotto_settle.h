// A lotto play settled with the caller's minutes and KAVRO.LTO, as every
// game settles: a loss through SettleGame (the ante off the balance, its
// share into the jackpot), a prize through SettleGame (what the jackpot can
// pay, taken under its lock, the ante untouched), the whole jackpot with
// KAVRO.LTO locked across the account's write; then the play's log line.
#pragma once

#include <cstdint>

#include "games/lotto_rules.h"
#include "storage/account_book.h"
#include "storage/settings.h"
#include "term/terminal.h"

namespace kavro {

// The antes and prizes as configured.
LottoPrizes LottoPrizesOf(const Settings& settings);

// Settles the play and logs it (when USLOG is on); the minutes the
// caller gained (0 for a loss). The jackpot names its winner by the
// account's Name.
int32_t SettleLotto(Terminal& term, AccountBook& book, const LottoResult& result);

// The daily lotto's prize, paid by the house: the jackpot is not touched
// and nothing is logged.
void PayDailyLotto(Terminal& term, AccountBook& book, int32_t prize);

}  // namespace kavro
