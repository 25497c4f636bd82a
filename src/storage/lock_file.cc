// KAVRO.LCK: one node at a time copies its activity log into the usage log.
// The file is created with O_CREAT | O_EXCL, so that of two nodes that find
// it absent at the same moment exactly one wins and the other keeps
// waiting; a file left by a crashed node is removed after 250 tries.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/visit.h"
#include "storage/shared_file.h"
#include "term/output.h"
#include "util/dos_error.h"

namespace kavro {
namespace {

constexpr const char* kLockFile = "KAVRO.LCK";
constexpr int kTryMs = 50;
constexpr int kStaleTries = 250;
constexpr int kStalePauseMs = 1000;
// Linux refuses a delete for good (directory permissions) rather than for
// the moment as a DOS sharing conflict did, so the retries are counted.
constexpr int kDeleteTries = 20;

// Whether this process created the lock file it is about to delete.
bool g_holding = false;

// 0 when the file was created, EEXIST while another node holds it.
int TryCreate() {
  int fd = open(kLockFile, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  close(fd);
  return 0;
}

}  // namespace

void AcquireLockFile(Visit& visit) {
  LocalText(visit, "[");
  int tries = 0;
  int result;
  do {
    LocalText(visit, "*");
    visit.console.Present();
    visit.clock.SleepMs(kTryMs);
    ++tries;
    // The count is not reset: once a node is judged crashed, every later
    // pass that still finds the file treats it as stale too.
    if (tries > kStaleTries) {
      LocalText(visit, "\a\a\a\aSYSOP: Possible node crash.");
      unlink(kLockFile);  // another node may have removed it first
      visit.console.Present();
      visit.clock.SleepMs(kStalePauseMs);
    }
    result = TryCreate();
  } while (result == EEXIST);
  // Any other failure (a directory the door may not write) cannot be waited
  // out; the copy goes ahead guarded by the usage log's region lock alone.
  g_holding = result == 0;
  LocalLine(visit, "]");
}

void ReleaseLockFile(Visit& visit) {
  if (!g_holding) return;
  g_holding = false;
  for (int attempt = 0; attempt < kDeleteTries; ++attempt) {
    if (unlink(kLockFile) == 0) return;
    if (DosErrorFromErrno(errno, IoOp::kOpen) != kDosAccessDenied) return;
    visit.clock.SleepMs(kTryMs);
  }
}

}  // namespace kavro
