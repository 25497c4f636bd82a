// KAVRO.LTO is opened read/write deny-none (created when missing, never
// truncated), its 35-byte record locked, read, changed and written through
// the one descriptor, then unlocked before the close.
#include "games/jackpot_win.h"

#include <algorithm>

#include "games/jackpot.h"
#include "storage/shared_file.h"
#include "util/dos_error.h"

namespace kavro {
namespace {

constexpr uint8_t kReadWriteDenyNone = 0x42;

}  // namespace

JackpotForWin::JackpotForWin(const std::string& path, int32_t floor, Clock& clock)
    : path_(path), floor_(std::max<int32_t>(floor, 0)), jackpot_(floor_) {
  fd_ = DosOpen(path, kReadWriteDenyNone);
  if (fd_ < 0 && LastDosError() == kDosFileNotFound) {
    SetShareMode(WriteDenyNone);
    fd_ = DosCreateIfMissing(path);
    SetShareMode(ReadWriteCompat);
  }
  if (fd_ < 0) {
    error_ = LastDosError();
    return;
  }
  lock_ = std::make_unique<ScopedRangeLock>(fd_, RangeLock::kExclusive, 0, kJackpotRecordSize,
                                            clock);
  if ((error_ = lock_->result())) return;
  static_assert(sizeof held_ == kJackpotRecordSize);
  std::size_t got = 0;
  if ((error_ = ReadAt(fd_, held_, sizeof held_, 0, &got))) return;
  held_size_ = got;
  if (got == sizeof held_) jackpot_ = std::max(DecodeJackpot(held_).Jackpot, floor_);
}

JackpotForWin::~JackpotForWin() {
  lock_.reset();
  if (fd_ >= 0) DosClose(fd_);
}

int JackpotForWin::Restart(int32_t left, std::string_view winner, const WriteMarks& marks) {
  if (error_) return error_;
  JackpotRecord record{std::max(left, floor_),
                       std::string(winner.substr(0, kJackpotNameLength))};
  uint8_t bytes[kJackpotRecordSize];
  EncodeJackpot(record, bytes);
  return WriteRecord({RecordFile::kJackpot, path_, fd_, 0}, held_, held_size_, bytes, marks);
}

JackpotWin WinWholeJackpot(const std::string& path, int32_t floor, std::string_view winner,
                           Clock& clock) {
  JackpotForWin pool(path, floor, clock);
  JackpotWin win{.error = pool.error(), .paid = pool.floor()};
  if (win.error) return win;
  win.error = pool.Restart(pool.floor(), winner);
  // A jackpot that could not be started again was not paid out.
  if (win.error == 0) win.paid = pool.jackpot();
  return win;
}

}  // namespace kavro
