// Nothing lost, whatever stops the door: a stop signal from the BBS, kill -9
// at every step that matters, a full disk at the end, hostile files behind
// the names the door opens, and two nodes after one balance. Each runs the
// real binary and then checks the files as the BBS and the next visit find
// them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bbs_dir.h"
#include "door_process.h"
#include "records.h"

namespace kavro_e2e {
namespace {

using namespace std::chrono_literals;

constexpr int kExtraSecondsLine = 15;  // 0-based line of the door file
constexpr int kStartMinutes = 20;

struct Step {
  std::string wait_for;
  std::string type;
};

// A visit that deposits five minutes and takes two back: the BBS ends
// three minutes down, the account three up.
std::vector<Step> DepositThenWithdraw() {
  return {{"[y/N]", "n"},
          {"MAIN MENU >", "t"},
          {"(D)eposit or (W)ithdraw: ", "d"},
          {"Amount: ", "5\r"},
          {"< ENTER >", "\r"},
          {"MAIN MENU >", "t"},
          {"(D)eposit or (W)ithdraw: ", "w"},
          {"Amount: ", "2\r"},
          {"< ENTER >", "\r"},
          {"MAIN MENU >", "q"}};
}

// The caller's record as a visit earlier today left it, so that no daily
// lotto comes between the greeting and the menu.
std::string TodaysRecord(const std::string& name, int32_t minutes) {
  return Record(name, TodaysDayNumber(), 0, minutes, 0);
}

class RecoveryTest : public ::testing::Test {
 protected:
  BbsDir bbs;

  void SetUp() override { bbs.Write("KAVRO.CFG", "PORT1=STDIO\r\nHOSTB=OTHER\r\nXFERS=ON\r\n"); }

  std::string DoorFile(const std::string& name, int node) {
    std::vector<std::string> lines = SampleDoorLines();
    lines[1] = name;
    lines[8] = bbs.path() + "/";
    lines[23] = std::to_string(node);
    std::string file = "NODE" + std::to_string(node) + ".DAT";
    bbs.WriteDoorFile(lines, file);
    return file;
  }
  std::unique_ptr<DoorProcess> Start(const std::string& door_file,
                                     std::map<std::string, std::string> env = {}) {
    DoorOptions options;
    options.cwd = bbs.path();
    options.args = {bbs.File(door_file)};
    options.env = std::move(env);
    return std::make_unique<DoorProcess>(options);
  }
  // Runs the steps as far as the door goes along; false once it stops.
  static bool Run(DoorProcess& door, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      if (!door.Expect(step.wait_for)) return false;
      door.Type(step.type);
    }
    return true;
  }
  int ExtraSeconds(const std::string& door_file) {
    return std::stoi(bbs.ReadLines(door_file)[kExtraSecondsLine]);
  }
  int AccountMinutes() { return MinutesOf(bbs.Read("KAVRO.USR")); }
  void StopAtEveryStep(const std::string& kind);
  // Every file in the BBS directory whose name starts with prefix.
  std::vector<std::string> FilesStarting(const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(bbs.path())) {
      std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) == 0) names.push_back(name);
    }
    return names;
  }
};

TEST_F(RecoveryTest, ASignalMidVisitEndsItAsAHangUpWithTheDepositOnBothSides) {
  for (int number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(number));
    bbs.Write("KAVRO.USR", TodaysRecord("JOHN DOE", kStartMinutes));
    std::remove(bbs.File("CALLERS.TMP").c_str());
    const std::string file = DoorFile("JOHN DOE", 1);
    auto door = Start(file);
    ASSERT_TRUE(Run(*door, {{"[y/N]", "n"},
                            {"MAIN MENU >", "t"},
                            {"(D)eposit or (W)ithdraw: ", "d"},
                            {"Amount: ", "5\r"}}));
    ASSERT_TRUE(door->Expect("< ENTER >")) << door->received();
    const auto signalled = std::chrono::steady_clock::now();
    kill(door->pid(), number);
    // A second signal during the ending changes nothing.
    usleep(20 * 1000);
    kill(door->pid(), number);
    EXPECT_EQ(door->Wait(5s), 0) << door->stderr_text();
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, 2s);
    EXPECT_EQ(AccountMinutes(), kStartMinutes + 5);
    EXPECT_EQ(ExtraSeconds(file), -300);
    EXPECT_TRUE(FilesStarting("KVRJRNL").empty());
    EXPECT_FALSE(bbs.Exists("KVRLOG.1")) << "the log is transferred";
    const std::string usage = bbs.Read("CALLERS.TMP");
    EXPECT_NE(usage.find("PA: Deposited 5 minute(s) to account."), std::string::npos) << usage;
    EXPECT_NE(usage.find("User JOHN DOE exited KAVRO."), std::string::npos) << usage;
  }
}

