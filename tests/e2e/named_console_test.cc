// The sysop's console where KAVRO.CFG puts it. A caller on a pseudo-
// terminal that is the door's standard I/O and controlling terminal, and
// the sysop's terminal a second one (a tmux pane the test holds) that
// CONSL names: the sysop's keys act there and nowhere else, and Alt-J
// starts SHELL there, or says that none is set. A visit at the local
// console gets F6, F7, Alt-S and Alt-J only when CONSL names its terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <thread>

#include "bbs_dir.h"
#include "door_process.h"
#include "game_steps.h"
#include "tmux_session.h"

namespace kavro_e2e {
namespace {

using namespace std::chrono_literals;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

bool AnyRowHas(const ScreenRows& rows, const std::string& part) {
  return std::any_of(rows.begin(), rows.end(), [&](const std::string& r) { return Has(r, part); });
}

// The minutes after "Time Left:" on row 2 of the status window, or -1.
int TimeLeft(const ScreenRows& rows) {
  const std::string row = Row(rows, 1);
  const size_t at = row.find("Time Left:");
  if (at == std::string::npos) return -1;
  const size_t digits = row.find_first_not_of(' ', at + 10);
  if (digits == std::string::npos || !isdigit(static_cast<unsigned char>(row[digits]))) return -1;
  return std::stoi(row.substr(digits));
}

bool StatusWindowShown(const ScreenRows& rows) {
  return Row(rows, 0).starts_with(" Name: JOHN DOE") && TimeLeft(rows) > 0;
}

const char kNoShell[] = "No shell is set: add SHELL= to KAVRO.CFG.";
const char kKeysOff[] = "F6, F7, Alt-S and Alt-J work only on the terminal CONSL= names.";

// How often the text is on the screen, lines that wrap at its edge taken
// whole (written after a prompt, a local line may).
int CountOnScreen(const ScreenRows& rows, const std::string& text) {
  std::string joined;
  for (const std::string& row : rows) joined += row;
  int n = 0;
  for (size_t at = joined.find(text); at != std::string::npos; at = joined.find(text, at + 1)) ++n;
  return n;
}

class NamedConsoleTest : public ::testing::Test {
 protected:
  BbsDir bbs;
  std::vector<std::string> lines = SampleDoorLines();

  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    lines[8] = bbs.path() + "/";
    // Logged on a few seconds ago, so the minutes left do not tick over
    // in the middle of a test.
    lines[14] = std::to_string(std::max(0, SecondsOfDayNow() - 10));
  }

  // A program that notes the terminal it was given, in the BBS directory.
  std::string Marker(const std::string& name) {
    const std::string path = bbs.File(name + ".sh");
    bbs.Write(name + ".sh", "#!/bin/sh\ntty > " + bbs.File(name + ".ran") + "\n");
    chmod(path.c_str(), 0755);
    return path;
  }
  std::string RanOn(const std::string& name) {
    if (!bbs.Exists(name + ".ran")) return "";
    std::string text = bbs.Read(name + ".ran");
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
  std::map<std::string, std::string> EnvironmentShells() {
    return {{"COMSPEC", Marker("comspec")}, {"SHELL", Marker("env-shell")}};
  }
  void ExpectNoEnvironmentShell() {
    EXPECT_EQ(RanOn("comspec"), "");
    EXPECT_EQ(RanOn("env-shell"), "");
  }
};

// The sysop's own terminal: a tmux pane whose program never reads it, so
// that every key sent there is the door's.
class SysopsTerminal {
 public:
  explicit SysopsTerminal(const BbsDir& bbs)
      : session_(bbs.path(),
                 "tty <&2 >" + ShellQuote(bbs.File("sysop.tty.new")) + " && mv " +
                     ShellQuote(bbs.File("sysop.tty.new")) + " " +
                     ShellQuote(bbs.File("sysop.tty")) + "; exec sleep 600") {
    for (int i = 0; i < 500 && !bbs.Exists("sysop.tty"); ++i) std::this_thread::sleep_for(10ms);
    if (bbs.Exists("sysop.tty")) {
      device_ = bbs.Read("sysop.tty");
      if (!device_.empty() && device_.back() == '\n') device_.pop_back();
    }
  }
  const std::string& device() const { return device_; }
  TmuxSession& screen() { return session_; }

 private:
  TmuxSession session_;
  std::string device_;
};

class CallerOnAPtyTest : public NamedConsoleTest {
 protected:
  std::unique_ptr<SysopsTerminal> sysop;
  std::unique_ptr<DoorProcess> door;

