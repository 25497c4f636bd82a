// The 64-byte record: group name at 0 (length byte and 14 characters),
// caller name at 15 (length byte and 36), the count at 52 (unsigned 32-bit),
// the last wrong password's time at 56 (signed 64-bit), little-endian.
#include "storage/password_failures.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "storage/account_codec.h"
#include "storage/group_record.h"
#include "storage/record_file.h"
#include "util/clock.h"
#include "util/dos_error.h"
#include "util/little_endian.h"
#include "util/unique_fd.h"

namespace kavro {
namespace {

// Keeps the counts in the file alone: each public call opens it, works on it and closes it again,
// with nothing remembered in between. Scan finds the pair's position but gives up its locks on the
// way, so whatever is then read or changed is read again under a lock on that one record. Changes
// to an existing record go through ChangeAt. Only AddPasswordFailure appends, and it takes the
// allocation lock before the new record's lock.
constexpr int64_t kRecordSize = kFailureRecordSize;
constexpr std::size_t kGroupAt = 0;
constexpr std::size_t kCallerAt = kGroupAt + 1 + kGroupNameLength;      // 15
constexpr std::size_t kCountAt = kCallerAt + 1 + kAccountNameLength;    // 52
constexpr std::size_t kLastAt = kCountAt + 4;                           // 56
// Ties the offsets to the record size: a changed name length stops the build instead of shifting
// the fields in existing files.
static_assert(kLastAt + 8 == kFailureRecordSize);
// Whole records per read while searching: 64 KiB.
constexpr int64_t kScanRecords = 65536 / kRecordSize;

int64_t Offset(int64_t index) { return index * kRecordSize; }

// Has to hold before Encode: PutText copies without a limit, and a group name of 15 characters
// would run into the caller's length byte at 15.
bool Fits(std::string_view group, std::string_view caller) {
  return group.size() <= kGroupNameLength && caller.size() <= kAccountNameLength;
}

// The length is compared first, so ANN does not match ANNA, and a damaged length byte such as 200
// cannot match a name that fits its field.
bool TextIs(const uint8_t* field, std::string_view text) {
  return field[0] == text.size() && std::memcmp(field + 1, text.data(), text.size()) == 0;
}

bool Names(const uint8_t* bytes, std::string_view group, std::string_view caller) {
  return TextIs(bytes + kGroupAt, group) && TextIs(bytes + kCallerAt, caller);
}

void PutText(uint8_t* field, std::string_view text) {
  field[0] = static_cast<uint8_t>(text.size());
  std::memcpy(field + 1, text.data(), text.size());
}

void Encode(std::string_view group, std::string_view caller, uint32_t count, int64_t last_ms,
            uint8_t* bytes) {
  // Clears the bytes behind short names too, so equal contents give equal records.
  std::memset(bytes, 0, kFailureRecordSize);
  PutText(bytes + kGroupAt, group);
  PutText(bytes + kCallerAt, caller);
  PutLe32(bytes + kCountAt, count);
  // Unsigned, so that a negative time is split and put together again unchanged. A time of
  // 4294967297 is stored as low half 1 and high half 1.
  const uint64_t last = static_cast<uint64_t>(last_ms);
  PutLe32(bytes + kLastAt, static_cast<uint32_t>(last));
  PutLe32(bytes + kLastAt + 4, static_cast<uint32_t>(last >> 32));
}

// Leaves out->error alone; callers pass a result whose error is still 0.
void Decode(const uint8_t* bytes, PasswordFailures* out) {
  out->count = GetLe32(bytes + kCountAt);
  const uint64_t last =
      uint64_t{GetLe32(bytes + kLastAt)} | uint64_t{GetLe32(bytes + kLastAt + 4)} << 32;
  out->last_ms = static_cast<int64_t>(last);
}

struct Found {
  int64_t index = -1;    // the pair's record, -1 when none
  // Also where AddPasswordFailure resumes its second search and, if that finds nothing, where it
  // appends.
  int64_t records = 0;   // whole records in the file when the search ended
};

// Looks for the pair from record `from` on, each block read under a shared
// lock. 0, or the DOS code.
int Scan(int fd, std::string_view group, std::string_view caller, int64_t from, Clock& clock,
         Found* found) {
  int64_t count = 0;
  // The count is taken once, so records appended during the search are not seen.
  if (int rc = CountRecords(fd, kRecordSize, &count)) return rc;
  // Sized for the largest read: with 1500 records the block holds 1024, and the loop reads 1024
  // and then 476. A start at or past the end gives an empty block and no reads.
  std::vector<uint8_t> block(
      static_cast<std::size_t>(std::clamp<int64_t>(count - from, 0, kScanRecords) * kRecordSize));
  for (int64_t first = from; first < count; first += kScanRecords) {
    const int64_t length = std::min(kScanRecords, count - first) * kRecordSize;
    std::size_t got = 0;
    {
      // The lock ends with this scope, before the names are compared, so writers wait only for the
      // read.
      ScopedRangeLock lock(fd, RangeLock::kShared, Offset(first), length, clock);
      if (lock.result()) return lock.result();
      if (int rc = ReadAt(fd, block.data(), static_cast<std::size_t>(length), Offset(first), &got))
        return rc;
    }
    const int64_t whole = static_cast<int64_t>(got) / kRecordSize;
    for (int64_t i = 0; i < whole; ++i) {
      if (Names(block.data() + i * kRecordSize, group, caller)) {
        found->index = first + i;
        found->records = count;
        return 0;
      }
    }
    // The file was shorter than counted. If the second of those blocks yields only 400 whole
    // records, the search ends at 1424 and reports that as the count.
    if (whole * kRecordSize < length) {
      count = first + whole;
      break;
    }
  }
  found->records = count;
  return 0;
}



// The record at index, locked exclusively and read again; `change` gets its
// count and time and says whether to write them back. *named is false when
// the record no longer carries the pair (then nothing is written).
template <class Change>
int ChangeAt(int fd, int64_t index, std::string_view group, std::string_view caller, Clock& clock,
             bool* named, PasswordFailures* now, const Change& change) {
  *named = false;
  // Held until the function returns, so no other node's change can fall between the read and the
  // write.
  ScopedRangeLock lock(fd, RangeLock::kExclusive, Offset(index), kRecordSize, clock);
  if (int rc = lock.result()) return rc;
  uint8_t bytes[kFailureRecordSize];
  std::size_t got = 0;
  if (int rc = ReadAt(fd, bytes, sizeof bytes, Offset(index), &got)) return rc;
  // Still returns 0; the caller learns only from *named that nothing was changed.
  if (got != sizeof bytes || !Names(bytes, group, caller)) return 0;
  *named = true;
  Decode(bytes, now);
  if (!change(now)) return 0;
  Encode(group, caller, now->count, now->last_ms, bytes);
  return WriteAt(fd, bytes, sizeof bytes, Offset(index));
}

// The count stays 0 here, as it does for a pair with no record, so error has to be looked at
// first.
PasswordFailures Failed(int error) {
  PasswordFailures result;
  result.error = error;
  return result;
}

}  // namespace

std::string PasswordFailuresPath(const std::string& directory) { return directory + "KAVRO.PWF"; }

int64_t LocalCalendarMs(const Clock& clock) {
  const LocalTime t = clock.Now();
  // Days from 1 January 1970 to the date (Howard Hinnant's days_from_civil).
  const int y = t.year - (t.month <= 2 ? 1 : 0);
  // Division rounds toward zero, so years before 0 are shifted first: -1 has to land in era -1,
  // not 0.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  // The year is counted from March, which puts the leap day last: 1 March gives 0 and 29 February
  // 337 + 28 = 365.
  const int doy = (153 * (t.month + (t.month > 2 ? -3 : 9)) + 2) / 5 + t.day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days. For 1 January 1970 the era is 4 and doe 135080, so 584388
  // + 135080 - 719468 = 0.
  const int64_t days = int64_t{era} * 146097 + doe - 719468;
  return days * 86400000 + MsOfDay(clock);
}

PasswordFailures ReadPasswordFailures(const std::string& path, std::string_view group,
                                      std::string_view caller, Clock& clock) {
  PasswordFailures result;
  if (!Fits(group, caller)) return result;
  UniqueFd fd;
  if (int rc = OpenRecordFile(path, RecordOpen::kRead, &fd)) {
    if (rc != kDosFileNotFound) result.error = rc;
    return result;
  }
  Found found;
  if (int rc = Scan(fd.get(), group, caller, 0, clock, &found)) return Failed(rc);
  if (found.index < 0) return result;
  uint8_t bytes[kFailureRecordSize];
  std::size_t got = 0;
  {
    // Another node may have counted since the search let go of its lock, so the count comes from
    // this second read.
    ScopedRangeLock lock(fd.get(), RangeLock::kShared, Offset(found.index), kRecordSize, clock);
    if (lock.result()) return Failed(lock.result());
    if (int rc = ReadAt(fd.get(), bytes, sizeof bytes, Offset(found.index), &got)) return Failed(rc);
  }
  if (got == sizeof bytes && Names(bytes, group, caller)) Decode(bytes, &result);
  return result;
}

PasswordFailures AddPasswordFailure(const std::string& path, std::string_view group,
                                    std::string_view caller, int64_t now_ms, Clock& clock) {
  if (!Fits(group, caller)) return Failed(kDosAccessDenied);
  // Created empty when missing, never truncating one another node has
  // just made.
  UniqueFd fd;
  if (int rc = OpenRecordFile(path, RecordOpen::kUpdateOrCreate, &fd)) return Failed(rc);
  auto one_more = [now_ms](PasswordFailures* now) {
    // Stops at the largest value; wrapping round would turn a long run of failures into 0.
    if (now->count < std::numeric_limits<uint32_t>::max()) ++now->count;
    now->last_ms = now_ms;
    return true;
  };
  PasswordFailures result;
  bool named = false;
  Found found;
  // A pair already on file needs only its own record's lock, so the allocation lock is left for
  // new pairs.
  if (int rc = Scan(fd.get(), group, caller, 0, clock, &found)) return Failed(rc);
  if (found.index >= 0) {
    if (int rc = ChangeAt(fd.get(), found.index, group, caller, clock, &named, &result, one_more))
      return Failed(rc);
    if (named) return result;
  }
  // A new pair: looked for again, and appended, under the allocation lock.
  ScopedRangeLock allocation(fd.get(), RangeLock::kExclusive, kAllocationLockOffset, 1, clock);
  if (allocation.result()) return Failed(allocation.result());
  Found again;
  // Starts where the first search ended. If that saw 7 records and another node has since appended
  // this pair, it is found at index 7 and counted there.
  if (int rc = Scan(fd.get(), group, caller, found.records, clock, &again)) return Failed(rc);
  if (again.index >= 0) {
    if (int rc = ChangeAt(fd.get(), again.index, group, caller, clock, &named, &result, one_more))
      return Failed(rc);
    if (named) return result;
    return Failed(kDosAccessDenied);  // records never change their pair
  }
  // Searching nodes do not take the allocation lock, so the new record needs its own. The offset
  // counts whole records only: in a file of 104 bytes the append goes to 64, over the partial
  // record.
  ScopedRangeLock lock(fd.get(), RangeLock::kExclusive, Offset(again.records), kRecordSize, clock);
  if (lock.result()) return Failed(lock.result());
  uint8_t bytes[kFailureRecordSize];
  Encode(group, caller, 1, now_ms, bytes);
  if (int rc = WriteAt(fd.get(), bytes, sizeof bytes, Offset(again.records))) return Failed(rc);
  result.count = 1;
  result.last_ms = now_ms;
  return result;
}

int ClearPasswordFailures(const std::string& path, std::string_view group, std::string_view caller,
                          Clock& clock) {
  if (!Fits(group, caller)) return 0;  // no record can hold the pair
  UniqueFd fd;
  if (int rc = OpenRecordFile(path, RecordOpen::kUpdate, &fd)) return rc == kDosFileNotFound ? 0 : rc;
  Found found;
  if (int rc = Scan(fd.get(), group, caller, 0, clock, &found)) return rc;
  if (found.index < 0) return 0;
  bool named = false;
  PasswordFailures now;
  return ChangeAt(fd.get(), found.index, group, caller, clock, &named, &now,
                  [](PasswordFailures* failures) {
                    if (failures->count == 0) return false;
                    // last_ms stays as it was, so the record still tells when the last wrong
                    // password was typed.
                    failures->count = 0;
                    return true;
                  });
}

}  // namespace kavro
