// Nothing a caller sends reaches the sysop's side. The door runs as today's
// hosts run it: on one pseudo-terminal that is its standard I/O, its
// standard error and its controlling terminal (ENiGMA), or on one socket
// (inetd), with a drop file that names COM1 whatever the line. The caller's
// hot-key sequences are only the caller's keys, no local-screen line
// reaches them, and the activity log keeps those lines instead.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "bbs_dir.h"
#include "door_process.h"
#include "game_steps.h"
#include "records.h"

namespace kavro_e2e {
namespace {

using namespace std::chrono_literals;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string ReadSource(const std::string& relative) {
  std::ifstream in(std::string(KAVRO_SOURCE_DIR) + "/tests/e2e/drop_files/" + relative,
                   std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The drop file with line n (from 1) replaced, its line ends kept.
std::string WithLine(const std::string& bytes, int n, const std::string& text) {
  std::size_t start = 0;
  for (int line = 1; line < n; ++line) start = bytes.find('\n', start) + 1;
  std::size_t end = bytes.find_first_of("\r\n", start);
  return bytes.substr(0, start) + text + bytes.substr(end);
}

// The processes the door has started, from every one of its threads.
std::string ChildrenOf(int pid) {
  std::string children;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks)) {
    std::ifstream in(task.path() / "children");
    children += std::string(std::istreambuf_iterator<char>(in), {});
  }
  return children;
}

// Every key a sysop's hot key is, as a caller's terminal sends it: Alt-J,
// Alt-C, Alt-X as ESC and the letter; F1, F6, F7, F8 and Home in each of
// their usual forms. (Alt-S is sent on its own: its letter is a menu
// choice.)
const char kHotKeys[] =
    "\x1bj\x1b" "c\x1bx\x1bJ\x1b" "C\x1bX"
    "\x1bOP\x1b[11~\x1b[17~\x1b[18~\x1b[19~\x1b[H\x1b[1~\x1bOH";

// What a caller must never see of the sysop's side: the status window, the
// shell, the chat, the quick exit, a local-screen line.
const char* const kSysopsSide[] = {
    "Name:",         "Time Left:",          "[ KAVRO (2.10/RIP) ]", "SYSOP has dropped",
    "No shell",      "Entering Chat Mode",  "CONSL",                "SC:",
    "DTE Locked",    "Transfering",         "KVRLOG",               "[*]",
    "kavro",         "Returning to BBS",    "\x1b[?1049h",
};

struct HostCase {
  const char* name;
  const char* source;  // under drop_files
  const char* as;      // the name the host gives it
  // The lines (from 1) of the caller's time left, which the door writes
  // back as the visit used it: never more than the host wrote.
  std::vector<int> time_left;
};

const HostCase kHosts[] = {
    {"EnigmasDoorSys", "enigma/DOOR.SYS", "DOOR.SYS", {18, 19}},
    {"EnigmasDorinfo", "enigma/DORINFO3.DEF", "DORINFO1.DEF", {12}},
    {"SynchronetsSfdoorsDat", "synchronet/SFDOORS.DAT", "SFDOORS.DAT", {}},
};

std::vector<std::string> LinesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// The drop file as the door handed it back: every line as the host wrote
// it (the sysop-next line and the extra time among them), the time left no
// more than the host gave.
void ExpectNoTimeGiven(const HostCase& c, const std::string& before, const std::string& after) {
  const std::vector<std::string> was = LinesOf(before), is = LinesOf(after);
  // SFDOORS.DAT comes back with the 33rd line the door's own format has.
  ASSERT_GE(is.size(), was.size()) << after;
  for (std::size_t i = 0; i < was.size(); ++i) {
    const bool time_left =
        std::find(c.time_left.begin(), c.time_left.end(), static_cast<int>(i + 1)) != c.time_left.end();
    if (time_left) {
      EXPECT_LE(std::stol(is[i]), std::stol(was[i])) << "line " << i + 1;
    } else {
      EXPECT_EQ(is[i], was[i]) << "line " << i + 1;
    }
  }
}

class HostPtyTest : public ::testing::TestWithParam<HostCase> {
 protected:
  BbsDir bbs;

  // A program that notes in the BBS directory that it ran.
  std::string Marker(const std::string& name) {
    const std::string path = bbs.File(name + ".sh");
    bbs.Write(name + ".sh", "#!/bin/sh\necho ran > " + bbs.File(name + ".ran") + "\n");
    chmod(path.c_str(), 0755);
    return path;
  }
  bool Ran(const std::string& name) { return bbs.Exists(name + ".ran"); }

