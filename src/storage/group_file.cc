// KAVRO.GRP on the record layer: searches in blocks of whole records under
// shared locks, appends under the allocation lock, updates under the
// record's exclusive lock.
#include "storage/group_file.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "storage/group_codec.h"
#include "storage/held_record.h"
#include "storage/record_file.h"
#include "util/dos_error.h"

namespace kavro {
namespace {

// Finds, creates, updates and reads group records by name, treating a remembered index as a hint
// that is checked against the name. Scan is the shared search: FindGroup starts with it,
// CreateGroup repeats it under the allocation lock, and HoldGroup and ReadGroup fall back on it
// when the index misses. Updates go through Transact, which gets the caller's change as a
// function. Results carry DOS codes, with 0 for success, and a name that is not there is no error.
constexpr int64_t kRecordSize = kGroupRecordSize;
// Whole records per read while searching: 64 KiB.
constexpr int64_t kScanRecords = 65536 / kRecordSize;
int64_t Offset(int64_t index) { return index * kRecordSize; }

// Looks for the name from record `from` on. 0, or the DOS code.
int Scan(int fd, std::string_view name, int64_t from, Clock& clock, GroupFound* found) {
  int64_t count = 0;
  if (int rc = CountRecords(fd, kRecordSize, &count)) return rc;
  // At most 65536 / 128 = 512 records. The clamp makes the buffer empty when `from` lies past the
  // end, and the loop then does not run.
  std::vector<uint8_t> block(
      static_cast<std::size_t>(std::clamp<int64_t>(count - from, 0, kScanRecords) * kRecordSize));
  for (int64_t first = from; first < count; first += kScanRecords) {
    int64_t length = std::min(kScanRecords, count - first) * kRecordSize;
    std::size_t got = 0;
    {
      // Locked block by block and released before the names are compared, so a writer waits for
      // one read at most. The search is therefore no snapshot of the whole file.
      ScopedRangeLock lock(fd, RangeLock::kShared, Offset(first), length, clock);
      if (lock.result()) return lock.result();
      if (int rc = ReadAt(fd, block.data(), static_cast<std::size_t>(length), Offset(first), &got)) {
        return rc;
      }
    }
    int64_t whole = static_cast<int64_t>(got) / kRecordSize;
    for (int64_t i = 0; i < whole; ++i) {
      const uint8_t* bytes = block.data() + i * kRecordSize;
      if (found->first_free < 0 && IsFreeGroup(bytes)) found->first_free = first + i;
      if (GroupNameIs(bytes, name)) {
        found->index = static_cast<int32_t>(first + i);
        found->record = DecodeGroup(bytes);
        found->records = count;
        return 0;
      }
    }
    // The file ended earlier than the count said. The count is lowered to the whole records really
    // read, since callers take it as the next free place.
    if (whole * kRecordSize < length) {
      count = first + whole;
      break;
    }
  }
  found->records = count;
  return 0;
}

}  // namespace

// Returns 0 also when no record matches; the caller has to ask held->found(). With an empty key
// name, whatever record stands at the index is accepted.
int HoldGroup(const std::string& path, const RecordKey& key, RecordSearch search, Clock& clock,
              HeldRecord* held) {
  held->path = path;
  held->index = -1;
  if (int rc = OpenRecordFile(path, RecordOpen::kUpdate, &held->fd)) return rc;
  // Taken at `index` while it still carries the name; any other record is
  // let go again at once.
  auto take = [&](int64_t index) -> int {
    if (int rc = HoldRecordAt(RecordFile::kGroups, index, clock, held)) return rc;
    // Checked after the lock is taken, because the index may come from an earlier look at the file
    // and the record may have changed hands since.
    if (held->bytes.size() == kGroupRecordSize &&
        (key.name.empty() || GroupNameIs(held->bytes.data(), key.name)))
      return 0;
    held->Release();
    return 0;
  };
  if (key.index >= 0) {
    if (int rc = take(key.index)) return rc;
    if (held->found()) return 0;
  }
  if (search == RecordSearch::kAtIndex) return 0;
  GroupFound found;
  if (int rc = Scan(held->fd.get(), key.name, 0, clock, &found)) return rc;
  // Scan has let go of its locks by now, so take checks the name once more; a record changed in
  // between ends as not found.
  return found.index < 0 ? 0 : take(found.index);
}

GroupFound FindGroup(const std::string& path, std::string_view name, Clock& clock) {
  GroupFound found;
  UniqueFd fd;
  found.error = OpenRecordFile(path, RecordOpen::kRead, &fd);
  if (found.error == kDosFileNotFound) {
    UniqueFd created;
    // Opened in a mode that creates but, if another node was faster, keeps that node's file. A
    // missing directory has a different code and goes back to the caller.
    found.error = OpenRecordFile(path, RecordOpen::kUpdateOrCreate, &created);
    if (found.error == 0) found.error = OpenRecordFile(path, RecordOpen::kRead, &fd);
  }
  if (found.error != 0) return found;
  found.error = Scan(fd.get(), name, 0, clock, &found);
  return found;
}

GroupCreated CreateGroup(const std::string& path, const GroupRecord& record, int64_t known,
                         Clock& clock) {
  GroupCreated result;
  UniqueFd owned;
  if ((result.error = OpenRecordFile(path, RecordOpen::kUpdate, &owned))) return result;
  const int fd = owned.get();
  // Declared after the descriptor, so it is destroyed first and unlocks while the file is still
  // open. It stays held through both the search and the write.
  ScopedRangeLock allocation(fd, RangeLock::kExclusive, kAllocationLockOffset, 1, clock);
  if (allocation.result()) {
    result.error = allocation.result();
    return result;
  }
  // Looked for again from the first record: a removed group's record may
  // have been taken for this name by another node since `known` was read.
  (void)known;
  GroupFound again;
  result.error = Scan(fd, record.Name, 0, clock, &again);
  if (result.error == 0 && again.index >= 0) {
    result.index = again.index;
    result.record = again.record;
  } else if (result.error == 0) {
    // A removed group's record is taken before the file grows; only new
    // groups take one, each under the allocation lock held here.
    const int64_t slot = again.first_free >= 0 ? again.first_free : again.records;
    int64_t offset = Offset(slot);
    // Searches do not take the allocation lock, so the record's own lock is what keeps them from
    // reading it half written.
    ScopedRangeLock lock(fd, RangeLock::kExclusive, offset, kRecordSize, clock);
    result.error = lock.result();
    if (result.error == 0) {
      uint8_t bytes[kGroupRecordSize];
      EncodeGroup(record, bytes);
      result.error = WriteAt(fd, bytes, sizeof bytes, offset);
      if (result.error == 0) {
        result.created = true;
        result.index = static_cast<int32_t>(slot);
        // Decoded from the bytes written, so the caller sees a name cut to its field as the file
        // has it.
        result.record = DecodeGroup(bytes);
      }
    }
  }
  return result;
}

GroupUpdated UpdateGroup(const std::string& path, int32_t index, std::string_view name,
                         Clock& clock, const GroupChange& change) {
  // One record, nothing with the BBS: a write recovery never needs told.
  NullJournal unjournaled;
  const TransactionResult r = Transact(
      RecordFiles{.groups = path, .clock = &clock}, unjournaled,
      {.group = RecordKey{index, std::string(name)}},
      [&](TransactionContents& now) { return change(now.group); });
  GroupUpdated result;
  result.error = r.dos_code;
  // A change that returned false still met the named record, so it counts as found without being
  // written.
  result.found = r.reached || r.status == TransactionStatus::kRefused;
  result.written = r.status == TransactionStatus::kDone;
  result.index = result.found ? r.group_index : -1;
  result.record = r.contents.group;
  return result;
}

GroupUpdated ReadGroup(const std::string& path, int32_t index, std::string_view name,
                       Clock& clock) {
  GroupUpdated result;
  UniqueFd owned;
  if ((result.error = OpenRecordFile(path, RecordOpen::kRead, &owned))) return result;
  const int fd = owned.get();
  auto read_at = [&](int32_t at, bool* named) -> int {
    *named = false;
    if (at < 0) return 0;
    uint8_t bytes[kGroupRecordSize];
    std::size_t got = 0;
    int rc = 0;
    {
      ScopedRangeLock lock(fd, RangeLock::kShared, Offset(at), kRecordSize, clock);
      if (lock.result()) return lock.result();
      rc = ReadAt(fd, bytes, sizeof bytes, Offset(at), &got);
    }
    if (rc == 0 && got == sizeof bytes && GroupNameIs(bytes, name)) {
      result.record = DecodeGroup(bytes);
      *named = true;
    }
    return rc;
  };
  bool named = false;
  result.error = read_at(index, &named);
  // A lock or read error at the index ends the call. The search follows only when the read worked
  // but the record is short or has another name.
  if (result.error == 0 && !named) {
    GroupFound found;
    result.error = Scan(fd, name, 0, clock, &found);
    if (result.error == 0 && found.index >= 0) {
      index = found.index;
      result.record = found.record;
      named = true;
    }
  }
  result.found = result.error == 0 && named;
  result.index = result.found ? index : -1;
  return result;
}

}  // namespace kavro
