// The KAVRO.LCK protocol: what the local screen shows while a node waits,
// the pauses it takes (on the test clock), and the stale-lock alarm.
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "log/activity_log.h"
#include "storage/lock_file.h"
#include "testing/fake_console.h"
#include "testing/in_directory.h"
#include "testing/scripted_clock.h"
#include "testing/temp_dir.h"

namespace kavro {
namespace {

const std::string kAlarm = "\a\a\a\aSYSOP: Possible node crash.";

class LockFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  InDirectory here{dir.path()};
  ScriptedClock clock;
  FakeConsole console;
  LockFile lock{clock};

  void SetUp() override { ASSERT_TRUE(here.ok()); }
  std::string Shown() const {
    std::string all;
    for (const auto& line : console.local_lines()) all += line + "\n";
    return all;
  }
  static void CreateLock() { close(open("KAVRO.LCK", O_CREAT | O_WRONLY, 0666)); }
};

TEST_F(LockFileTest, AbsentLockFileStillTakesOneTryAndIsCreated) {
  AcquireLockFile(lock, console);
  EXPECT_EQ(Shown(), "[*]\n");
  EXPECT_EQ(clock.slept_ms(), 50);
  EXPECT_TRUE(dir.Exists("KAVRO.LCK"));
  lock.ReleaseLockFile();
  EXPECT_FALSE(dir.Exists("KAVRO.LCK"));
}

TEST_F(LockFileTest, WaitsOneStarPerTryWhileAnotherNodeHoldsIt) {
  CreateLock();
  int pauses = 0;
  clock.on_sleep = [&](int) {
    if (++pauses == 3) unlink("KAVRO.LCK");  // the other node is done
  };
  AcquireLockFile(lock, console);
  EXPECT_EQ(Shown(), "[***]\n");
  EXPECT_EQ(clock.slept_ms(), 150);
  EXPECT_TRUE(dir.Exists("KAVRO.LCK"));
}

TEST_F(LockFileTest, TwoHundredFiftyTriesAreNoCrashYet) {
  CreateLock();
  int pauses = 0;
  clock.on_sleep = [&](int) {
    if (++pauses == 250) unlink("KAVRO.LCK");
  };
  AcquireLockFile(lock, console);
  EXPECT_EQ(Shown(), "[" + std::string(250, '*') + "]\n");
}

TEST_F(LockFileTest, LockThatNeverVanishesRaisesTheAlarmFromThe251stTry) {
  CreateLock();
  // Each time the alarm deletes the file, another node takes it again at
  // once, twice over; the third time it stays away.
  int stale_pauses = 0;
  clock.on_sleep = [&](int ms) {
    if (ms == 1000 && ++stale_pauses < 3) CreateLock();
  };
  AcquireLockFile(lock, console);
  std::string expected = "[" + std::string(250, '*');
  for (int i = 0; i < 3; ++i) expected += "*" + kAlarm;
  EXPECT_EQ(Shown(), expected + "]\n");
  EXPECT_EQ(clock.slept_ms(), 253 * 50 + 3 * 1000);
  EXPECT_TRUE(dir.Exists("KAVRO.LCK"));
  lock.ReleaseLockFile();
  EXPECT_FALSE(dir.Exists("KAVRO.LCK"));
}

// Whatever keeps KAVRO.LCK in place, the wait ends: a directory of that
// name cannot be removed, and a file another node keeps taking again is
// given up on after ten alarms. Nothing is held, so nothing is released.
TEST_F(LockFileTest, TheWaitIsBoundedWhateverHoldsTheName) {
  const struct {
    const char* name;
    bool directory;
    int alarms;
  } cases[] = {
      {.name = "a directory", .directory = true, .alarms = 1},
      {.name = "a lock that keeps coming back", .directory = false, .alarms = 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedClock own_clock;
    FakeConsole own_console;
    LockFile own_lock{own_clock};
    if (c.directory) {
      ASSERT_EQ(mkdir("KAVRO.LCK", 0755), 0);
    } else {
      CreateLock();
      own_clock.on_sleep = [](int ms) {
        if (ms == 1000) CreateLock();
      };
    }
    AcquireLockFile(own_lock, own_console);
    int alarms = 0;
    for (const auto& line : own_console.local_lines()) {
      for (std::size_t at = line.find(kAlarm); at != std::string::npos; at = line.find(kAlarm, at + 1)) ++alarms;
    }
    EXPECT_EQ(alarms, c.alarms);
    EXPECT_LE(own_clock.slept_ms(), 260 * 50 + 10 * 1000);
    own_lock.ReleaseLockFile();
    EXPECT_TRUE(dir.Exists("KAVRO.LCK"));
    if (c.directory) {
      rmdir("KAVRO.LCK");
    } else {
      unlink("KAVRO.LCK");
    }
  }
}

TEST_F(LockFileTest, ReleaseLeavesAloneALockFileThisNodeDidNotCreate) {
  CreateLock();
  lock.ReleaseLockFile();
  EXPECT_TRUE(dir.Exists("KAVRO.LCK"));
}

}  // namespace
}  // namespace kavro
