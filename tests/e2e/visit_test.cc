// One visit end to end, as a BBS runs the door: the greeting, the endings,
// the exit codes and the door file handed back to the BBS.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "bbs_dir.h"
#include "door_process.h"

namespace kavro_e2e {
namespace {

using namespace std::chrono_literals;

class VisitTest : public ::testing::Test {
 protected:
  BbsDir bbs;
  std::vector<std::string> lines = SampleDoorLines();

  void SetUp() override {
    lines[8] = bbs.path() + "/";  // the BBS's own directory holds the usage log
    bbs.Write("KAVRO.CFG", "PORT1=STDIO\r\n");
  }
  DoorOptions Options(CallerLink link = CallerLink::kPipes) {
    DoorOptions options;
    options.cwd = bbs.path();
    options.args = {bbs.File("SFDOORS.DAT")};
    options.link = link;
    return options;
  }
  // Answers the special-effects question and quits at the main menu.
  static void VisitAndQuit(DoorProcess& door) {
    ASSERT_TRUE(door.Expect("[y/N]")) << door.received() << door.stderr_text();
    door.Type("n");
    // The first visit of the day offers the daily lotto.
    ASSERT_TRUE(door.Expect("Daily Lotto? ")) << door.received() << door.stderr_text();
    door.Type("n");
    ASSERT_TRUE(door.Expect("MAIN MENU >")) << door.received();
    door.Type("q");
  }
  static ino_t Inode(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_ino;
  }
};

TEST_F(VisitTest, GreetsTheCallerAndHandsTheDoorFileBackUnchanged) {
  bbs.WriteDoorFile(lines);
  const std::string before = bbs.Read("SFDOORS.DAT");
  DoorProcess door(Options());
  VisitAndQuit(door);
  ASSERT_EQ(door.Wait(), 0) << door.stderr_text();
  const std::string& got = door.received();
  EXPECT_NE(got.find("Active at 14,400 bps on Node 2.\n\r"), std::string::npos) << got;
  EXPECT_NE(got.find("Welcome \x1b[0;36mJohn\x1b[1;32m to KAVRO! (2.10/RIP)\n\r"),
            std::string::npos);
  EXPECT_NE(got.find("Do you want Special Effects? \x1b[1;37m[y/N]"), std::string::npos);
  EXPECT_NE(got.find("Thank you John, and come again!\n\r"), std::string::npos);
  EXPECT_EQ(bbs.Read("SFDOORS.DAT"), before);
}

TEST_F(VisitTest, KeepsAThirtyFourthLine) {
  lines.push_back("FALSE");
  bbs.WriteDoorFile(lines);
  const std::string before = bbs.Read("SFDOORS.DAT");
  DoorProcess door(Options());
  VisitAndQuit(door);
  ASSERT_EQ(door.Wait(), 0);
  EXPECT_EQ(bbs.ReadLines("SFDOORS.DAT").size(), 34u);
  EXPECT_EQ(bbs.Read("SFDOORS.DAT"), before);
}

TEST_F(VisitTest, AsciiCallersReceiveNoEscapeByte) {
  lines[9] = "true";  // only "TRUE" means ANSI
  bbs.WriteDoorFile(lines);
  DoorProcess door(Options());
  VisitAndQuit(door);
  ASSERT_EQ(door.Wait(), 0);
  EXPECT_NE(door.received().find("Welcome John to KAVRO!"), std::string::npos);
  EXPECT_EQ(door.received().find('\x1b'), std::string::npos);
}

// The usage screen answers the command line on standard output, as the
// sysop's other options do.
TEST_F(VisitTest, UsageScreenForNoArgumentOrSlashQuestion) {
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"/?"}}) {
    DoorOptions options = Options();
    options.args = args;
    DoorProcess door(options);
    EXPECT_EQ(door.Wait(), 0);
    const std::string& out = door.received();
    EXPECT_TRUE(out.starts_with("KAVRO 2.10/RIP\nRelease Date.: ")) << out;
    EXPECT_NE(out.find("\nUsage: \n          KAVRO [x:path]filename.ext\n"), std::string::npos)
        << out;
    EXPECT_EQ(door.stderr_text(), "");
  }
  EXPECT_FALSE(bbs.Exists("KAVRO.USR"));
  EXPECT_FALSE(bbs.Exists("SFDOORS.DAT"));
}

