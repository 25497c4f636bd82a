// KAVRO.LCK: one node at a time copies its activity log into the usage log.
// A LockFile guard holds the file from AcquireLockFile until ReleaseLockFile
// or the guard's end, so that no path out of a transfer leaves it behind.
#pragma once

#include <functional>

#include "util/clock.h"

namespace kavro {

// A bare name: the file lies in the door's current directory.
constexpr char kLockFileName[] = "KAVRO.LCK";

// What a node waiting for KAVRO.LCK is doing: one more try (before its
// pause), or the file judged left behind by a crashed node and removed.
enum class LockFileWait { kTry, kStale };
using LockFileProgress = std::function<void(LockFileWait)>;

class LockFile {
 public:
  explicit LockFile(Clock& clock) : clock_(clock) {}
  ~LockFile() { ReleaseLockFile(); }
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  // Waits for KAVRO.LCK to vanish and then creates it. A directory where it
  // cannot be created at all is not waited out: the guard then holds
  // nothing and the caller goes on without it.
  void AcquireLockFile(const LockFileProgress& progress);
  // Deletes the file when this guard created it.
  void ReleaseLockFile();
  bool held() const { return held_; }

 private:
  Clock& clock_;
  bool held_ = false;
};

}  // namespace kavro
