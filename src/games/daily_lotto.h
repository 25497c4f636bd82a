// The day bookkeeping that comes with the free daily lotto on every visit
// (the offer itself is one of the lotto screens, games/lotto_screens.h).
#pragma once

#include "storage/account_book.h"
#include "term/terminal.h"

namespace kavro {

// The day bookkeeping alone, settled on the record as KAVRO.USR holds it:
// a node that already counted today's withdrawals for the same caller is
// not reset. True when this call recorded the new day.
bool SettleVisitDay(Terminal& term, AccountBook& book, int today);

}  // namespace kavro
