// KAVRO.LTO is opened read/write deny-none (created when missing, never
// truncated), its 35-byte record locked, read, changed and written through
// the one descriptor, then unlocked before the close.
#include "games/jackpot_win.h"

#include <algorithm>

#include "games/jackpot.h"
#include "storage/record_file.h"
#include "storage/shared_file.h"
#include "util/dos_error.h"

namespace kavro {
namespace {

constexpr uint8_t kReadWriteDenyNone = 0x42;

struct Descriptor {
  int fd;
  ~Descriptor() { DosClose(fd); }
};

}  // namespace

JackpotWin WinWholeJackpot(const std::string& path, int32_t floor, std::string_view winner,
                           Clock& clock) {
  floor = std::max<int32_t>(floor, 0);
  JackpotWin win{.paid = floor};
  int fd = DosOpen(path, kReadWriteDenyNone);
  if (fd < 0 && LastDosError() == kDosFileNotFound) {
    SetShareMode(WriteDenyNone);
    fd = DosCreateIfMissing(path);
    SetShareMode(ReadWriteCompat);
  }
  if (fd < 0) {
    win.error = LastDosError();
    return win;
  }
  Descriptor guard{fd};
  ScopedRangeLock lock(fd, RangeLock::kExclusive, 0, kJackpotRecordSize, clock);
  if ((win.error = lock.result())) return win;
  uint8_t bytes[kJackpotRecordSize];
  std::size_t got = 0;
  win.error = ReadAt(fd, bytes, sizeof bytes, 0, &got);
  if (win.error == 0) {
    JackpotRecord record{floor, ""};
    if (got == sizeof bytes) record = DecodeJackpot(bytes);
    const int32_t jackpot = std::max(record.Jackpot, floor);
    record.Jackpot = floor;
    record.WinnerName = std::string(winner.substr(0, kJackpotNameLength));
    EncodeJackpot(record, bytes);
    win.error = WriteAt(fd, bytes, sizeof bytes, 0);
    // A jackpot that could not be started again was not paid out.
    if (win.error == 0) win.paid = jackpot;
  }
  return win;
}

}  // namespace kavro
