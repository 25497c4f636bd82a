// The lock waits: the rules on a hand-set account of the wait (bound, stop
// signal, the visit's end, the looks and the ticks), and the wait itself on
// the real clock: it wakes when the holder lets go, and a stop signal ends
// it within its grace.
#include "storage/lock_wait.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "testing/scripted_clock.h"
#include "testing/temp_dir.h"
#include "util/dos_error.h"
#include "util/stop_signals.h"
#include "util/unique_fd.h"
#include "util/wait_end.h"

namespace kavro {
namespace {

// Checks the planning of a lock wait apart from the waiting itself. The table hands made-up
// accounts to PlanLockWait, so no file or clock is involved. The fixture's tests then run
// WaitForRangeLock on one file opened twice, with one descriptor as the holder and the other as
// the waiter. Two of them use a scripted clock and compare the exact total slept; the last two run
// in real time and so accept a window.
TEST(LockWaitRulesTest, EachRuleEndsTheWaitOrSetsThePause) {
  const LockWaitRules record{.bound_ms = 3000, .retry_ms = 5};
  // A 50 ms tick cuts the pause short: at 120 ms waited the next tick is at 150, so the stars row
  // expects 30 and not the full 50.
  const LockWaitRules stars{.bound_ms = 12500, .retry_ms = 50, .tick_ms = 50};
  const struct {
    const char* what;
    LockWaitRules rules;
    LockWaitNow now;
    LockWaitEnd end;
    int sleep_ms;
  } cases[] = {
      {"a woken wait looks once a second", record, {.waited_ms = 0}, LockWaitEnd::kTaken, 1000},
      {"and never past its bound", record, {.waited_ms = 2500}, LockWaitEnd::kTaken, 500},
      {"the bound ends it", record, {.waited_ms = 3000}, LockWaitEnd::kTimeUp, 0},
      {"no wake: today's pause between tries",
       record, {.waited_ms = 10, .wakes = false}, LockWaitEnd::kTaken, 5},
      {"the stars' ticks", stars, {.waited_ms = 120}, LockWaitEnd::kTaken, 30},
      {"a stop signal: within its grace",
       record, {.waited_ms = 10, .since_stop_ms = 100}, LockWaitEnd::kTaken, kStopGraceMs - 100},
      {"a stop signal past its grace ends it",
       record, {.waited_ms = 10, .since_stop_ms = kStopGraceMs}, LockWaitEnd::kStopped, 0},
      {"before the bound", record,
       {.waited_ms = 3000, .since_stop_ms = kStopGraceMs}, LockWaitEnd::kStopped, 0},
      {"the visit ending ends it", record,
       {.waited_ms = 10, .visit_ending = true}, LockWaitEnd::kVisitEnding, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const LockWaitPlan plan = PlanLockWait(c.rules, c.now);
    EXPECT_EQ(plan.end, c.end);
    // In a plan kTaken means that no rule has ended the wait yet, so only those rows have a pause
    // to compare.
    if (c.end == LockWaitEnd::kTaken) {
      EXPECT_EQ(plan.sleep_ms, c.sleep_ms);
    }
  }
}

class LockWaitTest : public ::testing::Test {
 protected:
  TempDir dir;
  // Each call opens the file anew, because the tests need locks that conflict between two
  // descriptors of one process. The file stays empty: a byte range can be locked past the end.
  UniqueFd Open() const { return UniqueFd(open(dir.File("R.DAT").c_str(), O_RDWR | O_CREAT, 0644)); }
};

TEST_F(LockWaitTest, AFreeRangeIsTakenWithoutAPauseAndAHeldOneAtItsBound) {
  ScriptedClock clock;
  UniqueFd mine = Open(), other = Open();
  EXPECT_EQ(WaitForRangeLock(mine.get(), RangeLock::kExclusive, 0, 10, clock, {}), 0);
  EXPECT_EQ(clock.slept_ms(), 0);
  LockWaitEnd end = LockWaitEnd::kTaken;
  // The range starting at 5 overlaps the one held from 0, so even a shared lock is refused until
  // the bound runs out.
  EXPECT_EQ(WaitForRangeLock(other.get(), RangeLock::kShared, 5, 10, clock, {}, {}, &end),
            kDosLockViolation);
  EXPECT_EQ(end, LockWaitEnd::kTimeUp);
  EXPECT_EQ(clock.slept_ms(), kLockWaitMs);
}

TEST_F(LockWaitTest, TheVisitsEndEndsTheWait) {
  ScriptedClock clock;
  UniqueFd mine = Open(), other = Open();
  ASSERT_EQ(TryLockRegion(other.get(), RangeLock::kExclusive, 0, 10), 0);
  bool gone = false;
  // The first look finds the visit still on; the flag turns during the first sleep, so the second
  // look ends the wait after exactly one interval.
  clock.on_sleep = [&](int) { gone = true; };  // the caller hangs up meanwhile
  // The probe is not passed to the wait, so it has to stay in scope until the call returns.
  const VisitEndingProbe probe([&] { return gone; });
  LockWaitEnd end = LockWaitEnd::kTaken;
  EXPECT_EQ(WaitForRangeLock(mine.get(), RangeLock::kExclusive, 0, 10, clock, {}, {}, &end),
            kDosLockViolation);
  EXPECT_EQ(end, LockWaitEnd::kVisitEnding);
  EXPECT_EQ(clock.slept_ms(), kLockLookEveryMs);
}

TEST_F(LockWaitTest, OnTheSystemClockTheWaitWakesWhenTheHolderLetsGo) {
  SystemClock clock;
  UniqueFd mine = Open(), other = Open();
  // Asserted before the thread starts: a failed ASSERT returns at once, and destroying a thread
  // not yet joined would terminate the program.
  ASSERT_EQ(TryLockRegion(other.get(), RangeLock::kExclusive, 0, 10), 0);
  std::thread holder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_EQ(UnlockRegion(other.get(), 0, 10), 0);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForRangeLock(mine.get(), RangeLock::kExclusive, 0, 10, clock, {}), 0);
  const auto took = std::chrono::steady_clock::now() - start;
  holder.join();
  // The holder's 80 ms may begin slightly before start is read, hence the lower limit of 75.
  EXPECT_GE(took, std::chrono::milliseconds(75));
  EXPECT_LT(took, std::chrono::milliseconds(300));  // not the next look, a second on
  // The lock is the waiter's own: the other descriptor cannot take it back.
  EXPECT_EQ(TryLockRegion(other.get(), RangeLock::kShared, 0, 10), kDosLockViolation);
}

// The stop signal is the process's for good, so it is sent in a child.
TEST_F(LockWaitTest, AStopSignalEndsTheWaitWithinItsGrace) {
  // Locked in the parent, so the range is already held when the child opens its own descriptor and
  // waits.
  UniqueFd other = Open();
  ASSERT_EQ(TryLockRegion(other.get(), RangeLock::kExclusive, 0, 10), 0);
  EXPECT_EXIT(
      {
        WatchStopSignals();
        SystemClock clock;
        UniqueFd mine = Open();
        std::thread signaller([] {
          // The 50 ms let the wait begin before the signal comes; the time window below is
          // therefore 50 plus the grace, with 10 ms of slack under it and 200 over.
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          kill(getpid(), SIGTERM);
        });
        const auto start = std::chrono::steady_clock::now();
        LockWaitEnd end = LockWaitEnd::kTaken;
        const int rc = WaitForRangeLock(mine.get(), RangeLock::kExclusive, 0, 10, clock, {}, {}, &end);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
        signaller.join();
        const bool in_time = ms >= 50 + kStopGraceMs - 10 && ms < 50 + kStopGraceMs + 200;
        _exit(rc == kDosLockViolation && end == LockWaitEnd::kStopped && in_time ? 7 : 1);
      },
      ::testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace kavro
