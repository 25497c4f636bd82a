// KAVRO.GRP on the record layer: searches in blocks of whole records under
// shared locks, appends under the allocation lock, updates under the
// record's exclusive lock.
#include "storage/group_file.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "storage/group_codec.h"
#include "storage/record_file.h"
#include "storage/record_pin.h"
#include "storage/shared_file.h"
#include "util/dos_error.h"

namespace kavro {
namespace {

// Finds, appends, changes and reads group records, with a descriptor opened for each operation and
// closed when it ends. An index from a caller is just a hint: the name in the record decides, and
// when it does not match, Scan looks through the file from the start. LockGroupRecord joins the
// two and leaves the record locked for the change that follows. Internal helpers return 0 or a DOS
// code, and not finding a name is not an error.
constexpr int64_t kRecordSize = kGroupRecordSize;
// Whole records per read while searching: 64 KiB.
constexpr int64_t kScanRecords = 65536 / kRecordSize;
// Read/write deny-none: an update reads and writes through the descriptor
// that holds the record's lock.
constexpr uint8_t kReadWriteDenyNone = 0x42;

int64_t Offset(int64_t index) { return index * kRecordSize; }

// Closes the descriptor however the operation ends.
struct Descriptor {
  // Declare the guard before any lock on the same descriptor. Locals go in reverse order, so the
  // lock is then released while the descriptor is still open. A copy of the guard would close it
  // twice.
  int fd;
  ~Descriptor() { DosClose(fd); }
};

int OpenForReading(const std::string& path) {
  // The share mode outlasts this call, so it is put back afterwards, whether or not the open
  // succeeded, and does not carry over to later opens.
  SetShareMode(ReadDenyNone);
  int fd = DosOpen(path, CurrentOpenMode());
  SetShareMode(ReadWriteCompat);
  return fd;
}

// Looks for the name from record `from` on. 0, or the DOS code.
int Scan(int fd, std::string_view name, int64_t from, Clock& clock, GroupFound* found) {
  int64_t count = 0;
  if (int rc = CountRecords(fd, kRecordSize, &count)) return rc;
  // Room for one block at most, and for nothing when from lies beyond the last record, as when the
  // file has become shorter since the caller counted.
  std::vector<uint8_t> block(
      static_cast<std::size_t>(std::clamp<int64_t>(count - from, 0, kScanRecords) * kRecordSize));
  for (int64_t first = from; first < count; first += kScanRecords) {
    // The last block covers what is left: 1,000 records are read as 512 and then 488.
    int64_t length = std::min(kScanRecords, count - first) * kRecordSize;
    std::size_t got = 0;
    {
      // The lock covers this block alone and ends before the names are compared. A record found
      // here may have changed since, so whoever wants to write must lock it and check its name
      // again.
      ScopedRangeLock lock(fd, RangeLock::kShared, Offset(first), length, clock);
      if (lock.result()) return lock.result();
      if (int rc = ReadAt(fd, block.data(), static_cast<std::size_t>(length), Offset(first), &got)) {
        return rc;
      }
    }
    // The division drops a record that was read only in part.
    int64_t whole = static_cast<int64_t>(got) / kRecordSize;
    for (int64_t i = 0; i < whole; ++i) {
      const uint8_t* bytes = block.data() + i * kRecordSize;
      if (GroupNameIs(bytes, name)) {
        found->index = static_cast<int32_t>(first + i);
        found->record = DecodeGroup(bytes);
        found->records = count;
        return 0;
      }
    }
    // The file ended earlier than counted. The count is lowered to the whole records seen, because
    // CreateGroup takes it as the place for the next record. Ten records in the second block give
    // 512 + 10 = 522.
    if (whole * kRecordSize < length) {
      count = first + whole;
      break;
    }
  }
  found->records = count;
  return 0;
}

// Locks record index exclusively and reads it. *held keeps the lock when
// the record carries name; otherwise the lock is released again.
int LockIfNamed(int fd, int32_t index, std::string_view name, Clock& clock, GroupRecord* record,
                std::unique_ptr<ScopedRangeLock>* held) {
  // Lets go of any lock from an earlier try. Callers must look at *held, since 0 is also returned
  // for a negative index, a short read or another name.
  held->reset();
  if (index < 0) return 0;
  // Held through a pointer so that the lock can pass to the caller. On every other way out it is
  // destroyed here, which releases the record.
  auto lock = std::make_unique<ScopedRangeLock>(fd, RangeLock::kExclusive, Offset(index),
                                                kRecordSize, clock);
  if (lock->result()) return lock->result();
  uint8_t bytes[kGroupRecordSize];
  std::size_t got = 0;
  int rc = ReadAt(fd, bytes, sizeof bytes, Offset(index), &got);
  // A short read means that no whole record stands at this index, so it counts as not found rather
  // than as an error.
  if (rc == 0 && got == sizeof bytes && GroupNameIs(bytes, name)) {
    *record = DecodeGroup(bytes);
    *held = std::move(lock);
  }
  return rc;
}

}  // namespace

int OpenGroupForUpdate(const std::string& path) { return DosOpen(path, kReadWriteDenyNone); }

int LockGroupRecord(int fd, std::string_view name, Clock& clock, int32_t* index,
                    GroupRecord* record, std::unique_ptr<ScopedRangeLock>* held) {
  // The hinted index is tried first, which spares the search in the usual case that the record has
  // not moved.
  if (int rc = LockIfNamed(fd, *index, name, clock, record, held)) return rc;
  if (*held) return 0;
  GroupFound found;
  if (int rc = Scan(fd, name, 0, clock, &found)) return rc;
  *index = -1;
  if (found.index < 0) return 0;
  // Between the search and this lock another node may have changed the record, so the name is
  // checked once more. If it is gone, the result is 0 with *index at -1 and no lock held.
  if (int rc = LockIfNamed(fd, found.index, name, clock, record, held)) return rc;
  if (*held) *index = found.index;
  return 0;
}

GroupFound FindGroup(const std::string& path, std::string_view name, Clock& clock) {
  GroupFound found;
  int fd = OpenForReading(path);
  // Only a missing file is created; any other failure, a missing directory for one, is reported as
  // it stands.
  if (fd < 0 && LastDosError() == kDosFileNotFound) {
    SetShareMode(WriteDenyNone);
    int created = DosCreateIfMissing(path);
    SetShareMode(ReadWriteCompat);
    if (created < 0) {
      found.error = LastDosError();
      return found;
    }
    // The new file is closed and opened again for reading, so the search runs on the same kind of
    // descriptor either way.
    DosClose(created);
    fd = OpenForReading(path);
  }
  if (fd < 0) {
    found.error = LastDosError();
    return found;
  }
  Descriptor guard{fd};
  found.error = Scan(fd, name, 0, clock, &found);
  return found;
}

GroupCreated CreateGroup(const std::string& path, const GroupRecord& record, int64_t known,
                         Clock& clock) {
  GroupCreated result;
  // Does not create a missing file; FindGroup, which also supplies known, does that.
  int fd = OpenGroupForUpdate(path);
  if (fd < 0) {
    result.error = LastDosError();
    return result;
  }
  Descriptor guard{fd};
  // Held until the function returns, so the second search and the write are one step as against
  // other nodes' appends. Without it two nodes could pick the same slot.
  ScopedRangeLock allocation(fd, RangeLock::kExclusive, kAllocationLockOffset, 1, clock);
  if (allocation.result()) {
    result.error = allocation.result();
    return result;
  }
  GroupFound again;
  // Records before known were searched by the caller already. With known 1 and a second record
  // appended meanwhile, the search starts at index 1 and finds it.
  result.error = Scan(fd, record.Name, std::max<int64_t>(known, 0), clock, &again);
  if (result.error == 0 && again.index >= 0) {
    result.index = again.index;
    result.record = again.record;
  } else if (result.error == 0) {
    // The first byte after the last whole record. With two records and 50 stray bytes this is 256,
    // and the write covers the stray bytes.
    int64_t offset = Offset(again.records);
    ScopedRangeLock lock(fd, RangeLock::kExclusive, offset, kRecordSize, clock);
    result.error = lock.result();
    if (result.error == 0) {
      uint8_t bytes[kGroupRecordSize];
      EncodeGroup(record, bytes);
      // No record there yet: a slot left from a file that was cut short is
      // answered against nothing held.
      result.error = WriteRecord({RecordFile::kGroups, path, fd, again.records}, nullptr, 0, bytes);
      if (result.error == 0) {
        result.created = true;
        result.index = static_cast<int32_t>(again.records);
        // Decoded from the bytes written, so the caller sees texts as they were cut to their
        // fields.
        result.record = DecodeGroup(bytes);
      }
    }
  }
  return result;
}

GroupUpdated UpdateGroup(const std::string& path, int32_t index, std::string_view name,
                         Clock& clock, const GroupChange& change) {
  GroupUpdated result;
  int fd = OpenGroupForUpdate(path);
  if (fd < 0) {
    result.error = LastDosError();
    return result;
  }
  Descriptor guard{fd};
  result.index = index;
  std::unique_ptr<ScopedRangeLock> held;
  result.error = LockGroupRecord(fd, name, clock, &result.index, &result.record, &held);
  // An index of -1 without an error means that the name is not in the file; found stays false and
  // change is not called.
  if (result.error != 0 || result.index < 0) return result;
  result.found = true;
  // The change works on a copy, so when it declines or the write fails, result.record still shows
  // what was read from the file.
  GroupRecord changed = result.record;
  if (change(changed)) {
    // The record as read, in bytes, goes to WriteRecord along with the new one. The record's lock
    // is still held from LockGroupRecord, so both belong to one read-modify-write.
    uint8_t held[kGroupRecordSize];
    EncodeGroup(result.record, held);
    uint8_t bytes[kGroupRecordSize];
    EncodeGroup(changed, bytes);
    result.error =
        WriteRecord({RecordFile::kGroups, path, fd, result.index}, held, sizeof held, bytes);
    if (result.error == 0) {
      result.written = true;
      result.record = DecodeGroup(bytes);
    }
  }
  return result;
}

GroupUpdated ReadGroup(const std::string& path, int32_t index, std::string_view name,
                       Clock& clock) {
  GroupUpdated result;
  int fd = OpenForReading(path);
  if (fd < 0) {
    result.error = LastDosError();
    return result;
  }
  Descriptor guard{fd};
  // Reads one record under a shared lock. Zero with *named false means that the index is negative,
  // past the end or holds another group, which sends the caller on to the search.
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
  // A failed lock or read ends the call here; searching is for a record that was read but is not
  // the one wanted.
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