TEST_F(VisitTest, DoorFileFailuresEndWithCodeOne) {
  {
    DoorOptions options = Options();
    options.args = {"/h"};
    DoorProcess door(options);
    EXPECT_EQ(door.Wait(), 1);
    EXPECT_NE(door.stderr_text().find("Unable to load BBS file \"/h\"."), std::string::npos);
  }
  lines[10] = "X20";
  bbs.WriteDoorFile(lines);
  const std::string before = bbs.Read("SFDOORS.DAT");
  DoorProcess door(Options());
  EXPECT_EQ(door.Wait(), 1);
  EXPECT_NE(door.stderr_text().find("Problem with format of line [11] of BBS file \"" +
                                    bbs.File("SFDOORS.DAT") + "\"."),
            std::string::npos)
      << door.stderr_text();
  EXPECT_EQ(door.received(), "");
  EXPECT_EQ(bbs.Read("SFDOORS.DAT"), before);
}

TEST_F(VisitTest, OnACookedPtyTheDoorTakesSingleKeysWithoutEcho) {
  lines.resize(32);  // a Linux host's short door file with LF line ends
  bbs.WriteDoorFile(lines, "SFDOORS.DAT", "\n");
  DoorProcess door(Options(CallerLink::kPty));
  ASSERT_TRUE(door.WaitFor("[y/N]")) << door.received() << door.stderr_text();
  door.Type("n");
  // The first visit of the day offers the daily lotto.
  ASSERT_TRUE(door.WaitFor("Daily Lotto? ")) << door.received() << door.stderr_text();
  door.Type("n");
  ASSERT_TRUE(door.WaitFor("No! \n\r")) << door.received();
  // The key itself is not echoed: the bracket is erased and the answer follows.
  EXPECT_NE(door.received().find("[y/N]\b \b\b \b\b \b\b \b\b \bNo! \n\r"), std::string::npos);
  ASSERT_TRUE(door.WaitFor("MAIN MENU >"));
  door.Type("q");
  ASSERT_EQ(door.Wait(), 0);
  std::vector<std::string> written = bbs.ReadLines("SFDOORS.DAT");
  ASSERT_EQ(written.size(), 33u);
  EXPECT_EQ(written[31], "Springfield");
  EXPECT_EQ(written[32], "0");
}

// Port 0 in the door file opens COM1's line; when that line is the caller's
// own terminal, the sysop's screen must not be drawn on it.
TEST_F(VisitTest, PortZeroOnTheCallersPtyShowsTheCallerNoSysopScreen) {
  lines[5] = "0";
  bbs.WriteDoorFile(lines);
  DoorProcess door(Options(CallerLink::kPty));
  ASSERT_TRUE(door.WaitFor("[y/N]")) << door.received() << door.stderr_text();
  door.Type("n");
  // The first visit of the day offers the daily lotto.
  ASSERT_TRUE(door.WaitFor("Daily Lotto? ")) << door.received() << door.stderr_text();
  door.Type("n");
  ASSERT_TRUE(door.WaitFor("MAIN MENU >")) << door.received();
  door.Type("q");
  ASSERT_EQ(door.Wait(), 0);
  // The sysop's screen would start by switching the caller's terminal to
  // its alternate screen.
  EXPECT_EQ(door.received().find("\x1b[?1049h"), std::string::npos) << door.received();
  EXPECT_NE(door.received().find("Thank you John, and come again!\n\r"), std::string::npos);
}

TEST_F(VisitTest, ACallerWhoHangsUpStillGetsTheDoorFileRewritten) {
  struct Case {
    CallerLink link;
    const char* config;
  };
  const Case cases[] = {
      {.link = CallerLink::kPipes, .config = "PORT1=STDIO\r\n"},
      {.link = CallerLink::kPty, .config = "PORT1=STDIO\r\n"},
      {.link = CallerLink::kSocketFd3, .config = "PORT1=FD:3\r\n"},
  };
  for (const Case& c : cases) {
    bbs.Write("KAVRO.CFG", c.config);
    for (const char* prompt : {"[y/N]", "MAIN MENU >"}) {
      SCOPED_TRACE(std::string(c.config) + " at " + prompt);
      bbs.WriteDoorFile(lines);
      // Each visit is the caller's first of the day.
      std::filesystem::remove(bbs.File("KAVRO.USR"));
      std::filesystem::remove(bbs.File("CALLERS.TMP"));
      const ino_t before = Inode(bbs.File("SFDOORS.DAT"));
      DoorProcess door(Options(c.link));
      ASSERT_TRUE(door.Expect("[y/N]")) << door.stderr_text();
      if (std::string(prompt) != "[y/N]") {
        door.Type("n");
        // The first visit of the day offers the daily lotto.
        ASSERT_TRUE(door.Expect("Daily Lotto? ")) << door.stderr_text();
        door.Type("n");
        ASSERT_TRUE(door.Expect(prompt));
      }
      door.HangUp();
      EXPECT_EQ(door.Wait(), 0);
      // On Synchronet's standard I/O the door's standard error reaches the
      // caller too, so the line goes to the activity log instead.
      const bool relayed = c.link != CallerLink::kSocketFd3;
      EXPECT_EQ(door.stderr_text().find("[USER HUNG-UP]") != std::string::npos, !relayed);
      EXPECT_EQ(bbs.Read("CALLERS.TMP").find("[USER HUNG-UP]") != std::string::npos, relayed);
      EXPECT_NE(Inode(bbs.File("SFDOORS.DAT")), before);
      EXPECT_EQ(bbs.ReadLines("SFDOORS.DAT").size(), 33u);
    }
  }
}

