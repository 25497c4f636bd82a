// The activity log's two line layouts, the USLOG switch, and the transfer
// into the usage log: its local-screen report, the append rule, the
// failures that keep the activity log, and sixteen nodes transferring at once.
#include "log/activity_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "storage/text_file.h"
#include "testing/fake_console.h"
#include "testing/in_directory.h"
#include "testing/nodes.h"
#include "testing/scripted_clock.h"
#include "testing/temp_dir.h"

namespace kavro {
namespace {

// Ten blanks and the byte 0xDD stand where a stamped line has its name, date and time. The
// expected texts are compared as raw bytes.
const std::string kContinuation = std::string(10, ' ') + "\xDD";

// Each test works in a temporary directory of its own, made the current one, with a scripted clock
// so that stamps and pauses come out exact. The member order matters: here, log_path and usage are
// built from dir, so dir must be declared before them, and it is destroyed after them.
class ActivityLogTest : public ::testing::Test {
 protected:
  TempDir dir;
  InDirectory here{dir.path()};  // where KAVRO.LCK goes
  ScriptedClock clock;
  FakeConsole console;
  std::string log_path = dir.prefix() + "KVRLOG.7";
  std::string usage = dir.File("CALLERS.TMP");

  void SetUp() override {
    ASSERT_TRUE(here.ok());
    // One-digit fields, so that the expected stamp [1995.01.05](08:04:09) also proves the padding
    // with zeros.
    clock.Set(1995, 1, 5, 8, 4, 9);
  }
  std::vector<std::string> Shown() const { return console.local_lines(); }
  void Transfer() { TransferActivityLog(clock, console, usage, log_path); }
};

TEST_F(ActivityLogTest, LinesAreStampedOrIndentedAsContinuations) {
  WriteActivityLog(clock, console, log_path, true, "User JOHN DOE entered KAVRO!");
  // Moves the time but not the date, so the closing line must read the clock afresh and not reuse
  // the opening stamp.
  clock.SetTimeOfDay(23, 59, 58);
  WriteActivityLog(clock, console, log_path, false, "PA: Deposited 5 minute(s) to account.");
  WriteActivityLog(clock, console, log_path, true, "User JOHN DOE exited KAVRO.");
  EXPECT_EQ(dir.Read("KVRLOG.7"),
            "    KAVRO [1995.01.05](08:04:09) User JOHN DOE entered KAVRO!\r\n" + kContinuation +
                "PA: Deposited 5 minute(s) to account.\r\n"
                "    KAVRO [1995.01.05](23:59:58) User JOHN DOE exited KAVRO.\r\n");
}

TEST_F(ActivityLogTest, TextIsCutAt255AndAnOldLogIsContinued) {
  // The old log ends in a Ctrl-Z. The new line must take its place, or the text after it would lie
  // behind an end-of-file mark.
  dir.Write("KVRLOG.7", "left from a crash\r\n\x1A");
  // The cut counts the text alone: 11 bytes of prefix, 255 of the 300 x's and the CR LF make a
  // line of 268 bytes.
  WriteActivityLog(clock, console, log_path, false, std::string(300, 'x'));
  EXPECT_EQ(dir.Read("KVRLOG.7"),
            "left from a crash\r\n" + kContinuation + std::string(255, 'x') + "\r\n");
}

TEST_F(ActivityLogTest, ControlCharactersOfANameAreWrittenAsEscapes) {
  // An escape sequence, and a line end that would start a forged line.
  WriteActivityLog(clock, console, log_path, true,
                   "User EVIL\x1b[2J\x1b]0;x\x07\r\n    KAVRO [ entered KAVRO!");
  // 0x90 lies above the control range and must pass unchanged, unlike the bytes above: 0x1B
  // becomes ^[ and 0x07 becomes ^G, each being the code plus 0x40 after a caret.
  WriteActivityLog(clock, console, log_path, false, "PA: New account created for JOS\x90.");
  EXPECT_EQ(dir.Read("KVRLOG.7"),
            "    KAVRO [1995.01.05](08:04:09) User EVIL^[[2J^[]0;x^G^M^J    KAVRO [ entered "
            "KAVRO!\r\n" +
                kContinuation + "PA: New account created for JOS\x90.\r\n");
}

TEST_F(ActivityLogTest, ALineAKilledVisitLeftHalfWrittenIsEndedFirst) {
  // No CR LF at the end: without one added first, the next event would be glued to "User CALLE".
  dir.Write("KVRLOG.7", "    KAVRO [1995.01.05](08:04:09) User CALLE");
  WriteActivityLog(clock, console, log_path, false, "RC: Journal of node 7 removed.");
  EXPECT_EQ(dir.Read("KVRLOG.7"), "    KAVRO [1995.01.05](08:04:09) User CALLE\r\n" +
                                      kContinuation + "RC: Journal of node 7 removed.\r\n");
}

TEST_F(ActivityLogTest, LogThatCannotBeOpenedLosesTheLineSilently) {
  log_path = dir.prefix() + "missing/KVRLOG.7";
  WriteActivityLog(clock, console, log_path, true, "User JOHN DOE entered KAVRO!");
  EXPECT_TRUE(Shown().empty());
}

TEST_F(ActivityLogTest, EmptyLogTransfersNoLines) {
  // An empty log is still a log: it is transferred with a count of 0 and deleted, where a missing
  // one is reported as an error.
  dir.Write("KVRLOG.7", "");
  Transfer();
  const std::string log = dir.prefix() + "KVRLOG.7";
  EXPECT_EQ(Shown(), (std::vector<std::string>{
                         "[*]", "Transfering " + log + " to " + usage + "...Done. [0 Line(s)]"}));
  EXPECT_EQ(dir.Read("CALLERS.TMP"), "");
  EXPECT_FALSE(dir.Exists("KVRLOG.7"));
  EXPECT_FALSE(dir.Exists("KAVRO.LCK"));
}

TEST_F(ActivityLogTest, LinesReplaceTheCtrlZThatEndsTheUsageLog) {
  dir.Write("CALLERS.TMP", "BBS line\r\n\x1A");
  WriteActivityLog(clock, console, log_path, true, "User JOHN DOE entered KAVRO!");
  WriteActivityLog(clock, console, log_path, false, "PA: Withdrew 3 minute(s) from account.");
  // A third line, too long and ended by a bare LF. It must arrive as 255 y's with CR LF and count
  // once, its tail dropped and not carried into a fourth line.
  dir.Write("KVRLOG.7", dir.Read("KVRLOG.7") + std::string(300, 'y') + "\n");
  const std::string log = dir.Read("KVRLOG.7");
  Transfer();
  EXPECT_EQ(dir.Read("CALLERS.TMP"),
            "BBS line\r\n"
            "    KAVRO [1995.01.05](08:04:09) User JOHN DOE entered KAVRO!\r\n" +
                kContinuation + "PA: Withdrew 3 minute(s) from account.\r\n" +
                std::string(255, 'y') + "\r\n");
  EXPECT_NE(Shown().back().find("Done. [3 Line(s)]"), std::string::npos);
}

TEST_F(ActivityLogTest, MissingActivityLogIsReportedAndTheUsageLogLeftAlone) {
  Transfer();
  // The star comes first: the lock is tried for before the activity log is found missing, and must
  // be released on this path too.
  EXPECT_EQ(Shown(),
            (std::vector<std::string>{"[*]", "Error accessing file, " + dir.prefix() + "KVRLOG.7!",
                                      "Log file not saved..."}));
  EXPECT_FALSE(dir.Exists("CALLERS.TMP"));
  EXPECT_FALSE(dir.Exists("KAVRO.LCK"));
}

TEST_F(ActivityLogTest, UsageLogThatNeverOpensIsGivenUpAndTheActivityLogKept) {
  struct Case {
    const char* what;
    std::string usage;
    long waited_ms;
  };
  const Case cases[] = {
      // Neither ever becomes a file: no waiting for them.
      {.what = "a directory", .usage = dir.File("CALLERS.TMP"), .waited_ms = 0},
      {.what = "a FIFO", .usage = dir.File("CALLERS.FIFO"), .waited_ms = 0},
      {.what = "in a path that does not exist",
       .usage = dir.File("nodir/CALLERS.TMP"),
       .waited_ms = 0},
  };
  ASSERT_EQ(mkdir(dir.File("CALLERS.TMP").c_str(), 0755), 0);
  // Nobody has the other end open, so a plain write-only open would block here for good.
  ASSERT_EQ(mkfifo(dir.File("CALLERS.FIFO").c_str(), 0666), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("KVRLOG.7", "a line\r\n");
    // The clock and the console serve all the cases and keep adding up, so each case is judged by
    // what it added: the second one's screen lines start at index 3.
    long before = clock.slept_ms();
    const auto shown = static_cast<long>(Shown().size());
    TransferActivityLog(clock, console, c.usage, log_path);
    const std::vector<std::string> all = Shown();
    std::vector<std::string> now(all.begin() + shown, all.end());
    EXPECT_EQ(now, (std::vector<std::string>{"[*]", "Error accessing file, " + c.usage + "!",
                                             "Log file not saved..."}));
    EXPECT_EQ(clock.slept_ms() - before, c.waited_ms);
    EXPECT_EQ(dir.Read("KVRLOG.7"), "a line\r\n");
    EXPECT_FALSE(dir.Exists("KAVRO.LCK"));
  }
}

TEST_F(ActivityLogTest, CopyWaitsForAnotherNodesRegionLockAndLandsAfterItsLines) {
  dir.Write("CALLERS.TMP", "start\r\n");
  dir.Write("KVRLOG.7", "mine\r\n");
  // A node that got past a lock file judged gone is still copying.
  int other = open(dir.File("CALLERS.TMP").c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  // Both holders live in this one process, so the test relies on a region lock that belongs to the
  // open file and not to the process.
  ASSERT_EQ(LockRegion(other, Lock, 1, 2147483647), 0);
  int pauses = 0;
  clock.on_sleep = [&](int) {
    if (++pauses == 3) {  // three of the region wait's pauses
      // "start" and its CR LF fill bytes 0 to 6, so these 8 bytes go in at 7 and move the end to
      // 15. A copy that looked up the end before it had the region lock would write at 7, over
      // them.
      EXPECT_EQ(pwrite(other, "theirs\r\n", 8, 7), 8);
      EXPECT_EQ(LockRegion(other, Unlock, 1, 2147483647), 0);
    }
  };
  Transfer();
  close(other);
  EXPECT_EQ(dir.Read("CALLERS.TMP"), "start\r\ntheirs\r\nmine\r\n");
}

TEST(ActivityLogNodesTest, SixteenNodesTransferringAtOnceLeaveContiguousBlocks) {
  TempDir dir;
  // The nodes meet at KAVRO.LCK through the current directory, as no path for it is passed to the
  // transfer.
  InDirectory here(dir.path());
  ASSERT_TRUE(here.ok());
  constexpr int kNodes = 16;
  constexpr int kLines = 40;
  for (int node = 1; node <= kNodes; ++node) {
    std::string log;
    for (int line = 0; line < kLines; ++line) {
      // Node and line number travel in the text, so that order and ownership can be checked from
      // the usage log alone.
      log += "NODE " + std::to_string(node) + " LINE " + std::to_string(line) + "\r\n";
    }
    dir.Write("KVRLOG." + std::to_string(node), log);
  }
  dir.Write("CALLERS.TMP", "BBS\r\n\x1A");
  auto codes = RunNodes(kNodes, [&](int index) {
    SystemClock clock;
    FakeConsole console;
    TransferActivityLog(clock, console, dir.File("CALLERS.TMP"),
                        dir.prefix() + "KVRLOG." + std::to_string(index + 1));
    return 0;
  });
  EXPECT_EQ(codes, std::vector<int>(kNodes, 0));
  std::istringstream usage(dir.Read("CALLERS.TMP"));
  std::string line;
  ASSERT_TRUE(std::getline(usage, line));
  // getline drops the LF but keeps the CR. The Ctrl-Z must be gone, or it would open the next
  // line.
  EXPECT_EQ(line, "BBS\r");
  // Each node's lines must come as one block, in order.
  std::map<int, int> next_line;
  int current = 0;
  int total = 0;
  while (std::getline(usage, line)) {
    int node = 0, number = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "NODE %d LINE %d", &node, &number), 2) << line;
    if (number == 0) {
      EXPECT_EQ(next_line.count(node), 0u) << "node " << node << " appears twice";
      current = node;
    }
    EXPECT_EQ(node, current) << "lines of node " << node << " inside node " << current << "'s";
    // The entry starts at 0 and grows by one a line, so a lost, doubled or swapped line shows up
    // as a wrong number.
    EXPECT_EQ(number, next_line[node]++) << line;
    ++total;
  }
  // 16 times 40 is 640. The total catches what the loop cannot see: a block that breaks off early,
  // or a node with no lines at all.
  EXPECT_EQ(total, kNodes * kLines);
  for (int node = 1; node <= kNodes; ++node) {
    EXPECT_FALSE(dir.Exists("KVRLOG." + std::to_string(node)));
  }
  EXPECT_FALSE(dir.Exists("KAVRO.LCK"));
}

}  // namespace
}  // namespace kavro
