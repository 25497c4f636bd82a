// The free daily lotto, offered on the caller's first term of the day.
#pragma once

#include "storage/account_record.h"
#include "term/terminal.h"

namespace kavro {

// Offers the daily lotto on a new day and resets WithdrawnToday; on every
// term sets LastVisitDay to today.
void DailyLotto(Terminal& term, AccountRecord& account);

}  // namespace kavro
