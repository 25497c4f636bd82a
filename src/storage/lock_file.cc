// KAVRO.LCK is made whole before it has its name: an unnamed file (or,
// where the file system has none, one named for this process) is locked
// first and then linked to KAVRO.LCK, which fails when the name exists, so
// of two nodes exactly one wins and no node ever sees the file without
// its holder's lock. The release deletes the name before the descriptor
// closes, so a waiter that gets the lock finds the name gone or naming
// another file; only a holder that died leaves its file behind, locked by
// no one. A symbolic link, a directory or anything else of that name is
// no node's lock file and no wait makes it go: given up on at once.
#include "storage/lock_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "storage/lock_wait.h"
#include "storage/record_file.h"
#include "util/dos_error.h"
#include "util/safe_open.h"

namespace kavro {
namespace {

constexpr const char* kLockFile = kLockFileName;
// Linux refuses a delete for good (directory permissions) rather than for
// the moment as a DOS sharing conflict did, so the retries are counted.
constexpr int kDeleteTries = 20;
constexpr int kDeletePauseMs = 50;

// The whole file, so that any lock on it is seen.
int LockWhole(int fd) { return TryLockRegion(fd, RangeLock::kExclusive, 0, 0); }

bool SameFile(int fd, const char* path) {
  struct stat held {}, named {};
  return fstat(fd, &held) == 0 && lstat(path, &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// The name for fd's file: 0, EEXIST while another file has it, or why not.
int LinkAsLockFile(const std::string& from) {
  if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, kLockFile, AT_SYMLINK_FOLLOW) == 0) return 0;
  return errno;
}

// 0 with *out holding the new KAVRO.LCK, EEXIST while another file has
// the name, ELOOP for a symbolic link there, or why it cannot be made.
int TryCreate(UniqueFd* out) {
  UniqueFd fd(open(".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666));
  int rc = ENOTSUP;
  if (fd.ok() && LockWhole(fd.get()) == 0) {
    rc = LinkAsLockFile("/proc/self/fd/" + std::to_string(fd.get()));
  }
  if (rc != 0 && rc != EEXIST) {
    // No unnamed files here (a network mount) or no /proc: a name of this
    // process's own, gone again once linked.
    const std::string own = std::string(kLockFile) + "." + std::to_string(getpid());
    (void)unlink(own.c_str());  // a process of the same number that died
    fd.Reset(open(own.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.ok()) return errno;
    rc = LockWhole(fd.get()) == 0 ? LinkAsLockFile(own) : ENOLCK;
    (void)unlink(own.c_str());
  }
  if (rc == EEXIST && IsSymbolicLink(kLockFile)) return ELOOP;
  if (rc == 0) *out = std::move(fd);
  return rc;
}

}  // namespace

void LockFile::AcquireLockFile(const LockFileProgress& progress) {
  if (held_) return;
  stopped_ = false;
  const auto star = [&progress] {
    if (progress) progress(LockFileWait::kTry);
  };
  star();  // the first try
  const int64_t start = MsOfDay(clock_);
  for (;;) {
    // Files that come and go faster than this node can take one are
    // waited for within the same bound.
    if (MsSince(start, MsOfDay(clock_)) >= kLockFileWaitMs) {
      if (progress) progress(LockFileWait::kStale);
      return;
    }
    const int created = TryCreate(&fd_);
    if (created == 0) {
      held_ = true;
      return;
    }
    // Anything but another file of that name (a directory the door may not
    // write) cannot be waited out; the copy goes ahead guarded by the usage
    // log's region lock alone.
    if (created != EEXIST) return;
    UniqueFd theirs(open(kLockFile, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!theirs.ok()) {
      if (errno == ENOENT) continue;  // let go of a moment ago: tried again
      return;                         // a directory, or a file the door may not open
    }
    struct stat st {};
    if (fstat(theirs.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    if (LockWhole(theirs.get()) == 0) {
      // Nobody holds it: a dead node's file, this node's from now on; or
      // one deleted a moment ago, when the name is tried again.
      if (!SameFile(theirs.get(), kLockFile)) continue;
      if (progress) progress(LockFileWait::kStale);
      fd_ = std::move(theirs);
      held_ = true;
      return;
    }
    // Its holder is alive: waited for with a shared lock, so that every
    // node waiting wakes at once when it lets go, instead of one after
    // another through each other's exclusive locks.
    const int64_t waited = MsSince(start, MsOfDay(clock_));
    LockWaitEnd end = LockWaitEnd::kTaken;
    const int rc = WaitForRangeLock(
        theirs.get(), RangeLock::kShared, 0, 0, clock_,
        LockWaitRules{.bound_ms = static_cast<int>(std::max<int64_t>(0, kLockFileWaitMs - waited)),
                      .retry_ms = kLockFileStarMs,
                      .tick_ms = kLockFileStarMs},
        star, &end);
    // Let go (deleted, or dead): the name is tried again, and a file still
    // there with no holder is taken over above.
    if (rc == 0) continue;
    if (end == LockWaitEnd::kStopped || end == LockWaitEnd::kVisitEnding) {
      stopped_ = true;
      return;
    }
    if (end == LockWaitEnd::kTimeUp) {
      // A holder that keeps it this long is judged gone (a node stopped or
      // hung); its file stays its own.
      if (progress) progress(LockFileWait::kStale);
    }
    return;
  }
}

void LockFile::ReleaseLockFile() {
  if (!held_) return;
  held_ = false;
  // The name goes first, then the lock with the descriptor: a waiter that
  // gets the lock must not find the file still named.
  for (int attempt = 0; attempt < kDeleteTries && SameFile(fd_.get(), kLockFile); ++attempt) {
    if (unlink(kLockFile) == 0) break;
    if (DosErrorFromErrno(errno, IoOp::kOpen) != kDosAccessDenied) break;
    clock_.SleepMs(kDeletePauseMs);
  }
  fd_.Reset();
}

}  // namespace kavro
