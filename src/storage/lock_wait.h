// Waiting for a byte-range lock another node holds: the lock is tried at
// once; while it is held, a waiting thread blocks on it (F_OFD_SETLKW on
// the same open file, so the lock it gets is the waiter's own) and the
// wait wakes the moment the holder lets go. On a file system that cannot
// be trusted to wake a blocked lock (any but ext4, xfs, btrfs and tmpfs:
// a network or FUSE mount) the wait tries again every retry_ms instead.
// Every wait ends at its bound, on a stop signal (within kStopGraceMs of
// it) and when the visit says it must end (util/wait_end); it looks at
// those at least once a second.
#pragma once

#include <cstdint>
#include <functional>

#include "storage/record_file.h"
#include "util/clock.h"

namespace kavro {

struct LockWaitRules {
  int bound_ms = kLockWaitMs;
  // The pause between tries where a blocked lock may not wake (at most 50).
  int retry_ms = kLockPauseMs;
  // on_tick is called once for every tick_ms of waiting; 0 never.
  int tick_ms = 0;
};

// What a wait knows each time it looks.
struct LockWaitNow {
  int64_t waited_ms = 0;
  bool wakes = true;           // a blocked lock wakes the wait
  int64_t since_stop_ms = -1;  // since the stop signal; -1 none
  bool visit_ending = false;
};

enum class LockWaitEnd { kTaken, kTimeUp, kStopped, kVisitEnding, kFailed };

struct LockWaitPlan {
  LockWaitEnd end = LockWaitEnd::kTaken;  // kTaken: not over, sleep_ms more
  int sleep_ms = 0;
};

// The rules themselves, on what the wait knows: over, or how long it may
// sleep before it must look again.
constexpr int kLockLookEveryMs = 1000;
LockWaitPlan PlanLockWait(const LockWaitRules& rules, const LockWaitNow& now);

// Whether the file system holding fd wakes a blocked lock when its holder
// lets go (statfs type ext4, xfs, btrfs or tmpfs).
bool LockWakesOnRelease(int fd);

// The lock on fd's range: 0 with it held, kDosLockViolation when the wait
// ended without it (*end says why), or the DOS code of a failed try.
[[nodiscard]] int WaitForRangeLock(int fd, RangeLock kind, int64_t offset, int64_t length,
                                   Clock& clock, const LockWaitRules& rules,
                                   const std::function<void()>& on_tick = {},
                                   LockWaitEnd* end = nullptr);

}  // namespace kavro
