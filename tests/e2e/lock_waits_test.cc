// The waits for another node's locks, end to end: a KAVRO.LCK held by a
// live process is waited for until it lets go and no longer; one nobody
// holds is a dead node's, taken over at once; and a stop signal during each
// wait (KAVRO.LCK held or left, the usage log's region, the caller's
// record, the jackpot) ends the visit within the 2 s it promises.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <memory>
#include <string>
#include <thread>

#include "bbs_dir.h"
#include "door_process.h"
#include "game_steps.h"
#include "records.h"

namespace kavro_e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// This test process as another node: a lock on a range of one of the
// board's files, held until Release (a length of 0 is the whole file).
class OtherNode {
 public:
  OtherNode(const std::string& path, off_t start, off_t length)
      : path_(path), fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    held_ = fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &fl) == 0;
  }
  ~OtherNode() { Release(false); }
  bool held() const { return held_; }
  // A node done with KAVRO.LCK deletes it before its lock goes.
  void Release(bool unlink_first) {
    if (unlink_first) unlink(path_.c_str());
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  std::string path_;
  int fd_;
  bool held_ = false;
};

class LockWaitsTest : public ::testing::Test {
 protected:
  BbsDir bbs;

  void SetUp() override {
    bbs.Write("KAVRO.CFG", "PORT1=STDIO\r\nHOSTB=OTHER\r\nXFERS=ON\r\n");
    std::vector<std::string> lines = SampleDoorLines();
    lines[1] = "JOHN DOE";
    lines[8] = bbs.path() + "/";  // the usage log, CALLERS.TMP, lies here
    lines[23] = "1";
    bbs.WriteDoorFile(lines);
    bbs.Write("KAVRO.USR", Record("JOHN DOE", 0, 0, 20, 0));
    door_file_before = bbs.Read("SFDOORS.DAT");
  }
  std::unique_ptr<DoorProcess> Start() {
    DoorOptions options;
    options.cwd = bbs.path();
    options.args = {bbs.File("SFDOORS.DAT")};
    return std::make_unique<DoorProcess>(options);
  }
  std::unique_ptr<DoorProcess> AtTheMenu() {
    auto door = Start();
    RunSteps(*door, Greeting(true));
    EXPECT_TRUE(door->Expect("MAIN MENU >")) << door->received() << door->stderr_text();
    return door;
  }
  bool Transferred() const {
    return bbs.Read("CALLERS.TMP").find("User JOHN DOE exited KAVRO.") != std::string::npos;
  }
  std::string door_file_before;
};

TEST_F(LockWaitsTest, AHeldLockFileIsWaitedForUntilItsHolderLetsGo) {
  OtherNode other(bbs.File("KAVRO.LCK"), 0, 0);
  ASSERT_TRUE(other.held());
  auto door = AtTheMenu();
  door->Type("q");
  std::this_thread::sleep_for(400ms);
  EXPECT_FALSE(Transferred()) << "the copy waits for the lock file";
  const auto let_go = Clock::now();
  other.Release(true);
  ASSERT_EQ(door->Wait(), 0) << door->stderr_text();
  EXPECT_LT(Clock::now() - let_go, 300ms);
  EXPECT_TRUE(Transferred());
  EXPECT_FALSE(bbs.Exists("KAVRO.LCK"));
  EXPECT_FALSE(bbs.Exists("KVRLOG.1"));
  const std::string shown = door->stderr_text();
  EXPECT_NE(shown.find("[*****"), std::string::npos) << shown;  // one a 50 ms
  EXPECT_EQ(shown.find("Possible node crash"), std::string::npos) << shown;
}

TEST_F(LockWaitsTest, ALockFileNobodyHoldsIsTakenOverAtOnce) {
  bbs.Write("KAVRO.LCK", "");  // left by a node that died
  auto door = AtTheMenu();
  const auto quit = Clock::now();
  door->Type("q");
  ASSERT_EQ(door->Wait(), 0) << door->stderr_text();
  EXPECT_LT(Clock::now() - quit, 1s);
  EXPECT_TRUE(Transferred());
  EXPECT_FALSE(bbs.Exists("KAVRO.LCK"));
  const std::string shown = door->stderr_text();
  // The sysop's lines on standard error carry no bells.
  EXPECT_NE(shown.find("[*SYSOP: Possible node crash.]"), std::string::npos) << shown;
}

// A stop signal while the door waits: the visit ends within 2 s of it,
// with nothing moved that the wait was for, and an activity log the
// transfer could not take kept for the node's next visit.
TEST_F(LockWaitsTest, AStopSignalDuringEachWaitEndsTheVisitWithinTwoSeconds) {
  struct Case {
    const char* name;
    const char* file;  // the other node's lock: the whole file or a range
    off_t start;
    off_t length;
    std::vector<Step> steps;  // from the main menu, into the wait
    bool log_kept;
  };
  const Case cases[] = {
      {.name = "KAVRO.LCK held", .file = "KAVRO.LCK", .start = 0, .length = 0,
       .steps = {{"", "q"}}, .log_kept = true},
      {.name = "the usage log's region", .file = "CALLERS.TMP", .start = 1, .length = INT_MAX,
       .steps = {{"", "q"}}, .log_kept = true},
      {.name = "the caller's record", .file = "KAVRO.USR", .start = 0, .length = 61,
       .steps = {{"", "t"}, {"(D)eposit or (W)ithdraw: ", "d"}, {"Amount: ", "5\r"}},
       .log_kept = false},
      {.name = "the jackpot", .file = "KAVRO.LTO", .start = 0, .length = 35,
       .steps = {{"", "s"}, {"[**] SLOTS >", "p"}}, .log_kept = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    bbs.Write("CALLERS.TMP", "");
    auto door = AtTheMenu();
    OtherNode other(bbs.File(c.file), c.start, c.length);
    ASSERT_TRUE(other.held());
    RunSteps(*door, c.steps);
    std::this_thread::sleep_for(300ms);  // in the wait
    const auto stopped = Clock::now();
    kill(door->pid(), SIGTERM);
    ASSERT_EQ(door->Wait(5s), 0) << door->stderr_text();
    EXPECT_LT(Clock::now() - stopped, 2s);
    EXPECT_EQ(MinutesOf(bbs.Read("KAVRO.USR")), 20) << "nothing moved";
    EXPECT_EQ(bbs.Read("SFDOORS.DAT"), door_file_before);
    EXPECT_EQ(bbs.Exists("KVRLOG.1"), c.log_kept);
    EXPECT_EQ(Transferred(), !c.log_kept);
    other.Release(false);
    unlink(bbs.File("KVRLOG.1").c_str());
    unlink(bbs.File("KAVRO.LCK").c_str());
  }
}

// With a lock file left by a dead node, a stop signal at the menu ends the
// visit as soon as without one, and the log is moved.
TEST_F(LockWaitsTest, AStopSignalAtTheMenuWithALeftLockFileEndsAsWithoutOne) {
  for (bool left : {false, true}) {
    SCOPED_TRACE(left ? "a lock file left" : "none");
    SetUp();
    if (left) bbs.Write("KAVRO.LCK", "");
    auto door = AtTheMenu();
    const auto stopped = Clock::now();
    kill(door->pid(), SIGTERM);
    ASSERT_EQ(door->Wait(5s), 0) << door->stderr_text();
    EXPECT_LT(Clock::now() - stopped, 500ms);
    EXPECT_TRUE(Transferred());
    EXPECT_FALSE(bbs.Exists("KAVRO.LCK"));
    unlink(bbs.File("CALLERS.TMP").c_str());
  }
}

}  // namespace
}  // namespace kavro_e2e
