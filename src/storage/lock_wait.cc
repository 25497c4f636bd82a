// The lock waits: the rules on what a wait knows, and the waiting thread
// that blocks on the lock. The thread is ended by a signal of its own
// (caught without SA_RESTART, so that the blocked fcntl returns EINTR),
// sent again until it has gone: a signal that comes just before the
// thread blocks would otherwise be missed.
#include "storage/lock_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

#include "util/dos_error.h"
#include "util/stop_signals.h"
#include "util/wait_end.h"

namespace kavro {

LockWaitPlan PlanLockWait(const LockWaitRules& rules, const LockWaitNow& now) {
  if (now.since_stop_ms >= kStopGraceMs) return {LockWaitEnd::kStopped, 0};
  if (now.visit_ending) return {LockWaitEnd::kVisitEnding, 0};
  if (now.waited_ms >= rules.bound_ms) return {LockWaitEnd::kTimeUp, 0};
  int64_t sleep = rules.bound_ms - now.waited_ms;
  sleep = std::min<int64_t>(sleep, now.wakes ? kLockLookEveryMs : std::max(1, rules.retry_ms));
  if (rules.tick_ms > 0) sleep = std::min<int64_t>(sleep, rules.tick_ms - now.waited_ms % rules.tick_ms);
  if (now.since_stop_ms >= 0) sleep = std::min<int64_t>(sleep, kStopGraceMs - now.since_stop_ms);
  return {LockWaitEnd::kTaken, static_cast<int>(std::max<int64_t>(sleep, 1))};
}

bool LockWakesOnRelease(int fd) {
  constexpr long kExt4 = 0xEF53;  // ext2 and ext3 share it
  constexpr long kXfs = 0x58465342;
  constexpr long kBtrfs = 0x9123683E;
  constexpr long kTmpfs = 0x01021994;
  struct statfs fs {};
  if (fstatfs(fd, &fs) != 0) return false;
  const long type = static_cast<long>(fs.f_type);
  return type == kExt4 || type == kXfs || type == kBtrfs || type == kTmpfs;
}

namespace {

int WakeSignal() { return SIGRTMIN + 1; }

void OnWake(int) {}

void InstallWakeHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_handler = OnWake;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the blocked lock must give way
    sigaction(WakeSignal(), &action, nullptr);
  });
}

// One waiting thread blocked on the lock until it is taken or Finish.
class BlockedLock {
 public:
  BlockedLock(int fd, short type, int64_t offset, int64_t length) : fd_(fd) {
    fl_.l_type = type;
    fl_.l_whence = SEEK_SET;
    fl_.l_start = offset;
    fl_.l_len = length;
    ready_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (ready_ < 0) return;
    InstallWakeHandler();
    // The thread starts with every signal blocked but its own, so that the
    // stop signals go on reaching the visit's thread.
    sigset_t all, saved;
    sigfillset(&all);
    sigdelset(&all, WakeSignal());
    pthread_sigmask(SIG_SETMASK, &all, &saved);
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (...) {
      // No thread: the wait tries on its own, as on a network mount.
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  }
  ~BlockedLock() {
    (void)Finish();
    if (ready_ >= 0) close(ready_);
  }
  BlockedLock(const BlockedLock&) = delete;
  BlockedLock& operator=(const BlockedLock&) = delete;

  bool started() const { return thread_.joinable() || done_.load(); }
  int ready_fd() const { return ready_; }
  bool done() const { return done_.load(); }
  // Ends the thread: true when it took the lock.
  bool Finish() {
    if (thread_.joinable()) {
      stop_.store(true);
      while (!done_.load()) {
        pthread_kill(thread_.native_handle(), WakeSignal());
        pollfd fd{ready_, POLLIN, 0};
        (void)poll(&fd, 1, 1);
      }
      thread_.join();
    }
    return taken_.load();
  }
  // Why the thread gave up without the lock (0: it did not).
  int failure() const { return failure_.load(); }

 private:
  void Run() {
    while (!stop_.load()) {
      if (fcntl(fd_, F_OFD_SETLKW, &fl_) == 0) {
        taken_.store(true);
        break;
      }
      if (errno != EINTR) {
        failure_.store(errno);
        break;
      }
    }
    done_.store(true);
    const uint64_t one = 1;
    (void)!write(ready_, &one, sizeof one);
  }

  int fd_;
  struct flock fl_ {};
  int ready_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::atomic<bool> taken_{false};
  std::atomic<int> failure_{0};
  std::thread thread_;
};

}  // namespace

int WaitForRangeLock(int fd, RangeLock kind, int64_t offset, int64_t length, Clock& clock,
                     const LockWaitRules& rules, const std::function<void()>& on_tick,
                     LockWaitEnd* end) {
  LockWaitEnd ended = LockWaitEnd::kTaken;
  if (end == nullptr) end = &ended;
  *end = LockWaitEnd::kTaken;
  int rc = TryLockRegion(fd, kind, offset, length);
  if (rc != kDosLockViolation) {
    if (rc != 0) *end = LockWaitEnd::kFailed;
    return rc;
  }
  // A wait that is over before it starts (a stop signal, the caller gone)
  // starts no thread.
  const LockWaitPlan first = PlanLockWait(
      rules, {.waited_ms = 0, .since_stop_ms = MsSinceStopSignal(), .visit_ending = VisitMustEnd()});
  if (first.end != LockWaitEnd::kTaken) {
    *end = first.end;
    return kDosLockViolation;
  }
  std::unique_ptr<BlockedLock> blocked;
  if (LockWakesOnRelease(fd)) {
    blocked = std::make_unique<BlockedLock>(fd, kind == RangeLock::kShared ? F_RDLCK : F_WRLCK,
                                            offset, length);
    if (!blocked->started()) blocked.reset();
  }
  const int64_t start = MsOfDay(clock);
  int64_t ticks = 0;
  for (;;) {
    LockWaitNow now;
    now.waited_ms = MsSince(start, MsOfDay(clock));
    now.wakes = blocked != nullptr;
    now.since_stop_ms = MsSinceStopSignal();
    now.visit_ending = VisitMustEnd();
    if (rules.tick_ms > 0 && on_tick) {
      for (; (ticks + 1) * rules.tick_ms <= now.waited_ms; ++ticks) on_tick();
    }
    const LockWaitPlan plan = PlanLockWait(rules, now);
    if (plan.end != LockWaitEnd::kTaken) {
      *end = plan.end;
      rc = kDosLockViolation;
      break;
    }
    (void)clock.SleepUnlessReady(blocked ? blocked->ready_fd() : -1, plan.sleep_ms);
    if (blocked && blocked->done()) {
      if (blocked->Finish()) {
        rc = 0;
        break;
      }
      // The file system would not block on it after all: tried from here.
      blocked.reset();
    }
    rc = TryLockRegion(fd, kind, offset, length);
    if (rc != kDosLockViolation) {
      if (rc != 0) *end = LockWaitEnd::kFailed;
      break;
    }
  }
  // A lock the thread took as the wait gave up is this node's all the same.
  if (blocked && blocked->Finish()) {
    *end = LockWaitEnd::kTaken;
    return 0;
  }
  return rc;
}

}  // namespace kavro
