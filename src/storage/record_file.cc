// Locked whole-record I/O over pread/pwrite and F_OFD_SETLK.
#include "storage/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "storage/lock_wait.h"
#include "util/clock.h"
#include "util/dos_error.h"
#include "util/dos_path.h"
#include "util/safe_open.h"
#include "util/write_log.h"

namespace kavro {

int OpenRecordFile(const std::string& path, RecordOpen how, UniqueFd* out) {
  const std::string resolved = ResolveDosPath(path);
  const bool read = how == RecordOpen::kRead;
  int fd = OpenRegular(resolved, read ? O_RDONLY : O_RDWR);
  int err = errno;
  if (fd < 0 && err == ENOENT && how == RecordOpen::kUpdateOrCreate) {
    // Made only now that it is missing, and never truncated: another node
    // may make it at the same moment and write its first record at once.
    fd = OpenRegular(resolved, O_RDWR | O_CREAT);
    err = errno;
    out->Reset(fd);
    // A file being created cannot be missing; what is missing is its path.
    return fd >= 0 ? kDosOk : DosErrorFromErrno(err, IoOp::kCreate, resolved);
  }
  out->Reset(fd);
  if (fd >= 0) return kDosOk;
  return DosErrorFromErrno(err, IoOp::kOpen, resolved,
                           read ? " for reading" : " for reading and writing");
}

namespace {
int SetRegionLock(int handle, short type, int64_t offset, int64_t length) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = offset;
  fl.l_len = length;
  while (fcntl(handle, F_OFD_SETLK, &fl) < 0) {
    if (errno != EINTR) return DosErrorOnDescriptor(errno == EACCES ? EAGAIN : errno, IoOp::kLock, handle);
  }
  return 0;
}
}  // namespace

int TryLockRegion(int handle, RangeLock kind, int64_t offset, int64_t length) {
  return SetRegionLock(handle, kind == RangeLock::kShared ? F_RDLCK : F_WRLCK, offset, length);
}

int UnlockRegion(int handle, int64_t offset, int64_t length) {
  return SetRegionLock(handle, F_UNLCK, offset, length);
}

ScopedRangeLock::ScopedRangeLock(int fd, RangeLock kind, int64_t offset, int64_t length,
                                 Clock& clock)
    : fd_(fd), offset_(offset), length_(length) {
  result_ = WaitForRangeLock(fd, kind, offset, length, clock, LockWaitRules{});
}

ScopedRangeLock::~ScopedRangeLock() {
  // A lock that cannot be let go goes with the descriptor when it closes.
  if (result_ == 0) (void)UnlockRegion(fd_, offset_, length_);
}

int ReadAt(int fd, void* bytes, std::size_t length, int64_t offset, std::size_t* got) {
  *got = 0;
  auto* at = static_cast<char*>(bytes);
  // One call reads the whole range of a regular file; the loop only covers
  // a signal or a file system that hands out less.
  while (*got < length) {
    ssize_t n = pread(fd, at + *got, length - *got, offset + static_cast<int64_t>(*got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return DosErrorOnDescriptor(errno, IoOp::kRead, fd);
    if (n == 0) break;
    *got += static_cast<std::size_t>(n);
  }
  return 0;
}

int WriteAt(int fd, const void* bytes, std::size_t length, int64_t offset) {
  const auto* at = static_cast<const char*>(bytes);
  NoteWrite(fd, offset, length);
  std::size_t done = 0;
  while (done < length) {
    ssize_t n = pwrite(fd, at + done, length - done, offset + static_cast<int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return DosErrorOnDescriptor(n < 0 ? errno : ENOSPC, IoOp::kWrite, fd);
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int CountRecords(int fd, std::size_t record_size, int64_t* count) {
  struct stat st;
  if (fstat(fd, &st) < 0) return DosErrorOnDescriptor(errno, IoOp::kRead, fd);
  *count = static_cast<int64_t>(st.st_size) / static_cast<int64_t>(record_size);
  return 0;
}

}  // namespace kavro