TEST_F(VisitTest, TwoMinutesWithoutAKeyEndTheVisit) {
  if (FakeTimeLibrary().empty()) GTEST_SKIP() << "faketime is not installed";
  bbs.WriteDoorFile(lines);
  DoorOptions options = Options();
  options.faketime = "+0 x40";  // 121 seconds pass in about three
  DoorProcess door(options);
  ASSERT_TRUE(door.WaitFor("[y/N]"));
  door.Type("n");
  // The first visit of the day offers the daily lotto.
  ASSERT_TRUE(door.WaitFor("Daily Lotto? "));
  door.Type("n");
  ASSERT_TRUE(door.WaitFor("Returning to BBS control.", 15s)) << door.received();
  EXPECT_NE(door.received().find("[Timeout]\n\r\x1b[1;33mInactivity or No-Time Left\n\r"),
            std::string::npos);
  EXPECT_EQ(door.Wait(), 0);
}

TEST_F(VisitTest, AVisitCrossingMidnightKeepsItsTimeFigures) {
  if (FakeTimeLibrary().empty()) GTEST_SKIP() << "faketime is not installed";
  lines[14] = "85800";  // logged on at 23:50:00 with 60 minutes
  bbs.WriteDoorFile(lines);
  DoorOptions options = Options();
  options.faketime = "@2026-12-22 23:59:57";
  DoorProcess door(options);
  ASSERT_TRUE(door.WaitFor("[y/N]"));
  door.Type("n");
  // The first visit of the day offers the daily lotto.
  ASSERT_TRUE(door.WaitFor("Daily Lotto? "));
  door.Type("n");
  ASSERT_TRUE(door.WaitFor("MAIN MENU >"));
  std::this_thread::sleep_for(4s);  // now past midnight
  door.Type("?");
  ASSERT_TRUE(door.WaitFor("< ENTER >"));
  door.Type("\r");
  size_t mark = door.received().size();
  ASSERT_TRUE(door.WaitFor("remaining.", 10s, mark));
  std::string redraw = door.received().substr(mark);
  // "You have been on for " <cyan> used <green> " minute(s) with " <cyan> left
  const std::string on = "You have been on for \x1b[0;36m";
  const std::string with = "\x1b[1;32m minute(s) with \x1b[0;36m";
  size_t at = redraw.find(on);
  ASSERT_NE(at, std::string::npos) << redraw;
  size_t mid = redraw.find(with, at);
  ASSERT_NE(mid, std::string::npos) << redraw;
  const double used = std::stod(redraw.substr(at + on.size(), mid - at - on.size()));
  const double left = std::stod(redraw.substr(mid + with.size()));
  EXPECT_GE(used, 10.0);
  EXPECT_LE(used, 10.3);
  EXPECT_NEAR(used + left, 60.0, 0.15);
  door.Type("q");
  EXPECT_EQ(door.Wait(), 0);
}

// User plus system CPU time of a process and its threads, in clock ticks.
long CpuTicks(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return utime + stime;
}

TEST_F(VisitTest, ADoorWaitingAtAPromptUsesNoMeasurableCpu) {
  bbs.WriteDoorFile(lines);
  DoorProcess door(Options());
  ASSERT_TRUE(door.WaitFor("[y/N]"));
  const long before = CpuTicks(door.pid());
  std::this_thread::sleep_for(10s);
  const long used = CpuTicks(door.pid()) - before;
  EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 10) << "ticks in 10 s: " << used;  // under 1%
  door.HangUp();
  EXPECT_EQ(door.Wait(), 0);
}

}  // namespace
}  // namespace kavro_e2e
