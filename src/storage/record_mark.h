// Owner marks: which transaction of which journal is writing a record.
// Beside each record file a marks file (KVRMARK.USR for KAVRO.USR, .GRP,
// .LTO) keeps one 32-byte slot per record, read and written only under the
// record's exclusive lock (and the slot's own range lock after it, so that
// a file system that machines share shows it to every node). A journaled
// transaction sets the mark of each record just before that record's
// write and clears it after its D line; marks are never flushed. A mark
// seen by anyone else is one its owner left: a dead visit's, one past a
// failed write, or a stale one (storage/transaction's hot-journal rule).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "storage/record_layout.h"

namespace kavro {

constexpr std::size_t kMarkSize = 32;

struct Mark {
  uint64_t instance = 0;  // the journal's; 0: the slot is clear
  uint64_t transaction = 0;
  uint32_t node = 0;
  bool operator==(const Mark&) const = default;
};

// Slot: instance 0, transaction 8, node 16, zeros 20-27, checksum 28 (FNV-1a
// of bytes 0-27). A clear slot is all zeros.
void EncodeMark(const Mark& mark, uint8_t* slot);
// False for a clear slot and for one whose checksum fails (damaged: it
// names nobody).
[[nodiscard]] bool DecodeMark(const uint8_t* slot, Mark* mark);

// "KVRMARK.<ext>" beside the record file at record_path.
[[nodiscard]] std::string MarkPath(RecordFile file, const std::string& record_path);

// Takes the room of record index's slot now (the file made when missing),
// so that a disk that fills later still takes that record's marks: the
// caller's own record, reserved when the visit finds it. Best effort:
// where the room cannot be had, the record's next journaled write fails
// before it changes anything.
void ReserveMark(RecordFile file, const std::string& record_path, int64_t index);

}  // namespace kavro