  void StartVisit(const std::string& shell_line) {
    sysop = std::make_unique<SysopsTerminal>(bbs);
    ASSERT_TRUE(sysop->screen().started());
    ASSERT_TRUE(sysop->device().starts_with("/dev/pts/")) << sysop->device();
    bbs.WriteDoorFile(lines);
    // No PORT1: the caller is on standard I/O; a host that takes every
    // transfer back, so that a key that acted shows in the drop file.
    bbs.Write("KAVRO.CFG",
              "HOSTB=OTHER\r\nXFERS=ON\r\nCONSL=" + sysop->device() + "\r\n" + shell_line);
    DoorOptions options;
    options.cwd = bbs.path();
    options.args = {bbs.File("SFDOORS.DAT")};
    options.link = CallerLink::kPty;
    options.env = EnvironmentShells();
    door = std::make_unique<DoorProcess>(options);
    ASSERT_TRUE(sysop->screen().WaitForScreen(StatusWindowShown)) << Report();
    RunSteps(*door, Greeting(true));
    ASSERT_TRUE(door->Expect("[KAVRO] MAIN MENU >")) << Report();
    ASSERT_TRUE(sysop->screen().WaitForScreen(
        [](const ScreenRows& rows) { return AnyRowHas(rows, "[KAVRO] MAIN MENU >"); }))
        << Report();
  }

  std::string Report() {
    return "\n-- sysop's screen:\n" + sysop->screen().CaptureText() + "-- caller received:\n" +
           (door ? door->received() + "\n-- door's stderr:\n" + door->stderr_text() : "");
  }

  void Quit() {
    door->Type("q");
    ASSERT_TRUE(door->Expect("Thank you John, and come again!")) << Report();
    ASSERT_EQ(door->Wait(), 0) << Report();
  }
};

TEST_F(CallerOnAPtyTest, TheSysopsKeysActOnTheTerminalConslNamesAndNowhereElse) {
  StartVisit("SHELL=" + Marker("sysops-shell") + "\r\n");
  const int before = TimeLeft(sysop->screen().Capture());
  // The caller's F7 and Alt-J are the caller's keys.
  door->Type("\x1b[18~\x1bj?");
  ASSERT_TRUE(door->Expect("< ENTER >")) << Report();
  door->Type("\r");
  ASSERT_TRUE(door->Expect("[KAVRO] MAIN MENU >")) << Report();
  EXPECT_EQ(RanOn("sysops-shell"), "");
  EXPECT_EQ(TimeLeft(sysop->screen().Capture()), before) << Report();

  // The sysop's F7 gives five minutes, and Alt-J starts SHELL on the
  // sysop's terminal.
  sysop->screen().SendKeys({"F7"});
  EXPECT_TRUE(sysop->screen().WaitForScreen(
      [before](const ScreenRows& rows) { return TimeLeft(rows) == before + 5; }))
      << Report();
  sysop->screen().SendKeys({"M-j"});
  ASSERT_TRUE(door->Expect("Please wait, SYSOP has dropped to DOS...")) << Report();
  ASSERT_TRUE(door->Expect("Sysop has returned, please continue...")) << Report();
  EXPECT_EQ(RanOn("sysops-shell"), sysop->device());
  ExpectNoEnvironmentShell();
  Quit();
  const std::vector<std::string> written = bbs.ReadLines("SFDOORS.DAT");
  ASSERT_GT(written.size(), 16u);
  EXPECT_EQ(written[15], "300");  // the sysop's five minutes, none of the caller's
  EXPECT_FALSE(Has(door->received(), "Name:")) << "the sysop's screen never reaches the caller";
}

TEST_F(CallerOnAPtyTest, WithoutShellAltJSaysSoOnTheSysopsScreenAndNothingElseHappens) {
  StartVisit("");
  const size_t sent = door->received().size();
  sysop->screen().SendKeys({"M-j"});
  EXPECT_TRUE(sysop->screen().WaitForScreen(
      [](const ScreenRows& rows) { return AnyRowHas(rows, kNoShell); }))
      << Report();
  // The menu still answers at once: no shell holds the door.
  door->Type("?");
  ASSERT_TRUE(door->Expect("< ENTER >")) << Report();
  door->Type("\r");
  ASSERT_TRUE(door->Expect("[KAVRO] MAIN MENU >")) << Report();
  EXPECT_FALSE(Has(door->received().substr(sent), "SYSOP")) << Report();
  EXPECT_FALSE(Has(door->received(), kNoShell));
  ExpectNoEnvironmentShell();
  Quit();
}

// KAVRO.CFG is every node's: a second node finds the sysop's terminal held
// by the first, runs headless and says why; its caller is served as ever.
TEST_F(CallerOnAPtyTest, ASecondNodeNamingTheSameConsoleRunsHeadlessAndSaysWhy) {
  StartVisit("");
  std::vector<std::string> second_lines = lines;
  second_lines[23] = "3";  // node 3
  bbs.WriteDoorFile(second_lines, "NODE3.DAT");
  DoorOptions options;
  options.cwd = bbs.path();
  options.args = {bbs.File("NODE3.DAT")};
  options.link = CallerLink::kPty;
  DoorProcess second(options);
  RunSteps(second, Greeting(false) + std::vector<Step>{{"[KAVRO] MAIN MENU >", "q"}});
  ASSERT_EQ(second.Wait(), 0) << second.stderr_text();
  const std::string why = "SC: No sysop console: " + sysop->device() + " is held by another node.";
  EXPECT_TRUE(Has(second.stderr_text(), "kavro: node 3: " + why + "\n")) << second.stderr_text();
  EXPECT_TRUE(Has(bbs.Read("CALLERS.TMP"), why)) << bbs.Read("CALLERS.TMP");
  // The first node's console is untouched.
  EXPECT_TRUE(StatusWindowShown(sysop->screen().Capture())) << Report();
  Quit();
}

// A visit at the local console: the door in a tmux pane that is its
// controlling terminal, where the caller sits.
class LocalVisitTest : public NamedConsoleTest {
 protected:
  std::unique_ptr<TmuxSession> console;

