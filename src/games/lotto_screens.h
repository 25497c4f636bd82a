// The Lotto Access menu, its three games, its help and the daily lotto as
// the caller sees them, on the caller's terminal. Each play settles with the
// account and KAVRO.LTO through games/lotto_settle, the antes and prizes as
// KAVRO.CFG sets them, the draws from the terminal's source of chance.
#pragma once

#include "storage/account_book.h"
#include "term/terminal.h"

namespace kavro {

void LottoAccess(Terminal& term, AccountBook& book);
void LuckyGuess(Terminal& term, AccountBook& book);
void Lotto(Terminal& term, AccountBook& book);
void SuperLotto(Terminal& term, AccountBook& book);
void LottoHelp(Terminal& term);
// The once-a-day block before the main menu: the day's bookkeeping first
// (SettleVisitDay, which records today as the caller's visit day; a new
// day clears WithdrawnToday), and the offer only when this visit made that
// change, so a caller on two nodes at once is offered it once.
void DailyLotto(Terminal& term, AccountBook& book);

}  // namespace kavro