  std::string WriteDrop(const HostCase& c) {
    std::string drop = ReadSource(c.source);
    if (std::string(c.as) == "SFDOORS.DAT") {
      // The BBS directory (where the usage log goes) is the test's; the
      // allowance starts now.
      drop = WithLine(drop, 9, bbs.path() + "/");
      drop = WithLine(drop, 15, std::to_string(SecondsOfDayNow()));
    }
    bbs.Write(c.as, drop);
    return drop;
  }
};

// No PORT1 line: the visit runs on standard I/O. With HOSTB=ENIGMA, and
// again with the host unknown but every transfer on, so that a key that
// reached the sysop's side would show in the drop file.
TEST_P(HostPtyTest, TheCallersHotKeysAreTheCallersKeysAndNoLocalLineReachesThem) {
  const HostCase& c = GetParam();
  for (const std::string host_line : {"HOSTB=ENIGMA\r\n", "XFERS=ON\r\n"}) {
    SCOPED_TRACE(host_line);
    const std::string drop = WriteDrop(c);
    bbs.Write("KAVRO.CFG", host_line + "SHELL=" + Marker("sysops-shell") + "\r\n");
    // Another caller's account, which nothing of this visit may touch.
    bbs.Write("KAVRO.USR", Record("SOMEONE ELSE", 0, 0, 30, 5000));
    DoorOptions options;
    options.cwd = bbs.path();
    options.args = {bbs.File(c.as)};
    options.link = CallerLink::kPty;
    options.stderr_on_line = true;
    options.env = {{"COMSPEC", Marker("comspec")}, {"SHELL", Marker("env-shell")}};
    DoorProcess door(options);
    // The menu takes the caller's keys after them as before, and the
    // letter after an ESC is the caller's menu choice.
    RunSteps(door, Greeting(true) + std::vector<Step>{{"MAIN MENU >", std::string(kHotKeys) + "?"},
                                                      {"< ENTER >", "\r"},
                                                      {"MAIN MENU >", "\x1bs"},
                                                      {"Slot-Machines!", ""}});
    EXPECT_EQ(ChildrenOf(door.pid()), "");
    RunSteps(door, {{"< ENTER >", "\r"}, {"MAIN MENU >", "q"}});
    ASSERT_EQ(door.Wait(), 0) << door.received();

    const std::string& got = door.received();
    EXPECT_TRUE(Has(got, ", and come again!")) << got;
    for (const char* part : kSysopsSide) EXPECT_FALSE(Has(got, part)) << part << "\n" << got;
    for (const char* shell : {"sysops-shell", "comspec", "env-shell"}) EXPECT_FALSE(Ran(shell)) << shell;
    // No time the caller gave themselves, in the account or the drop file.
    EXPECT_EQ(bbs.Read("KAVRO.USR").substr(0, kUsrRecordSize),
              Record("SOMEONE ELSE", 0, 0, 30, 5000));
    EXPECT_EQ(MinutesOf(bbs.Read("KAVRO.USR").substr(kUsrRecordSize)), 0);
    ExpectNoTimeGiven(c, drop, bbs.Read(c.as));
    EXPECT_FALSE(bbs.Exists("MODUSER.DAT"));
    // The activity log, moved into the usage log, holds the local lines.
    const std::string usage = bbs.Read("CALLERS.TMP");
    EXPECT_TRUE(Has(usage, "SC: No sysop console: CONSL is not set in KAVRO.CFG.")) << usage;
  }
}

// Standard error is the caller's line too (one socket for everything, as
// inetd hands it over; one pseudo-terminal, as ENiGMA does): the local
// screen's lines of a visit (its locked rate, which console it has, the
// caller's hang-up) go into the activity log, the log transfer's own
// progress nowhere, and the caller receives none of it.
TEST(StandardErrorOnTheLine, LocalLinesGoToTheActivityLogAndNeverToTheCaller) {
  for (CallerLink link : {CallerLink::kSocketStdio, CallerLink::kPty}) {
    SCOPED_TRACE(link == CallerLink::kPty ? "pseudo-terminal" : "socket");
    BbsDir bbs;
    std::vector<std::string> lines = SampleDoorLines();
    lines[8] = bbs.path() + "/";
    lines[18] = "FALSE";  // the modem's rate is locked at line 20's
    bbs.WriteDoorFile(lines);
    bbs.Write("KAVRO.CFG", "");  // no PORT1: the caller is on standard I/O
    DoorOptions options;
    options.cwd = bbs.path();
    options.args = {bbs.File("SFDOORS.DAT")};
    options.link = link;
    options.stderr_on_line = true;
    DoorProcess door(options);
    RunSteps(door, Greeting(true));
    ASSERT_TRUE(door.Expect("MAIN MENU >")) << door.received();
    door.HangUp();
    ASSERT_EQ(door.Wait(), 0);

    for (const char* part : kSysopsSide) EXPECT_FALSE(Has(door.received(), part)) << part;
    EXPECT_FALSE(Has(door.received(), "HUNG-UP"));
    const std::string usage = bbs.Read("CALLERS.TMP");
    const std::string indent = std::string(10, ' ') + "\xDD";
    EXPECT_TRUE(Has(usage, indent + "\xFE DTE Locked at 19,200 bps.  IRQ=4\r\n")) << usage;
    EXPECT_TRUE(Has(usage, indent + "SC: No sysop console: CONSL is not set in KAVRO.CFG.\r\n"))
        << usage;
    EXPECT_TRUE(Has(usage, indent + "[USER HUNG-UP]\r\n")) << usage;
    EXPECT_FALSE(Has(usage, "Transfering")) << usage;
    EXPECT_FALSE(Has(usage, "[*]")) << usage;
  }
}

// Synchronet's standard I/O reads the door's standard error into what it
// sends the caller (unless the door entry sets Binary I/O), though the
// descriptors are separate pipes: on that host the local screen's lines go
// to the activity log as on a shared line, and standard error stays empty.
TEST(StandardErrorRelayed, OnSynchronetsStandardIoLocalLinesGoToTheActivityLog) {
  BbsDir bbs;
  std::vector<std::string> lines = SampleDoorLines();  // SFDOORS.DAT: Synchronet's
  lines[8] = bbs.path() + "/";
  lines[18] = "FALSE";  // the modem's rate is locked at line 20's
  bbs.WriteDoorFile(lines);
  bbs.Write("KAVRO.CFG", "PORT1=STDIO\r\n");
  DoorOptions options;
  options.cwd = bbs.path();
  options.args = {bbs.File("SFDOORS.DAT")};
  options.link = CallerLink::kPipes;
  DoorProcess door(options);
  RunSteps(door, Greeting(true));
  ASSERT_TRUE(door.Expect("MAIN MENU >")) << door.received();
  door.Type("q");
  ASSERT_EQ(door.Wait(), 0);
  EXPECT_EQ(door.stderr_text(), "");
  for (const char* part : kSysopsSide) EXPECT_FALSE(Has(door.received(), part)) << part;
  const std::string usage = bbs.Read("CALLERS.TMP");
  EXPECT_TRUE(Has(usage, "\xFE DTE Locked at 19,200 bps.  IRQ=4\r\n")) << usage;
  EXPECT_TRUE(Has(usage, "SC: No sysop console: CONSL is not set in KAVRO.CFG.\r\n")) << usage;
}

// Standard error of its own (a host's log): plain text, each line with the
// door's name and node. A COM port without its PORT1 line and nothing on
// standard input that could carry a caller (a board whose modem is on
// COM1) ends the visit with the port's message and the line to add.
TEST(StandardErrorOfItsOwn, APortWithoutItsLineAndNoCallerOnStandardInputEndsWithTheFix) {
  BbsDir bbs;
  std::vector<std::string> lines = SampleDoorLines();
  lines[8] = bbs.path() + "/";
  bbs.WriteDoorFile(lines);
  const std::string before = bbs.Read("SFDOORS.DAT");
  bbs.Write("KAVRO.CFG", "");
  DoorOptions options;
  options.cwd = bbs.path();
  options.args = {bbs.File("SFDOORS.DAT")};
  options.link = CallerLink::kNoCaller;
  DoorProcess door(options);
  ASSERT_EQ(door.Wait(), 1);
  EXPECT_EQ(door.stderr_text(),
            "kavro: node 2: KAVRO: Unable to open port. (DTE=False)\n"
            "kavro: node 2: COM1:14400N81 IRQ=4\n"
            "kavro: node 2: COM1 has no PORT1 line in KAVRO.CFG, and standard input is no "
            "terminal, socket or pipe: add PORT1= with the modem's device (PORT1=/dev/ttyS0) or "
            "PORT1=STDIO.\n"
            "kavro: node 2: the visit of JOHN DOE: cannot open the caller's line COM1: KAVRO.CFG has no PORT1 line, and "
            "standard input is no terminal, socket or pipe (the door runs as " +
                DoorUser() + "); exit code 1\n");
  EXPECT_EQ(door.received(), "");
  EXPECT_EQ(bbs.Read("SFDOORS.DAT"), before);
  EXPECT_FALSE(bbs.Exists("KAVRO.USR"));
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostPtyTest, ::testing::ValuesIn(kHosts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kavro_e2e
