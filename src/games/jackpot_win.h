// The whole jackpot paid to one winner: reading it, paying it, starting it
// again at the floor and naming the winner are one change of KAVRO.LTO's
// record, made in the same transaction as the winner's credit, so no
// other node's stake or win falls between what the winner is told and
// what the file pays.
#pragma once

#include <cstdint>
#include <string_view>

#include "storage/jackpot_record.h"

namespace kavro {

struct JackpotWin {
  int32_t won = 0;   // the jackpot as it stood (one below the floor counts as the floor)
  int32_t paid = 0;  // what the winner gains
};

// The jackpot in `pool` won by `winner`, who can take `room` more minutes
// (what the account holds below MaxBalance): paid whole as far as room
// goes, started again at `floor` (below 0 counts as 0) or left with what
// the winner could not take when that is more, and named after `winner`,
// cut to 30 characters.
JackpotWin WinWholeJackpot(JackpotRecord& pool, int32_t floor, std::string_view winner,
                           int64_t room);

}  // namespace kavro
