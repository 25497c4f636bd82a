// Mark slots on disk, and the room for the caller's.
#include "storage/record_mark.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>

#include "storage/record_file.h"
#include "util/dos_path.h"
#include "util/little_endian.h"
#include "util/unique_fd.h"
#include "util/write_log.h"

namespace kavro {
namespace {

// Turns marks into 32-byte slots and back, and sets aside disk room for them in a file beside the
// record file. Slot i starts at byte 32 * i. Encoding and decoding share one checksum, so a change
// to the bytes it covers makes existing slots unreadable.
constexpr std::size_t kChecksumAt = 28;

uint32_t SlotChecksum(const uint8_t* slot) {
  uint32_t hash = 2166136261u;  // FNV-1a over everything but the checksum
  for (std::size_t i = 0; i < kChecksumAt; ++i) {
    hash ^= slot[i];
    hash *= 16777619u;
  }
  return hash;
}

void Put64(uint8_t* at, uint64_t value) {
  PutLe32(at, static_cast<uint32_t>(value));
  PutLe32(at + 4, static_cast<uint32_t>(value >> 32));
}

// The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
uint64_t Get64(const uint8_t* at) { return GetLe32(at) | uint64_t{GetLe32(at + 4)} << 32; }

}  // namespace

void EncodeMark(const Mark& mark, uint8_t* slot) {
  std::memset(slot, 0, kMarkSize);
  if (mark.instance == 0) return;  // clear
  Put64(slot, mark.instance);
  Put64(slot + 8, mark.transaction);
  PutLe32(slot + 16, mark.node);
  // Written last, because the checksum covers the fields and the zeroed gap before it.
  PutLe32(slot + kChecksumAt, SlotChecksum(slot));
}

bool DecodeMark(const uint8_t* slot, Mark* mark) {
  if (std::all_of(slot, slot + kMarkSize, [](uint8_t b) { return b == 0; })) return false;
  if (GetLe32(slot + kChecksumAt) != SlotChecksum(slot)) return false;
  mark->instance = Get64(slot);
  mark->transaction = Get64(slot + 8);
  mark->node = GetLe32(slot + 16);
  // A slot with a valid checksum but instance 0 is refused too, though *mark has been overwritten
  // by then.
  return mark->instance != 0;
}

std::string MarkPath(RecordFile file, const std::string& record_path) {
  return DirectoryOf(record_path) + "KVRMARK." + LayoutOf(file).extension;
}

// For index 3 the room is bytes 96 to 127.
void ReserveMark(RecordFile file, const std::string& record_path, int64_t index) {
  if (index < 0) return;
  UniqueFd marks;
  if (OpenRecordFile(MarkPath(file, record_path), RecordOpen::kUpdateOrCreate, &marks) != 0) return;
  // Allocates only what is not there yet; the bytes already there stay.
  NoteResize(marks.get(), (index + 1) * static_cast<int64_t>(kMarkSize));
  (void)!fallocate(marks.get(), 0, index * static_cast<off_t>(kMarkSize), kMarkSize);
}

}  // namespace kavro
