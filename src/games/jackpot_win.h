// The whole jackpot paid to one winner: reading it, paying it, starting it
// again at the floor and naming the winner are one read-modify-write of
// KAVRO.LTO under the exclusive lock every jackpot operation takes, so no
// other node's stake or win falls between what the winner is told and
// what the file pays.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kavro {

class Clock;

struct JackpotWin {
  int error = 0;     // 0, or the DOS code of the open, the lock, the read or the write
  int32_t paid = 0;  // what the winner gains
};

// The jackpot (a file that does not hold the record yet, or one below the
// floor, counts as the floor) is paid whole, starts again at `floor` (below
// 0 counts as 0) and names `winner`, cut to 30 characters. A file that
// cannot be reached or written pays the floor, as every game's settlement
// does with such a file, and a jackpot not started again is not paid.
JackpotWin WinWholeJackpot(const std::string& path, int32_t floor, std::string_view winner,
                           Clock& clock);

}  // namespace kavro
