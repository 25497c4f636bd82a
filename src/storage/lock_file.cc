// KAVRO.LCK is created with O_CREAT | O_EXCL, so that of two nodes that find
// it absent at the same moment exactly one wins and the other keeps
// waiting; a file left by a crashed node is removed after 250 tries. The wait
// is bounded: a KAVRO.LCK that cannot be removed (a directory, a directory
// the door may not write) or that keeps coming back is given up on after at
// most 250 x 50 ms + 10 x (1 s + 50 ms), about 23 seconds, and the copy goes
// ahead guarded by the usage log's region lock alone. So does a symbolic
// link of that name, at once.
#include "storage/lock_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "util/dos_error.h"
#include "util/safe_open.h"
#include "util/unique_fd.h"

namespace kavro {
namespace {

constexpr const char* kLockFile = kLockFileName;
constexpr int kTryMs = 50;
constexpr int kStaleTries = 250;
constexpr int kStalePauseMs = 1000;
// Passes after which the wait ends whoever holds the file.
constexpr int kGiveUpTries = kStaleTries + 10;
// Linux refuses a delete for good (directory permissions) rather than for
// the moment as a DOS sharing conflict did, so the retries are counted.
constexpr int kDeleteTries = 20;

// 0 when the file was created, EEXIST while another node holds it. A
// symbolic link there is no node's lock file and no wait makes it go: it
// is given up on at once (ELOOP) and left as it is, neither opened nor
// removed.
int TryCreate() {
  UniqueFd fd(open(kLockFile, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (fd.ok()) return 0;
  if (errno == EEXIST && IsSymbolicLink(kLockFile)) return ELOOP;
  return errno;
}

}  // namespace

void LockFile::AcquireLockFile(const LockFileProgress& progress) {
  if (held_) return;
  int tries = 0;
  int result = EEXIST;
  do {
    if (progress) progress(LockFileWait::kTry);
    clock_.SleepMs(kTryMs);
    ++tries;
    // The count is not reset: once a node is judged crashed, every later
    // pass that still finds the file treats it as stale too.
    if (tries > kStaleTries) {
      // Another node may have removed it first; anything else that keeps it
      // in place (a directory of that name) cannot be waited out.
      const bool removed = unlink(kLockFile) == 0 || errno == ENOENT;
      if (progress) progress(LockFileWait::kStale);
      if (!removed) break;
      clock_.SleepMs(kStalePauseMs);
    }
    result = TryCreate();
  } while (result == EEXIST && tries < kGiveUpTries);
  // Any other failure (a directory the door may not write) cannot be waited
  // out; the copy goes ahead guarded by the usage log's region lock alone.
  held_ = result == 0;
}

void LockFile::ReleaseLockFile() {
  if (!held_) return;
  held_ = false;
  for (int attempt = 0; attempt < kDeleteTries; ++attempt) {
    if (unlink(kLockFile) == 0) return;
    if (DosErrorFromErrno(errno, IoOp::kOpen) != kDosAccessDenied) return;
    clock_.SleepMs(kTryMs);
  }
}

}  // namespace kavro
