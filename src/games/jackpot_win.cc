// The rule of the whole jackpot's win, on the record as the file holds it.
#include "games/jackpot_win.h"

#include <algorithm>
#include <string>

namespace kavro {

JackpotWin WinWholeJackpot(JackpotRecord& pool, int32_t floor, std::string_view winner,
                           int64_t room) {
  floor = std::max<int32_t>(floor, 0);
  JackpotWin win;
  win.won = std::max(pool.Jackpot, floor);
  win.paid = static_cast<int32_t>(std::clamp<int64_t>(room, 0, win.won));
  pool.Jackpot = std::max(win.won - win.paid, floor);
  pool.WinnerName = std::string(winner.substr(0, kJackpotNameLength));
  return win;
}

}  // namespace kavro
