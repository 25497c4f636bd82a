// The free daily lotto, offered on the caller's first visit of the day.
#pragma once

#include "core/visit.h"

namespace kavro {

// Offers the daily lotto on a new day and resets WithdrawnToday; on every
// visit sets LastVisitDay to today.
void DailyLotto(Visit& visit);

}  // namespace kavro
