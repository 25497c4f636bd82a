// KAVRO.LTO's one record: locked and read through the descriptor that
// writes it, in place and never truncated, so that a node creating the
// file while another already uses it cannot empty it.
#include "storage/jackpot_file.h"

#include "storage/held_record.h"
#include "storage/jackpot_codec.h"

namespace kavro {

int HoldJackpot(const std::string& path, RecordSearch search, Clock& clock, HeldRecord* held) {
  held->path = path;
  const bool existing = search == RecordSearch::kAtIndex;
  if (int rc =
          OpenRecordFile(path, existing ? RecordOpen::kUpdate : RecordOpen::kUpdateOrCreate, &held->fd))
    return rc;
  if (int rc = HoldRecordAt(RecordFile::kJackpot, 0, clock, held)) return rc;
  if (existing && held->bytes.size() < kJackpotRecordSize) held->Release();
  return 0;
}

int ReadJackpot(const RecordFiles& files, const JackpotRecord& if_short, JackpotRecord* out) {
  *out = if_short;
  UniqueFd fd;
  if (int rc = OpenRecordFile(files.jackpot, RecordOpen::kRead, &fd)) return rc;
  ScopedRangeLock lock(fd.get(), RangeLock::kShared, 0, kJackpotRecordSize, *files.clock);
  if (int rc = lock.result()) return rc;
  uint8_t bytes[kJackpotRecordSize];
  std::size_t got = 0;
  if (int rc = ReadAt(fd.get(), bytes, sizeof bytes, 0, &got)) return rc;
  if (got == sizeof bytes) *out = DecodeJackpot(bytes);
  return 0;
}

}  // namespace kavro
