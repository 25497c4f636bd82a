// The KAVRO.LCK protocol: what the local screen shows while a node waits
// (on the test clock), a holder that lets go, one that died and one that
// never lets go, names no wait can clear, and the wake on the real clock.
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "log/activity_log.h"
#include "storage/lock_file.h"
#include "storage/record_file.h"
#include "testing/fake_console.h"
#include "testing/in_directory.h"
#include "testing/scripted_clock.h"
#include "testing/temp_dir.h"
#include "util/dos_error.h"
#include "util/unique_fd.h"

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
  // A file of that name that no node holds: left by a node that died (or
  // by an older door, which held no lock on it).
  static void LeaveLock() { close(open("KAVRO.LCK", O_CREAT | O_WRONLY, 0666)); }
  // Whether some node holds a lock on KAVRO.LCK, asked as a third node.
  static bool Held() {
    UniqueFd fd(open("KAVRO.LCK", O_RDWR));
    return fd.ok() && TryLockRegion(fd.get(), RangeLock::kExclusive, 0, 0) == kDosLockViolation;
  }
  static ino_t Inode() {
    struct stat st {};
    return stat("KAVRO.LCK", &st) == 0 ? st.st_ino : 0;
  }
};

TEST_F(LockFileTest, AnAbsentLockFileIsMadeAtTheFirstTryWithoutAPause) {
  AcquireLockFile(lock, console);
  EXPECT_EQ(Shown(), "[*]\n");
  EXPECT_EQ(clock.slept_ms(), 0);
  EXPECT_TRUE(lock.held());
  EXPECT_TRUE(Held());
  lock.ReleaseLockFile();
  EXPECT_FALSE(dir.Exists("KAVRO.LCK"));
  EXPECT_FALSE(lock.held());
}

TEST_F(LockFileTest, OneStarPerFiftyMsWhileAnotherNodeHoldsItThenItIsThisNodes) {
  ScriptedClock their_clock;
  LockFile theirs{their_clock};
  theirs.AcquireLockFile({});
  ASSERT_TRUE(theirs.held());
  clock.on_sleep = [&](int) {
    if (clock.slept_ms() == 150) theirs.ReleaseLockFile();  // the other node is done
  };
  AcquireLockFile(lock, console);
  EXPECT_EQ(Shown(), "[***]\n");  // the first try, then 50 and 100 ms
  EXPECT_EQ(clock.slept_ms(), 150);
  EXPECT_TRUE(lock.held());
  EXPECT_TRUE(Held());
}

// A file nobody holds is known for a dead node's at once: the alarm, and
// the file is this node's from then on, without a pause.
TEST_F(LockFileTest, AFileWithNoHolderIsTakenOverAtOnceWithTheAlarm) {
  LeaveLock();
  const ino_t left = Inode();
  AcquireLockFile(lock, console);
  EXPECT_EQ(Shown(), "[*" + kAlarm + "]\n");
  EXPECT_EQ(clock.slept_ms(), 0);
  EXPECT_TRUE(lock.held());
  EXPECT_TRUE(Held());
  EXPECT_EQ(Inode(), left);
  lock.ReleaseLockFile();
  EXPECT_FALSE(dir.Exists("KAVRO.LCK"));
}

// A holder that dies while this node waits lets go of the lock without
// deleting the file: the waiter takes it over when it wakes.
TEST_F(LockFileTest, AHolderThatDiesWhileWaitedForIsTakenOverWhenItDies) {
  const int held = open("KAVRO.LCK", O_CREAT | O_RDWR, 0666);
  ASSERT_EQ(TryLockRegion(held, RangeLock::kExclusive, 0, 0), 0);
  clock.on_sleep = [&](int) {
    if (clock.slept_ms() == 100) close(held);  // killed: the kernel drops its lock
  };
  AcquireLockFile(lock, console);
  EXPECT_EQ(Shown(), "[**" + kAlarm + "]\n");
  EXPECT_EQ(clock.slept_ms(), 100);
  EXPECT_TRUE(lock.held());
}

// A holder that keeps it for the whole bound (a node stopped or hung) is
// judged gone after 250 stars' worth of waiting; its file stays its own and
// this node holds nothing.
TEST_F(LockFileTest, AHolderThatNeverLetsGoIsJudgedGoneAtTheBound) {
  ScriptedClock their_clock;
  LockFile theirs{their_clock};
  theirs.AcquireLockFile({});
  AcquireLockFile(lock, console);
  EXPECT_EQ(Shown(), "[" + std::string(1 + kLockFileWaitMs / kLockFileStarMs, '*') + kAlarm + "]\n");
  EXPECT_EQ(clock.slept_ms(), kLockFileWaitMs);
  EXPECT_FALSE(lock.held());
  EXPECT_FALSE(lock.stopped());
  lock.ReleaseLockFile();
  EXPECT_TRUE(dir.Exists("KAVRO.LCK"));
  EXPECT_TRUE(theirs.held());
}

// Names no wait can clear are given up on at once and left as they are.
TEST_F(LockFileTest, ADirectoryOrALinkOfThatNameIsGivenUpOnAtOnce) {
  const struct {
    const char* name;
    bool directory;
  } cases[] = {{.name = "a directory", .directory = true},
               {.name = "a symbolic link", .directory = false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedClock own_clock;
    FakeConsole own_console;
    LockFile own_lock{own_clock};
    if (c.directory) {
      ASSERT_EQ(mkdir("KAVRO.LCK", 0755), 0);
    } else {
      dir.Write("target", "");
      ASSERT_EQ(symlink("target", "KAVRO.LCK"), 0);
    }
    AcquireLockFile(own_lock, own_console);
    EXPECT_EQ(own_console.local_lines(), std::vector<std::string>{"[*]"});
    EXPECT_EQ(own_clock.slept_ms(), 0);
    EXPECT_FALSE(own_lock.held());
    own_lock.ReleaseLockFile();
    struct stat st {};
    ASSERT_EQ(lstat("KAVRO.LCK", &st), 0);
    EXPECT_EQ(S_ISDIR(st.st_mode), c.directory);
    EXPECT_EQ(S_ISLNK(st.st_mode), !c.directory);
    if (c.directory) {
      rmdir("KAVRO.LCK");
    } else {
      unlink("KAVRO.LCK");
    }
  }
  EXPECT_EQ(dir.Read("target"), "");
}

TEST_F(LockFileTest, ReleaseLeavesAloneALockFileThisNodeDidNotCreate) {
  LeaveLock();
  lock.ReleaseLockFile();
  EXPECT_TRUE(dir.Exists("KAVRO.LCK"));
}

// On the real clock the waiter wakes when the holder lets go, not at its
// next look a second later.
TEST_F(LockFileTest, OnTheSystemClockTheWaitEndsWhenTheHolderLetsGo) {
  SystemClock real;
  LockFile theirs{real};
  theirs.AcquireLockFile({});
  ASSERT_TRUE(theirs.held());
  LockFile mine{real};
  std::thread holder([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    theirs.ReleaseLockFile();
  });
  const auto start = std::chrono::steady_clock::now();
  int stars = 0;
  mine.AcquireLockFile([&](LockFileWait w) { stars += w == LockFileWait::kTry; });
  const auto took = std::chrono::steady_clock::now() - start;
  holder.join();
  EXPECT_TRUE(mine.held());
  EXPECT_GE(took, std::chrono::milliseconds(115));
  EXPECT_LT(took, std::chrono::milliseconds(400));
  EXPECT_GE(stars, 3);  // the try and about one for each 50 ms
}

}  // namespace
}  // namespace kavro
