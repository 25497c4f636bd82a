// The sysop's shell: the program KAVRO.CFG names and no other, the screen
// saved around it, run on the sysop's terminal and never on the caller's
// line.
#include "term/screen/sysop_keys.h"

#include <fcntl.h>
#include <pty.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "term/console/status_window.h"
#include "term/screen/output.h"
#include "term/screen/wait.h"
#include "testing/sysop_fixture.h"
#include "util/stop_signals.h"
#include "util/text.h"

namespace kavro {
namespace {

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"COMSPEC", "SHELL"}) {
      const char* value = std::getenv(name);
      saved_env_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
    char tmpl[] = "/tmp/kavro-shell-XXXXXX";
    dir_ = mkdtemp(tmpl);
    // The sysop's terminal the shell is given.
    sysops_terminal_ = open("/dev/null", O_RDWR | O_CLOEXEC);
    r.console.terminal_fd = sysops_terminal_;
    ShowStatusLine(v.term);
    RefreshStatusBar(v.term);
    for (int i = 1; i <= 8; ++i) PrintLine(v.term, "menu line " + std::to_string(i));
    SendText(v.term, "Your choice: ");
    r.line->TakeSent();
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_env_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    std::filesystem::remove_all(dir_);
    close(sysops_terminal_);
  }
  // A program that notes in `marker` that it ran and with how many arguments.
  std::string MakeProgram(const std::string& name, const std::string& marker) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path) << "#!/bin/sh\necho \"$#\" > " << dir_ << "/" << marker << "\n";
    chmod(path.c_str(), 0755);
    return path;
  }
  std::optional<std::string> Marker(const std::string& marker) {
    std::ifstream in(dir_ + "/" + marker);
    if (!in) return std::nullopt;
    std::string text;
    std::getline(in, text);
    return text;
  }

  RecordingVisit r;
  TerminalParts& v = r.visit;
  std::string dir_;
  int sysops_terminal_ = -1;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

TEST_F(ShellTest, TheScreenComesBackAndTheCallersLineIsSentAgain) {
  v.settings.SHELL = "/bin/true";
  Screen& s = r.console.screen();
  s.SetAttr(0x0B);
  DosShell(v.term);

  // The caller hears of the shell, never sees the sysop's note.
  EXPECT_EQ(WithoutColours(r.line->sent()),
            "\n\r\n\rPlease wait, SYSOP has dropped to DOS...\n\r"
            "Sysop has returned, please continue...\n\r\n\rYour choice: ");
  // The sysop's note stood alone on the cleared output window.
  ASSERT_EQ(r.console.suspends, 1);
  EXPECT_EQ(r.console.resumes, 1);
  EXPECT_EQ(r.console.suspended_rows[4], "Type \"Exit\" to return to KAVRO...");
  for (int row = 6; row <= 25; ++row) EXPECT_EQ(r.console.suspended_rows[row - 1], "");
  EXPECT_EQ(r.console.suspended_rows[0].substr(0, 15), " Name: JOHN DOE");
  EXPECT_EQ(r.console.local_lines(),
            std::vector<std::string>{"Type \"Exit\" to return to KAVRO..."});

  // Afterwards: the status window, the menu and the messages where they were.
  EXPECT_EQ(RowOf(s, 1).substr(0, 15), " Name: JOHN DOE");
  EXPECT_EQ(RowOf(s, 5), "menu line 1");
  EXPECT_EQ(RowOf(s, 12), "menu line 8");
  EXPECT_EQ(RowOf(s, 13), "Your choice:");
  EXPECT_EQ(RowOf(s, 15), "Please wait, SYSOP has dropped to DOS...");
  EXPECT_EQ(RowOf(s, 16), "Sysop has returned, please continue...");
  EXPECT_EQ(RowOf(s, 18), "Your choice:");
  EXPECT_EQ(s.WindowTop(), 5);
  EXPECT_EQ(s.WindowBottom(), 25);
  EXPECT_EQ(s.WhereX(), 14);
  EXPECT_EQ(s.WhereY(), 14);
  EXPECT_EQ(s.Attr(), 0x0B);
  EXPECT_EQ(v.term.out.LastOutputLine, "Your choice: ");
}

// The environment is the BBS's, and on some hosts the caller's to set:
// COMSPEC and SHELL there never name the sysop's shell.
TEST_F(ShellTest, OnlyTheProgramKavroCfgNamesRunsNeverTheEnvironments) {
  setenv("COMSPEC", MakeProgram("comspec.sh", "comspec").c_str(), 1);
  setenv("SHELL", MakeProgram("shell.sh", "shell").c_str(), 1);
  DosShell(v.term);
  EXPECT_EQ(Marker("comspec"), std::nullopt);
  EXPECT_EQ(Marker("shell"), std::nullopt);
  // Nothing else happens: the caller hears of no shell, the screen stays.
  EXPECT_EQ(r.line->sent(), "");
  EXPECT_EQ(r.console.suspends, 0);
  EXPECT_EQ(r.console.local_lines(),
            std::vector<std::string>{"No shell is set: add SHELL= to KAVRO.CFG."});

  v.settings.SHELL = MakeProgram("sysops.sh", "sysops");
  DosShell(v.term);
  EXPECT_EQ(Marker("sysops"), "0");  // run with no arguments
  EXPECT_EQ(Marker("comspec"), std::nullopt);
  EXPECT_EQ(Marker("shell"), std::nullopt);
  EXPECT_EQ(r.console.resumes, 1);
  EXPECT_EQ(WithoutColours(r.line->sent()).substr(46),
            "Sysop has returned, please continue...\n\r\n\rYour choice: ");
}

