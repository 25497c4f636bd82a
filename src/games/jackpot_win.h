// The whole jackpot paid to one winner: reading it, paying it, starting it
// again at the floor and naming the winner are one read-modify-write of
// KAVRO.LTO under the exclusive lock every jackpot operation takes, so no
// other node's stake or win falls between what the winner is told and
// what the file pays. The lock can be held across the caller's own record
// being written, so the win and the credit are one transaction.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "storage/record_file.h"
#include "storage/record_pin.h"

namespace kavro {

class Clock;

// KAVRO.LTO opened (created when missing, never truncated), its record
// locked and read, held until destruction.
class JackpotForWin {
 public:
  JackpotForWin(const std::string& path, int32_t floor, Clock& clock);
  ~JackpotForWin();
  JackpotForWin(const JackpotForWin&) = delete;
  JackpotForWin& operator=(const JackpotForWin&) = delete;

  // 0, or the DOS code of the open, the lock or the read.
  int error() const { return error_; }
  // The jackpot as the file holds it, raised to the floor (the floor when
  // the file does not hold the record yet or cannot be reached).
  int32_t jackpot() const { return jackpot_; }
  int32_t floor() const { return floor_; }
  // Writes `left` (at least the floor) as the new jackpot and `winner`, cut
  // to 30 characters, as the last winner: one write, marked in the journal
  // when marks name one. 0 or the DOS code.
  int Restart(int32_t left, std::string_view winner, const WriteMarks& marks = {});

 private:
  std::string path_;
  uint8_t held_[35] = {};  // the record as read under the lock
  std::size_t held_size_ = 0;
  int fd_ = -1;  // closed after the lock is released
  std::unique_ptr<ScopedRangeLock> lock_;
  int error_ = 0;
  int32_t floor_ = 0;
  int32_t jackpot_ = 0;
};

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
