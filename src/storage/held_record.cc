// The common part of holding a record: its bytes locked and read.
#include "storage/held_record.h"

#include <algorithm>

namespace kavro {

int HoldRecordAt(RecordFile file, int64_t index, Clock& clock, HeldRecord* held) {
  const std::size_t size = LayoutOf(file).size;
  const int64_t offset = index * static_cast<int64_t>(size);
  held->file = file;
  held->index = -1;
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
  held->bytes.resize(got);
  held->index = index;
  return 0;
}

}  // namespace kavro
