// KAVRO.LTO as the games read it for the screen. Every change of it is a
// transaction (storage/transaction.h), alone or with the caller's record.
#pragma once

#include <string>

#include "storage/jackpot_record.h"
#include "storage/transaction.h"

namespace kavro {

// The jackpot as the file holds it now, read under a shared lock through a
// descriptor that only reads, so that a node that may not write the file
// still shows it: `if_short` while the file holds no record yet. 0, or the
// DOS code of the open, the lock or the read (*out is then `if_short`).
[[nodiscard]] int ReadJackpot(const RecordFiles& files, const JackpotRecord& if_short,
                              JackpotRecord* out);

}  // namespace kavro