  void StartVisit(const std::string& config) {
    lines[4] = "0";  // rate 0: the caller is at the console
    bbs.WriteDoorFile(lines);
    bbs.Write("KAVRO.CFG", config);
    std::string command = "exec env";
    for (const auto& [key, value] : EnvironmentShells()) command += " " + key + "=" + ShellQuote(value);
    command += " " + ShellQuote(KAVRO_BINARY) + " " + ShellQuote(bbs.File("SFDOORS.DAT")) + " 2>" +
               ShellQuote(bbs.File("door.err"));
    console = std::make_unique<TmuxSession>(bbs.path(), command);
    ASSERT_TRUE(console->started());
    ASSERT_TRUE(console->WaitForScreen(
        [](const ScreenRows& rows) { return AnyRowHas(rows, "[y/N]"); }))
        << Report();
    console->SendLiteral("n");
    ASSERT_TRUE(console->WaitForScreen(
        [](const ScreenRows& rows) { return AnyRowHas(rows, "Daily Lotto? "); }))
        << Report();
    console->SendLiteral("n");
    ASSERT_TRUE(console->WaitForScreen(
        [](const ScreenRows& rows) { return AnyRowHas(rows, "[KAVRO] MAIN MENU >"); }))
        << Report();
  }
  bool See(const std::string& text) {
    return console->WaitForScreen([&](const ScreenRows& rows) { return AnyRowHas(rows, text); });
  }
  std::string Report() {
    return "\n-- screen:\n" + console->CaptureText() + "-- door's stderr:\n" + bbs.Read("door.err");
  }
  void Quit() {
    console->SendLiteral("q");
    ASSERT_EQ(console->WaitForExit(), 0) << Report();
  }
};

TEST_F(LocalVisitTest, WithoutConslTheCallersF7AltSAndAltJChangeNothing) {
  StartVisit("SHELL=" + Marker("sysops-shell") + "\r\n");
  int said = 0;
  for (const char* key : {"F7", "M-s", "M-j", "F6"}) {
    SCOPED_TRACE(key);
    console->SendKeys({key});
    ++said;
    EXPECT_TRUE(console->WaitForScreen(
        [said](const ScreenRows& rows) { return CountOnScreen(rows, kKeysOff) == said; }))
        << Report();
    console->SendLiteral("x");  // a key the menu ignores, which redraws the status window
  }
  EXPECT_FALSE(AnyRowHas(console->Capture(), "[ SYSOP NEXT ]")) << Report();
  Quit();
  const std::vector<std::string> written = bbs.ReadLines("SFDOORS.DAT");
  ASSERT_EQ(written.size(), lines.size());
  EXPECT_EQ(written[15], lines[15]);  // the time given
  EXPECT_EQ(written[16], lines[16]);  // sysop next
  EXPECT_EQ(RanOn("sysops-shell"), "");
  ExpectNoEnvironmentShell();
}

TEST_F(LocalVisitTest, ConslNamingItsTerminalGivesTheKeysButAltJStillNeedsShell) {
  StartVisit("CONSL=/dev/tty\r\n");
  const int before = TimeLeft(console->Capture());
  console->SendKeys({"F7"});
  EXPECT_TRUE(console->WaitForScreen(
      [before](const ScreenRows& rows) { return TimeLeft(rows) == before + 5; }))
      << Report();
  console->SendKeys({"M-j"});
  EXPECT_TRUE(See(kNoShell)) << Report();
  EXPECT_FALSE(AnyRowHas(console->Capture(), "SYSOP has dropped")) << Report();
  ExpectNoEnvironmentShell();
  Quit();
  EXPECT_EQ(bbs.ReadLines("SFDOORS.DAT")[15], "300");
}

TEST_F(LocalVisitTest, ConslNamingItsTerminalAndShellStartTheShellThere) {
  StartVisit("CONSL=/dev/tty\r\nSHELL=" + Marker("sysops-shell") + "\r\n");
  console->SendKeys({"M-j"});
  EXPECT_TRUE(See("Sysop has returned, please continue...")) << Report();
  // On the terminal the door opened as CONSL names it.
  EXPECT_EQ(RanOn("sysops-shell"), "/dev/tty");
  ExpectNoEnvironmentShell();
  Quit();
}

}  // namespace
}  // namespace kavro_e2e
