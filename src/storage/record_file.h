// Whole records of a file that every node reads and writes at once. A record
// is read under a shared open-file-description lock on its byte range and
// written under an exclusive one, with one pread/pwrite through the
// descriptor that holds the lock, so no node ever sees half of another's
// write. A lock is tried at once; one another node holds is waited for
// until it lets go (storage/lock_wait), up to a bound of a few seconds.
// Locks are never held across a wait for the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "util/clock.h"
#include "util/unique_fd.h"

namespace kavro {

// A node appending a record locks this one byte, far beyond any data a
// record file of the door holds (65,535 records of 128 bytes end below
// 8 MiB), so that appenders queue without keeping readers off the records.
constexpr int64_t kAllocationLockOffset = 0x7FFFFFFF;

// How a record file is opened: for reading alone, or for reading and
// writing, and then created when missing where asked (never truncated: a
// node may have written its first record a moment ago).
enum class RecordOpen { kRead, kUpdate, kUpdateOrCreate };

// The one way the door opens a record file (KAVRO.USR, KAVRO.GRP,
// KAVRO.LTO, KAVRO.PWF and the door's own files beside them): the name
// found without regard to case, only a regular file and never through a
// symbolic link (util/safe_open), and no sharing lock, since nodes share
// the records under range locks. 0 with *out holding the descriptor, or
// the DOS code (2 file not found, 3 path not found, 5 access denied, ...).
[[nodiscard]] int OpenRecordFile(const std::string& path, RecordOpen how, UniqueFd* out);

// The one try at a byte-range lock every lock of the door is built on (an
// open-file-description lock), never waiting: 0, or the DOS code (33 while
// another node holds a conflicting lock on the range).
enum class RangeLock { kShared, kExclusive };
[[nodiscard]] int TryLockRegion(int handle, RangeLock kind, int64_t offset, int64_t length);
// 0, or the DOS code of a failed unlock.
[[nodiscard]] int UnlockRegion(int handle, int64_t offset, int64_t length);

// The pause between tries where a blocked lock may not wake the wait (a
// network mount), and the bound of a record's wait.
constexpr int kLockPauseMs = 5;
constexpr int kLockWaitMs = 3000;

// A byte-range lock held for the guard's life: tried at once, waited for
// up to kLockWaitMs (storage/lock_wait), released at the guard's end.
class ScopedRangeLock {
 public:
  ScopedRangeLock(int fd, RangeLock kind, int64_t offset, int64_t length, Clock& clock);
  ~ScopedRangeLock();
  ScopedRangeLock(const ScopedRangeLock&) = delete;
  ScopedRangeLock& operator=(const ScopedRangeLock&) = delete;

  // 0 while the range is held, or the DOS code: 33 when another node kept
  // the range past the bound.
  int result() const { return result_; }

 private:
  int fd_;
  int64_t offset_;
  int64_t length_;
  int result_;
};

// One pread of length bytes; fewer only at the end of the file (got tells
// how many). 0, or the DOS code of the failed read.
[[nodiscard]] int ReadAt(int fd, void* bytes, std::size_t length, int64_t offset, std::size_t* got);
// One pwrite of all length bytes; 0, or the DOS code (a full disk included).
[[nodiscard]] int WriteAt(int fd, const void* bytes, std::size_t length, int64_t offset);
// The whole records in the file: a partial record at the end (a crash or
// full disk in mid-append) is not one. 0, or the DOS code.
[[nodiscard]] int CountRecords(int fd, std::size_t record_size, int64_t* count);

}  // namespace kavro
