// The free daily lotto, offered on the caller's first visit of the day,
// and the day bookkeeping that follows it on every visit.
#pragma once

#include "storage/account_book.h"
#include "term/terminal.h"

namespace kavro {

// Offers the daily lotto on a new day (played or declined, WithdrawnToday
// is reset) and on every visit sets LastVisitDay to today.
void DailyLotto(Terminal& term, AccountBook& book);

// The day bookkeeping alone, settled on the record as KAVRO.USR holds it:
// a node that already counted today's withdrawals for the same caller is
// not reset. True when this call recorded the new day.
bool SettleVisitDay(Terminal& term, AccountBook& book, int today);

}  // namespace kavro