TEST_F(ShellTest, TheSettingIsAProgramNotACommandLine) {
  const std::string program = MakeProgram("sysops.sh", "sysops");
  v.settings.SHELL = program + "; touch " + dir_ + "/injected";
  DosShell(v.term);
  EXPECT_EQ(Marker("sysops"), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/injected"));
  EXPECT_EQ(RowOf(r.console.screen(), 16), "Sysop has returned, please continue...");
}

// Standard input and output may be the caller's connection; a descriptor
// the door holds (the caller's line, a record file) stays with the door.
TEST_F(ShellTest, TheShellHasTheSysopsTerminalAndNothingElseOfTheDoors) {
  int master = -1, sysops = -1;
  ASSERT_EQ(openpty(&master, &sysops, nullptr, nullptr, nullptr), 0);
  const std::string terminal = ttyname(sysops);
  r.console.terminal_fd = sysops;
  const int held = open("/dev/null", O_RDONLY);
  ASSERT_GE(held, 3);
  ASSERT_LT(held, 20);  // among the descriptors the probe looks at
  const std::string path = dir_ + "/probe.sh";
  std::ofstream(path) << "#!/bin/sh\n"
                      << "a=$(readlink /proc/$$/fd/0); b=$(readlink /proc/$$/fd/1); "
                      << "c=$(readlink /proc/$$/fd/2)\n"
                      << "printf '%s\\n' \"$a\" \"$b\" \"$c\" > " << dir_ << "/standard\n"
                      << "[ -e /proc/$$/fd/" << held << " ] && echo yes > " << dir_ << "/held\n"
                      << "echo done > " << dir_ << "/ran\n";
  chmod(path.c_str(), 0755);
  v.settings.SHELL = path;
  DosShell(v.term);
  EXPECT_EQ(Marker("ran"), "done");
  std::ifstream standard(dir_ + "/standard");
  int lines = 0;
  for (std::string line; std::getline(standard, line); ++lines) EXPECT_EQ(line, terminal);
  EXPECT_EQ(lines, 3);
  EXPECT_EQ(Marker("held"), std::nullopt);

  // Without a terminal where the sysop is, no shell runs at all.
  std::filesystem::remove(dir_ + "/ran");
  r.console.terminal_fd = -1;
  DosShell(v.term);
  EXPECT_EQ(Marker("ran"), std::nullopt);
  close(held);
  close(sysops);
  close(master);
}

TEST_F(ShellTest, AMissingProgramIsSilent) {
  v.settings.SHELL = dir_ + "/no-such-shell";
  DosShell(v.term);
  EXPECT_EQ(WithoutColours(r.line->sent()),
            "\n\r\n\rPlease wait, SYSOP has dropped to DOS...\n\r"
            "Sysop has returned, please continue...\n\r\n\rYour choice: ");
  EXPECT_EQ(RowOf(r.console.screen(), 5), "menu line 1");
}

TEST_F(ShellTest, AltJDuringTheChatReturnsToTheChat) {
  v.settings.SHELL = MakeProgram("comspec.sh", "comspec");
  r.console.PressKeys("a");
  r.console.PressExtended(0x24);
  r.console.PressKeys("b\x18");
  SysopChat(v.term);
  EXPECT_EQ(Marker("comspec"), "0");
  EXPECT_EQ(WithoutColours(r.line->sent()),
            "\n\r\n\rEntering Chat Mode...\n\rHit Ctrl-X to exit.\n\r"
            "a\n\r\n\rPlease wait, SYSOP has dropped to DOS...\n\r"
            "Sysop has returned, please continue...\n\r"
            "bThanks for the Chat!\n\r\n\rYour choice: ");
}

// A BBS stopping the door while the sysop is in the shell: the shell is
// hung up (and killed if it will not go) so the visit can end in its
// bound, instead of the door waiting for the shell to be left. In a child
// process, since the stop signals are the process's own.
TEST_F(ShellTest, AStopSignalHangsUpTheShellSoTheVisitCanEnd) {
  const std::string shell = dir_ + "/slow-shell";
  const std::string pid_file = dir_ + "/shell.pid";
  // It ignores the hang-up, so only the kill ends it.
  std::ofstream(shell) << "#!/bin/sh\ntrap '' HUP\necho $$ > " << pid_file
                       << "\nexec sleep 60\n";
  chmod(shell.c_str(), 0755);
  v.settings.SHELL = shell;
  const pid_t child = fork();
  if (child == 0) {
    alarm(20);  // without the hang-up the shell would hold the door for a minute
    WatchStopSignals();
    const pid_t door = getpid();
    if (fork() == 0) {
      usleep(300 * 1000);
      kill(door, SIGTERM);
      _exit(0);
    }
    DosShell(v.term);
    _exit(StopSignalled() ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(pid_file);
  pid_t shell_pid = 0;
  ASSERT_TRUE(in >> shell_pid) << "the shell ran";
  EXPECT_NE(kill(shell_pid, 0), 0) << "the shell is gone";
}

}  // namespace
}  // namespace kavro