// A full disk where the caller's deposit must set its record's owner mark:
// the deposit fails before the record is written (its Begin line stands
// with no mark), the door ends with the disk-write error, and the account
// and the door file keep what they held, after the next visit's recovery
// too.
TEST_F(RecoveryTest, AFullDiskOnTheMarksEndsTheVisitWithNothingMoved) {
  bbs.Write("KAVRO.USR", TodaysRecord("JOHN DOE", kStartMinutes));
  const std::string file = DoorFile("JOHN DOE", 1);
  const std::string door_file = bbs.Read(file);
  const int extra = ExtraSeconds(file);
  {
    auto door = Start(file, {{"KAVRO_FAULT", "mark.set:enospc"}});
    Run(*door, {{"[y/N]", "n"},
                {"MAIN MENU >", "t"},
                {"(D)eposit or (W)ithdraw: ", "d"},
                {"Amount: ", "5\r"}});
    EXPECT_EQ(door->Wait(), 101) << door->received();
    EXPECT_NE(door->stderr_text().find("Runtime error 101"), std::string::npos)
        << door->stderr_text();
  }
  EXPECT_EQ(AccountMinutes(), kStartMinutes);
  EXPECT_EQ(bbs.Read(file), door_file);
  auto next = Start(file);
  ASSERT_TRUE(Run(*next, {{"[y/N]", "n"}, {"MAIN MENU >", "q"}})) << next->received();
  ASSERT_EQ(next->Wait(), 0) << next->stderr_text();
  EXPECT_EQ(AccountMinutes(), kStartMinutes);
  EXPECT_EQ(ExtraSeconds(file), extra) << "the next visit moved nothing either";
  EXPECT_TRUE(FilesStarting("KVRJRNL").empty());
  EXPECT_TRUE(FilesStarting("KVROUT").empty());
  EXPECT_EQ(bbs.Read("CALLERS.TMP").find("Could not tell"), std::string::npos);
}

