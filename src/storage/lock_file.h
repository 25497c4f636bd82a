// KAVRO.LCK: one node at a time copies its activity log into the usage log.
// A LockFile guard holds the file from AcquireLockFile until ReleaseLockFile
// or the guard's end, so that no path out of a transfer leaves it behind.
//
// The node that creates the file holds an open-file-description lock on it
// for as long as it is there, so a file with no lock on it was left by a
// node that died, and is known for one at once; and a node waiting for a
// live holder wakes the moment that holder lets go. Every node of a board
// must run a door that keeps this rule: an older door's file, which
// carries no lock, is taken over at once as a crashed node's.
#pragma once

#include <functional>

#include "util/clock.h"
#include "util/unique_fd.h"

namespace kavro {

// A bare name: the file lies in the door's current directory.
constexpr char kLockFileName[] = "KAVRO.LCK";

// What a node waiting for KAVRO.LCK is doing: one more star (its first try,
// then one for every 50 ms of waiting), or a holder judged gone.
enum class LockFileWait { kTry, kStale };
using LockFileProgress = std::function<void(LockFileWait)>;

// How long a live holder is waited for (the 250 tries of 50 ms after which
// a holder was always judged gone), and the star's period.
constexpr int kLockFileWaitMs = 12500;
constexpr int kLockFileStarMs = 50;

class LockFile {
 public:
  explicit LockFile(Clock& clock) : clock_(clock) {}
  ~LockFile() { ReleaseLockFile(); }
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  // Creates KAVRO.LCK, or takes over one whose holder has gone; waits for a
  // live holder to let go. The guard then holds nothing when: the name
  // cannot be a lock file (a directory, a symbolic link, a directory the
  // door may not write; at once), a holder kept it past kLockFileWaitMs
  // (judged gone; the copy goes ahead guarded by the usage log's region
  // lock alone), or a stop signal ended the wait (stopped()).
  void AcquireLockFile(const LockFileProgress& progress);
  // Deletes the file when this guard holds it.
  void ReleaseLockFile();
  bool held() const { return held_; }
  // A stop signal ended the wait for another node's file.
  bool stopped() const { return stopped_; }

 private:
  Clock& clock_;
  UniqueFd fd_;
  bool held_ = false;
  bool stopped_ = false;
};

}  // namespace kavro
