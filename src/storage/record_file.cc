// Locked whole-record I/O over pread/pwrite and F_OFD_SETLK.
#include "storage/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "util/clock.h"
#include "util/dos_error.h"

namespace kavro {
namespace {

bool SetLock(int fd, short type, int64_t offset, int64_t length, int* err) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
  *err = errno == EACCES ? EAGAIN : errno;
  return false;
}

}  // namespace

int LockRange(int fd, RangeLock kind, int64_t offset, int64_t length, Clock& clock) {
  short type = kind == RangeLock::kShared ? F_RDLCK : F_WRLCK;
  int err = 0;
  for (int waited = 0;; waited += kLockPauseMs) {
    if (SetLock(fd, type, offset, length, &err)) return 0;
    if (err != EAGAIN && err != EINTR) break;
    if (waited >= kLockWaitMs) break;
    clock.SleepMs(kLockPauseMs);
  }
  return DosErrorFromErrno(err, IoOp::kLock);
}

void UnlockRange(int fd, int64_t offset, int64_t length) {
  int ignored;
  SetLock(fd, F_UNLCK, offset, length, &ignored);
}

int ReadAt(int fd, void* bytes, std::size_t length, int64_t offset, std::size_t* got) {
  *got = 0;
  auto* at = static_cast<char*>(bytes);
  // One call reads the whole range of a regular file; the loop only covers
  // a signal or a file system that hands out less.
  while (*got < length) {
    ssize_t n = pread(fd, at + *got, length - *got, offset + static_cast<int64_t>(*got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return DosErrorFromErrno(errno, IoOp::kRead);
    if (n == 0) break;
    *got += static_cast<std::size_t>(n);
  }
  return 0;
}

int WriteAt(int fd, const void* bytes, std::size_t length, int64_t offset) {
  const auto* at = static_cast<const char*>(bytes);
  std::size_t done = 0;
  while (done < length) {
    ssize_t n = pwrite(fd, at + done, length - done, offset + static_cast<int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return DosErrorFromErrno(n < 0 ? errno : ENOSPC, IoOp::kWrite);
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int CountRecords(int fd, std::size_t record_size, int64_t* count) {
  struct stat st;
  if (fstat(fd, &st) < 0) return DosErrorFromErrno(errno, IoOp::kRead);
  *count = static_cast<int64_t>(st.st_size) / static_cast<int64_t>(record_size);
  return 0;
}

}  // namespace kavro