// A BBS that runs doors on a pseudo-terminal (socat's pty mode) and stops
// the door when the caller disconnects: the visit still ends settled.
TEST_F(RecoveryTest, ACallerLeavingASocatPtyServerLeavesTheDepositOnBothSides) {
  if (std::system("command -v socat > /dev/null 2>&1") != 0) GTEST_SKIP() << "no socat";
  bbs.Write("KAVRO.USR", TodaysRecord("JOHN DOE", kStartMinutes));
  const std::string file = DoorFile("JOHN DOE", 1);
  int in[2], out[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  const pid_t socat = fork();
  ASSERT_GE(socat, 0);
  if (socat == 0) {
    if (chdir(bbs.path().c_str()) != 0) _exit(126);
    setsid();
    dup2(in[0], 0);
    dup2(out[1], 1);
    const std::string exec =
        std::string("EXEC:") + KAVRO_BINARY + " " + bbs.File(file) + ",pty,raw,echo=0,setsid,ctty";
    execlp("socat", "socat", "-", exec.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  std::string got;
  auto expect = [&](const std::string& text) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (got.find(text) == std::string::npos && std::chrono::steady_clock::now() < until) {
      pollfd p{out[0], POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    const bool found = got.find(text) != std::string::npos;
    if (found) got.erase(0, got.find(text) + text.size());
    return found;
  };
  auto type = [&](const std::string& keys) {
    ASSERT_EQ(write(in[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  };
  ASSERT_TRUE(expect("[y/N]")) << got;
  type("n");
  ASSERT_TRUE(expect("MAIN MENU >")) << got;
  type("t");
  ASSERT_TRUE(expect("(D)eposit or (W)ithdraw: "));
  type("d");
  ASSERT_TRUE(expect("Amount: "));
  type("5\r");
  ASSERT_TRUE(expect("< ENTER >"));
  close(in[1]);  // the caller disconnects
  int status = 0;
  waitpid(socat, &status, 0);
  close(out[0]);
  // socat may end before the door has finished its ending.
  const auto until = std::chrono::steady_clock::now() + 3s;
  while ((bbs.Exists("KVRLOG.1") || !FilesStarting("KVRJRNL").empty()) &&
         std::chrono::steady_clock::now() < until)
    usleep(20 * 1000);
  EXPECT_EQ(AccountMinutes(), kStartMinutes + 5);
  EXPECT_EQ(ExtraSeconds(file), -300);
  EXPECT_TRUE(FilesStarting("KVRJRNL").empty());
  EXPECT_FALSE(bbs.Exists("KVRLOG.1")) << "the log is transferred";
  EXPECT_NE(bbs.Read("CALLERS.TMP").find("PA: Deposited 5 minute(s) to account."),
            std::string::npos);
}

// The steps of a visit as the fault points number them, learnt from one
// run that goes through.
int CountFaultPoints(const std::string& trace) {
  std::ifstream in(trace);
  int count = 0;
  std::string line;
  while (std::getline(in, line)) ++count;
  return count;
}

// The visit of DepositThenWithdraw stopped at every fault point it passes
// (`kind` after the point's number: "" kills, ":powercut" first takes back
// every write since the last flush of any file, as a power cut would;
// ":eio" fails that step as a failing disk does, and the visit ends as
// that failure says), then the next visit on the node: the account and the
// door file show each transfer with the BBS on both sides or on neither.
void RecoveryTest::StopAtEveryStep(const std::string& kind) {
  const std::string trace = bbs.File("trace.txt");
  bbs.Write("KAVRO.USR", TodaysRecord("JOHN DOE", kStartMinutes));
  const std::string file = DoorFile("JOHN DOE", 1);
  {
    auto door = Start(file, {{"KAVRO_FAULT_TRACE", trace}});
    ASSERT_TRUE(Run(*door, DepositThenWithdraw())) << door->received() << door->stderr_text();
    ASSERT_EQ(door->Wait(), 0) << door->stderr_text();
    ASSERT_EQ(AccountMinutes(), kStartMinutes + 3);
    ASSERT_EQ(ExtraSeconds(file), -180);
  }
  const int points = CountFaultPoints(trace);
  const bool failing = kind == ":eio";
  ASSERT_GT(points, 8) << "journal lines, record writes and the hand-over";
  {
    std::ifstream in(trace);
    const std::string passes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const char* point : {" journal.append\n", " journal.flush\n", " mark.set\n", " record.write\n",
                              " mark.clear\n", " handover.write\n", " handover.rename\n", " journal.remove\n"})
      EXPECT_NE(passes.find(point), std::string::npos) << point << " is passed by the visit";
  }
  int reversed_runs = 0;
  int handed_over_runs = 0;
  for (int n = 1; n <= points; ++n) {
    SCOPED_TRACE("stopped at fault point " + std::to_string(n) + kind);
    bbs.Write("KAVRO.USR", TodaysRecord("JOHN DOE", kStartMinutes));
    std::remove(bbs.File("CALLERS.TMP").c_str());
    DoorFile("JOHN DOE", 1);
    {
      auto door = Start(file, {{"KAVRO_FAULT", std::to_string(n) + kind}});
      Run(*door, DepositThenWithdraw());
      const int code = door->Wait();
      if (failing) {
        // A failure the visit reports itself, or one it need not (a mark
        // that cannot be cleared once its transaction is done is put right
        // by the visit's own end): never a crash, never a hang.
        ASSERT_TRUE(code == 0 || code == 2 || code == 101) << code << door->stderr_text();
      } else {
        ASSERT_EQ(code, 128 + SIGKILL) << door->stderr_text();
      }
    }
    const int handed_minutes = -ExtraSeconds(file) / 60;
    const bool journal_left = !FilesStarting("KVRJRNL").empty();
    // A temporary door file staged before the kill is removed by the next
    // visit once it is older than a door on another machine could still be
    // writing; the kill is dated back past that.
    for (const std::string& temp : FilesStarting(".kavro-")) {
      const auto old = std::filesystem::file_time_type::clock::now() - 2min;
      std::filesystem::last_write_time(bbs.File(temp), old);
    }
    // The next visit on the node puts the dead one right before it greets.
    auto next = Start(file);
    ASSERT_TRUE(Run(*next, {{"[y/N]", "n"}, {"MAIN MENU >", "q"}})) << next->received();
    ASSERT_EQ(next->Wait(), 0) << next->stderr_text();
    EXPECT_EQ(-ExtraSeconds(file) / 60, handed_minutes) << "the next visit moved nothing";
    EXPECT_EQ(AccountMinutes() - kStartMinutes, handed_minutes)
        << "what the account gained is what the BBS gave up";
    EXPECT_TRUE(FilesStarting("KVRJRNL").empty());
    EXPECT_TRUE(FilesStarting(".kavro-").empty());
    // What recovery did reaches the usage log with the next visit's lines.
    const std::string usage = bbs.Read("CALLERS.TMP");
    // (A failing visit puts itself right and logs it in the same file.)
    if (!failing) {
      EXPECT_EQ(usage.find("RC: ") != std::string::npos, journal_left) << usage;
    }
    EXPECT_EQ(usage.find("Could not tell"), std::string::npos) << usage;
    if (usage.find(" reversed: ") != std::string::npos) ++reversed_runs;
    if (handed_minutes == 3) ++handed_over_runs;
  }
  // Stops before the door file's rename reverse what was moved; stops
  // after it leave the transfers standing.
  EXPECT_GT(reversed_runs, 0);
  EXPECT_GT(handed_over_runs, 0);
}

TEST_F(RecoveryTest, KillNineAtEveryStepLeavesTheAccountAndTheDoorFileAgreeingAfterRecovery) {
  StopAtEveryStep("");
}

TEST_F(RecoveryTest, APowerCutAtEveryStepLeavesTheAccountAndTheDoorFileAgreeingAfterRecovery) {
  StopAtEveryStep(":powercut");
}

TEST_F(RecoveryTest, AFailingDiskAtEveryStepLeavesTheAccountAndTheDoorFileAgreeingAfterRecovery) {
  StopAtEveryStep(":eio");
}

// Synchronet acts on MODUSER.DAT and never reads DOOR32.SYS back:
// MODUSER.DAT is renamed after the drop file, and its rename is the
// hand-over. A failed rename, or a kill, at any step of the hand-over leaves
// the bank and MODUSER.DAT agreeing: the account up by what MODUSER.DAT
// takes off the caller's minute bank, or MODUSER.DAT absent and the
// account as it was, once the next visit has put the dead one right.
TEST_F(RecoveryTest, SynchronetsModUserDatIsTheHandOverWhateverStopsIt) {
  const std::string board = std::string(KAVRO_SOURCE_DIR) + "/tests/e2e/drop_files/synchronet/";
  bbs.Write("KAVRO.CFG", "PORT1=STDIO\r\n");  // the host from DOOR32.SYS line 4
  std::filesystem::create_directories(bbs.File("data/user"));
  std::filesystem::copy_file(board + "user.tab", bbs.File("data/user/user.tab"));
  const std::map<std::string, std::string> host = {{"SBBSDATA", bbs.File("data/")}};
  const std::string door32 = [&] {
    std::ifstream in(board + "DOOR32.SYS", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  const struct {
    std::string fault;
    int exit_code;
    bool handed_over;
    bool drop_file_rewritten;
  } cases[] = {
      {"handover.rename:eio", 101, false, false},    // the drop file's rename fails
      {"handover.rename@2:eio", 101, false, true},   // MODUSER.DAT's, after the drop file's
      {"handover.write", 128 + SIGKILL, false, false},
      {"handover.write@2", 128 + SIGKILL, false, false},
      {"handover.rename", 128 + SIGKILL, false, false},
      {"handover.rename@2", 128 + SIGKILL, false, true},  // killed between the two renames
      {"handover.done", 128 + SIGKILL, true, true},       // after MODUSER.DAT's
      {"", 0, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault.empty() ? "no fault" : c.fault);
    bbs.Write("KAVRO.USR", TodaysRecord("Johnny", kStartMinutes));
    bbs.Write("DOOR32.SYS", door32);
    std::remove(bbs.File("MODUSER.DAT").c_str());
    std::map<std::string, std::string> env = host;
    if (!c.fault.empty()) env["KAVRO_FAULT"] = c.fault;
    {
      auto door = Start("DOOR32.SYS", env);
      ASSERT_TRUE(Run(*door, DepositThenWithdraw())) << door->received() << door->stderr_text();
      EXPECT_EQ(door->Wait(), c.exit_code) << door->stderr_text();
    }
    // What Synchronet reads once the door has ended; then it removes
    // MODUSER.DAT, as it does before it starts a door again.
    const bool moduser = bbs.Exists("MODUSER.DAT");
    EXPECT_EQ(moduser, c.handed_over);
    if (moduser) {
      // The drop file's LF line ends: line 1 no credits, 2-8 nothing, 9 the bank.
      EXPECT_EQ(bbs.Read("MODUSER.DAT"), "0\n\n\n\n\n\n\n\n-3\n") << "5 minutes deposited, 2 withdrawn";
    }
    EXPECT_EQ(bbs.Read("DOOR32.SYS") != door32, c.drop_file_rewritten);
    std::remove(bbs.File("MODUSER.DAT").c_str());
    for (const std::string& temp : FilesStarting(".kavro-")) {
      const auto old = std::filesystem::file_time_type::clock::now() - 2min;
      std::filesystem::last_write_time(bbs.File(temp), old);
    }
    bbs.Write("DOOR32.SYS", door32);
    auto next = Start("DOOR32.SYS", host);
    ASSERT_TRUE(Run(*next, {{"[y/N]", "n"}, {"MAIN MENU >", "q"}})) << next->received();
    ASSERT_EQ(next->Wait(), 0) << next->stderr_text();
    EXPECT_FALSE(bbs.Exists("MODUSER.DAT")) << "the next visit moved nothing";
    EXPECT_EQ(AccountMinutes(), kStartMinutes + (moduser ? 3 : 0))
        << "the bank gained what MODUSER.DAT took off the caller";
    EXPECT_TRUE(FilesStarting("KVRJRNL").empty());
    EXPECT_TRUE(FilesStarting(".kavro-").empty());
  }
}

// The next visit on the dead visit's node may be writing that node's
// activity log, or moving it into the usage log, while another node puts
// the dead visit right: recovery writes its lines only to its own node's
// log, so each log has one writer and no line is lost between two.
TEST_F(RecoveryTest, AnotherNodesRecoveryLogsInItsOwnActivityLog) {
  bbs.Write("KAVRO.USR", TodaysRecord("JOHN DOE", kStartMinutes));
  const std::string dead_file = DoorFile("JOHN DOE", 2);
  {
    auto door = Start(dead_file);
    ASSERT_TRUE(Run(*door, {{"[y/N]", "n"},
                            {"MAIN MENU >", "t"},
                            {"(D)eposit or (W)ithdraw: ", "d"},
                            {"Amount: ", "5\r"},
                            {"< ENTER >", ""}}))
        << door->received();
    kill(door->pid(), SIGKILL);
    ASSERT_EQ(door->Wait(), 128 + SIGKILL);
  }
  ASSERT_EQ(AccountMinutes(), kStartMinutes + 5);
  const std::string dead_log = bbs.Read("KVRLOG.2");
  ASSERT_NE(dead_log.find("Deposited 5 minute(s)"), std::string::npos) << dead_log;

  auto next = Start(DoorFile("JOHN DOE", 1));
  ASSERT_TRUE(Run(*next, {{"[y/N]", "n"}, {"MAIN MENU >", "q"}})) << next->received();
  ASSERT_EQ(next->Wait(), 0) << next->stderr_text();
  EXPECT_EQ(AccountMinutes(), kStartMinutes) << "the dead visit's deposit is reversed";
  EXPECT_EQ(bbs.Read("KVRLOG.2"), dead_log) << "the dead node's log is left to its own next visit";
  const std::string usage = bbs.Read("CALLERS.TMP");
  const std::size_t putting_right = usage.find("RC: Putting right the visit of JOHN DOE on node 2 (journal ");
  const std::size_t entered = usage.find("User JOHN DOE entered KAVRO!");
  EXPECT_NE(putting_right, std::string::npos) << usage;
  EXPECT_LT(putting_right, entered) << "recovery comes before this node's greeting: " << usage;
}

TEST_F(RecoveryTest, AFullDiskAtTheEndLeavesTheDoorFileAndReversesTheTransfers) {
  const std::string data = bbs.File("data");
  mkdir(data.c_str(), 0755);
  if (mount("tmpfs", data.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  struct Unmount {
    std::string at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{data};
  // The records and the door file on the small disk; the usage log beside.
  bbs.Write("KAVRO.CFG", "PORT1=STDIO\r\nHOSTB=OTHER\r\nXFERS=ON\r\nFPATH=" + data + "\r\n");
  bbs.Write("data/KAVRO.USR", TodaysRecord("JOHN DOE", kStartMinutes));
  std::vector<std::string> lines = SampleDoorLines();
  lines[8] = bbs.path() + "/";
  bbs.WriteDoorFile(lines, "data/SFDOORS.DAT");
  const std::string door_file = bbs.Read("data/SFDOORS.DAT");
  auto door = Start("data/SFDOORS.DAT");
  ASSERT_TRUE(Run(*door, {{"[y/N]", "n"},
                          {"MAIN MENU >", "t"},
                          {"(D)eposit or (W)ithdraw: ", "d"},
                          {"Amount: ", "5\r"},
                          {"< ENTER >", "\r"},
                          {"MAIN MENU >", ""}}));
  ASSERT_EQ(MinutesOf(bbs.Read("data/KAVRO.USR")), kStartMinutes + 5);
  {
    std::ofstream filler(data + "/FILLER", std::ios::binary);
    std::string block(512, 'x');
    while (filler.write(block.data(), block.size())) {
    }
  }
  door->Type("q");
  EXPECT_EQ(door->Wait(), 101) << door->stderr_text();
  EXPECT_NE(door->stderr_text().find("Runtime error 101"), std::string::npos)
      << door->stderr_text();
  EXPECT_EQ(bbs.Read("data/SFDOORS.DAT"), door_file);
  EXPECT_EQ(MinutesOf(bbs.Read("data/KAVRO.USR")), kStartMinutes) << "the deposit is reversed";
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(data)) {
    std::string name = entry.path().filename().string();
    if (name.rfind(".kavro-", 0) == 0 || name.rfind("KVRJRNL", 0) == 0) left.push_back(name);
  }
  EXPECT_TRUE(left.empty()) << left.front();
}

// Whatever sits behind a name the door opens, the visit ends within its
// bound and says what that name's failure says.
TEST_F(RecoveryTest, FifosDevicesAndDirectoriesBehindTheNamesNeverHoldTheNode) {
  struct Case {
    std::string name;  // in the BBS directory
    std::string kind;  // fifo, zero (a device that reads zeros for ever), dir
    int code;          // the exit code
    std::string says;  // on the caller's line or the local screen
  };
  const Case cases[] = {
      {.name = "KAVRO.USR", .kind = "fifo", .code = 2, .says = "Unable to access accounts"},
      {.name = "KAVRO.USR", .kind = "zero", .code = 2, .says = "Unable to access accounts"},
      {.name = "KAVRO.USR", .kind = "dir", .code = 2, .says = "Unable to access accounts"},
      {.name = "KAVRO.CFG", .kind = "fifo", .code = 0, .says = "Thank you"},
      {.name = "KAVRO.CFG", .kind = "zero", .code = 0, .says = "Thank you"},
      {.name = "SUPPORT.BBS", .kind = "fifo", .code = 0, .says = "Thank you"},
      {.name = "SUPPORT.BBS", .kind = "zero", .code = 0, .says = "Thank you"},
      {.name = "KAVRO.ANS", .kind = "fifo", .code = 0, .says = "Thank you"},
      {.name = "KAVRO.ANS", .kind = "zero", .code = 0, .says = "Thank you"},
      {.name = "SFEVENTS.DAT", .kind = "fifo", .code = 0, .says = "Thank you"},
      {.name = "SFEVENTS.DAT", .kind = "zero", .code = 0, .says = "Thank you"},
      {.name = "CALLERS.TMP", .kind = "fifo", .code = 0, .says = "Thank you"},
      {.name = "CALLERS.TMP", .kind = "zero", .code = 0, .says = "Thank you"},
      {.name = "KAVRO.LCK", .kind = "dir", .code = 0, .says = "Thank you"},
  };
  bool skipped_devices = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " as " + c.kind);
    BbsDir own;
    own.Write("KAVRO.USR", TodaysRecord("JOHN DOE", kStartMinutes));
    if (c.name != "KAVRO.CFG") own.Write("KAVRO.CFG", "PORT1=STDIO\r\nHOSTB=OTHER\r\nXFERS=ON\r\n");
    std::remove(own.File(c.name).c_str());
    if (c.kind == "fifo") {
      ASSERT_EQ(mkfifo(own.File(c.name).c_str(), 0666), 0);
    } else if (c.kind == "zero") {
      if (!own.MakeZeroDevice(c.name)) {
        skipped_devices = true;
        continue;
      }
    } else {
      ASSERT_EQ(mkdir(own.File(c.name).c_str(), 0755), 0);
    }
    std::vector<std::string> lines = SampleDoorLines();
    lines[8] = own.path() + "/";
    own.WriteDoorFile(lines);
    DoorOptions options;
    options.cwd = own.path();
    options.args = {own.File("SFDOORS.DAT")};
    // Without KAVRO.CFG no PORT1 line names COM1's device: the caller is
    // on standard I/O, here a pseudo-terminal.
    if (c.name == "KAVRO.CFG") options.link = CallerLink::kPty;
    const auto start = std::chrono::steady_clock::now();
    DoorProcess door(options);
    if (c.code == 0) {
      if (door.Expect("Special Effects? ", 5s)) {
        door.Type("n");
        if (door.Expect("Quit to BBS", 5s)) door.Type("q");
      }
    }
    const int code = door.Wait(40s);
    EXPECT_EQ(code, c.code) << door.received() << door.stderr_text();
    // The KAVRO.LCK wait is the slowest bound: about 23 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - start, c.name == "KAVRO.LCK" ? 30s : 8s);
    const std::string all = door.received() + door.stderr_text();
    EXPECT_NE(all.find(c.says), std::string::npos) << all;
  }
  if (skipped_devices) GTEST_SKIP() << "the device cases need root, to make the devices (mknod)";
}

TEST_F(RecoveryTest, ADeviceAsTheDoorFileGivesTheFormatMessage) {
  if (!bbs.MakeZeroDevice("ZERO.DAT")) GTEST_SKIP() << "needs root, to make the device (mknod)";
  DoorOptions options;
  options.cwd = bbs.path();
  options.args = {bbs.File("ZERO.DAT")};
  const auto start = std::chrono::steady_clock::now();
  DoorProcess door(options);
  EXPECT_EQ(door.Wait(10s), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  EXPECT_NE(door.stderr_text().find("Problem with format of line [1] of BBS file \"" +
                                    bbs.File("ZERO.DAT") + "\"."),
            std::string::npos)
      << door.stderr_text();
}

TEST_F(RecoveryTest, TwoNodesAfterOneBalanceGetItOnceAndTheOtherIsToldWhatIsLeft) {
  bbs.Write("KAVRO.USR", TodaysRecord("JOHN DOE", 10));
  const std::string one = DoorFile("JOHN DOE", 1);
  const std::string two = DoorFile("JOHN DOE", 2);
  auto first = Start(one);
  auto second = Start(two);
  const std::vector<Step> to_amount = {
      {"[y/N]", "n"}, {"MAIN MENU >", "t"}, {"(D)eposit or (W)ithdraw: ", "w"}};
  ASSERT_TRUE(Run(*first, to_amount)) << first->received();
  ASSERT_TRUE(Run(*second, to_amount)) << second->received();
  // Both were shown the whole balance before either took it.
  ASSERT_TRUE(first->Expect("Amount: "));
  ASSERT_TRUE(second->Expect("Amount: "));
  first->Type("10\r");
  second->Type("10\r");
  for (DoorProcess* door : {first.get(), second.get()}) {
    ASSERT_TRUE(door->Expect("< ENTER >")) << door->received();
    door->Type("\r");
    ASSERT_TRUE(door->Expect("MAIN MENU >"));
    door->Type("q");
    ASSERT_EQ(door->Wait(), 0) << door->stderr_text();
  }
  const int got_one = ExtraSeconds(one) / 60;
  const int got_two = ExtraSeconds(two) / 60;
  EXPECT_EQ(got_one + got_two, 10) << "ten minutes left the account, once";
  EXPECT_TRUE((got_one == 10) != (got_two == 10));
  EXPECT_EQ(AccountMinutes(), 0);
  const std::string& refused = got_one == 10 ? second->received() : first->received();
  EXPECT_NE(refused.find("More than available!"), std::string::npos) << refused;
  EXPECT_NE(refused.find("You have 0 available."), std::string::npos) << refused;
}

}  // namespace
}  // namespace kavro_e2e
