// Non-blocking opens of regular files only, and capped reads.
#include "util/safe_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "util/dos_error.h"
#include "util/unique_fd.h"

namespace kavro {

bool IsRegular(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

NameKind KindOfName(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return NameKind::kMissing;
  if (S_ISREG(st.st_mode)) return NameKind::kRegular;
  return S_ISDIR(st.st_mode) ? NameKind::kDirectory : NameKind::kOther;
}

bool IsSymbolicLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

namespace {

// Only a read may go through a link, and only where its caller asks.
bool FollowsLink(int flags, FinalLink link) {
  return link == FinalLink::kFollowed && (flags & O_ACCMODE) == O_RDONLY &&
         (flags & (O_CREAT | O_TRUNC)) == 0;
}

}  // namespace

int OpenRegular(const std::string& path, int flags, mode_t mode, FinalLink link) {
  const bool follow = FollowsLink(flags, link);
  // What is already there is looked at first, so a device is never opened
  // at all; the check after the open covers a name swapped in between.
  struct stat st;
  const int looked = follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st);
  if (looked == 0 && !S_ISREG(st.st_mode)) {
    errno = EACCES;
    return -1;
  }
  UniqueFd fd(open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW),
                   mode));
  if (!fd.ok()) {
    // A FIFO without a reader refuses a non-blocking writer; a directory
    // refuses a writer; O_NOFOLLOW refuses a link put there since the look:
    // none is a file the door may use.
    if (errno == ENXIO || errno == EISDIR || (!follow && errno == ELOOP)) errno = EACCES;
    return -1;
  }
  if (!IsRegular(fd.get())) {
    fd.Reset();
    errno = EACCES;
    return -1;
  }
  int current = fcntl(fd.get(), F_GETFL);
  if (current < 0 ||
      ((flags & O_NONBLOCK) == 0 && fcntl(fd.get(), F_SETFL, current & ~O_NONBLOCK) < 0)) {
    int saved = errno;
    fd.Reset();
    errno = saved;
    return -1;
  }
  return fd.Release();
}

int OpenRegularDos(const std::string& path, int flags, int* fd, mode_t mode, FinalLink link) {
  *fd = OpenRegular(path, flags, mode, link);
  if (*fd >= 0) return kDosOk;
  const int err = errno;
  // DOS tells a missing file from a missing directory on its way.
  if (err == ENOENT) {
    std::size_t slash = path.rfind('/');
    struct stat st;
    if (slash != std::string::npos && slash > 0 &&
        stat(path.substr(0, slash).c_str(), &st) != 0) {
      NoteSystemFailure({.dos = kDosPathNotFound, .err = err, .op = IoOp::kOpen, .file = path});
      return kDosPathNotFound;
    }
  }
  return DosErrorFromErrno(err, IoOp::kOpen, path);
}

ReadOutcome ReadCapped(int fd, std::size_t cap, std::string* data, int* err) {
  data->clear();
  char buffer[65536];
  for (;;) {
    // One byte past the cap tells a file of exactly cap bytes from a longer one.
    std::size_t want = std::min(sizeof buffer, cap + 1 - data->size());
    ssize_t got = read(fd, buffer, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      if (err) *err = errno;
      return ReadOutcome::kFailed;
    }
    if (got == 0) return ReadOutcome::kRead;
    data->append(buffer, static_cast<std::size_t>(got));
    if (data->size() > cap) {
      data->resize(cap);
      return ReadOutcome::kTooBig;
    }
  }
}

int ReadRegularFile(const std::string& path, std::size_t cap, std::string* data, bool* too_big,
                    FinalLink link) {
  data->clear();
  *too_big = false;
  int raw = -1;
  if (int rc = OpenRegularDos(path, O_RDONLY, &raw, 0, link)) return rc;
  UniqueFd fd(raw);
  int err = 0;
  ReadOutcome outcome = ReadCapped(fd.get(), cap, data, &err);
  fd.Reset();
  if (outcome == ReadOutcome::kFailed) return DosErrorFromErrno(err, IoOp::kRead, path);
  *too_big = outcome == ReadOutcome::kTooBig;
  return kDosOk;
}

bool DescriptorIsOpen(int fd) { return fd >= 0 && fcntl(fd, F_GETFD) != -1; }

bool IsSocket(int fd) {
  struct stat st {};
  return fd >= 0 && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

bool IsStillNamed(int fd, const std::string& path) {
  struct stat held, named;
  return fstat(fd, &held) == 0 && held.st_nlink > 0 && lstat(path.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace kavro
