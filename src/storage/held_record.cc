// The common part of holding a record: its bytes locked and read, then its
// mark's slot locked and read.
#include "storage/held_record.h"

#include <algorithm>
#include <cstring>

#include "util/dos_error.h"
#include "util/fault_point.h"

namespace kavro {
namespace {

// Pairs each record with a mark slot at the same index in a separate marks file, and keeps both
// locked in one HeldRecord. HoldRecordAt must succeed first: the two writers take their
// descriptors and offset from what it left there. Record bytes are locked before the mark slot,
// and Release lets them go in the reverse order.
int64_t SlotOffset(int64_t index) { return index * static_cast<int64_t>(kMarkSize); }

// The slot of the held record in its marks file, locked: 0, or the DOS
// code of the lock.
int LockSlot(HeldRecord* held, Clock& clock) {
  held->mark_lock = std::make_unique<ScopedRangeLock>(
      held->marks.get(), RangeLock::kExclusive, SlotOffset(held->index), kMarkSize, clock);
  if (int rc = held->mark_lock->result()) {
    held->mark_lock.reset();
    return rc;
  }
  return 0;
}

// The record's mark: a marks file that is not there yet holds none.
int HoldMark(HeldRecord* held, Clock& clock) {
  held->mark = {};
  const int rc = OpenRecordFile(MarkPath(held->file, held->path), RecordOpen::kUpdate, &held->marks);
  // Success with marks closed and no slot lock; WriteMarkOf opens the file and locks the slot if a
  // mark is set later.
  if (rc == kDosFileNotFound) return 0;
  if (rc != 0) return rc;
  if (int locked = LockSlot(held, clock)) return locked;
  uint8_t slot[kMarkSize];
  std::size_t got = 0;
  if (int read = ReadAt(held->marks.get(), slot, sizeof slot, SlotOffset(held->index), &got))
    return read;
  // A slot beyond the end of the file reads short and leaves the mark clear, as does one that does
  // not decode.
  if (got == sizeof slot && !DecodeMark(slot, &held->mark)) held->mark = {};
  return 0;
}

}  // namespace

// Leaves fd open, so another index of the same file can be held next.
void HeldRecord::Release() {
  mark_lock.reset();
  marks.Reset();
  lock.reset();
  index = -1;
  mark = {};
}

int HoldRecordAt(RecordFile file, int64_t index, Clock& clock, HeldRecord* held) {
  const std::size_t size = LayoutOf(file).size;
  const int64_t offset = index * static_cast<int64_t>(size);
  held->file = file;
  // Otherwise the previous record's lock would still be held while the new one is taken.
  held->Release();
  held->bytes.clear();
  held->lock = std::make_unique<ScopedRangeLock>(held->fd.get(), RangeLock::kExclusive, offset,
                                                 static_cast<int64_t>(size), clock);
  if (int rc = held->lock->result()) {
    held->lock.reset();
    return rc;
  }
  held->bytes.resize(size);
  std::size_t got = 0;
  if (int rc = ReadAt(held->fd.get(), held->bytes.data(), size, offset, &got)) {
    held->lock.reset();
    return rc;
  }
  // A record at or past the end of the file still succeeds, with fewer bytes or none; callers tell
  // by the size.
  held->bytes.resize(got);
  held->index = index;
  if (int rc = HoldMark(held, clock)) {
    held->Release();
    return rc;
  }
  return 0;
}

// Needs a held index: -1 would give a negative offset.
int WriteRecordOf(HeldRecord& record, const std::vector<uint8_t>& bytes) {
  if (int err = FaultPoint("record.write")) return DosErrorFromErrno(err, IoOp::kWrite, record.path);
  return WriteAt(record.fd.get(), bytes.data(), bytes.size(),
                 record.index * static_cast<int64_t>(LayoutOf(record.file).size));
}

int WriteMarkOf(HeldRecord& held, const Mark& mark, Clock& clock) {
  if (int err = FaultPoint(mark.instance != 0 ? "mark.set" : "mark.clear"))
    return DosErrorFromErrno(err, IoOp::kWrite, MarkPath(held.file, held.path));
  if (!held.marks.ok()) {
    if (mark.instance == 0) return 0;  // no file, no mark to clear
    if (int rc = OpenRecordFile(MarkPath(held.file, held.path), RecordOpen::kUpdateOrCreate,
                                &held.marks))
      return rc;
    // The hold found no marks file, so this slot is not locked yet.
    if (int rc = LockSlot(&held, clock)) return rc;
  }
  uint8_t slot[kMarkSize];
  EncodeMark(mark, slot);
  if (int rc = WriteAt(held.marks.get(), slot, sizeof slot, SlotOffset(held.index))) return rc;
  held.mark = mark;
  return 0;
}

}  // namespace kavro
