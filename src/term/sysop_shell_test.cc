// The sysop's shell: the program chosen from the environment, the screen
// saved around it, and the caller's line left alone while it runs.
#include "term/sysop_console.h"

#include <fcntl.h>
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

#include "term/input.h"
#include "term/output.h"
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
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

TEST_F(ShellTest, TheScreenComesBackAndTheCallersLineIsSentAgain) {
  setenv("COMSPEC", "/bin/true", 1);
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

struct ShellChoice {
  const char* name;
  bool comspec;
  bool shell;
  const char* ran;  // which program ran, or "" for none
};

class ShellChoiceTest : public ShellTest, public ::testing::WithParamInterface<ShellChoice> {};

TEST_P(ShellChoiceTest, ComspecFirstThenShellWithNoArguments) {
  const ShellChoice& p = GetParam();
  if (p.comspec) setenv("COMSPEC", MakeProgram("comspec.sh", "comspec").c_str(), 1);
  if (p.shell) setenv("SHELL", MakeProgram("shell.sh", "shell").c_str(), 1);
  DosShell(v.term);
  for (const char* which : {"comspec", "shell"}) {
    if (std::string(p.ran) == which)
      EXPECT_EQ(Marker(which), "0") << which;
    else
      EXPECT_EQ(Marker(which), std::nullopt) << which;
  }
  EXPECT_EQ(r.console.resumes, 1);
  EXPECT_EQ(WithoutColours(r.line->sent()).substr(46),
            "Sysop has returned, please continue...\n\r\n\rYour choice: ");
}

INSTANTIATE_TEST_SUITE_P(
    Environment, ShellChoiceTest,
    ::testing::Values(
        ShellChoice{.name = "Both", .comspec = true, .shell = true, .ran = "comspec"},
        ShellChoice{.name = "ComspecOnly", .comspec = true, .shell = false, .ran = "comspec"},
        ShellChoice{.name = "ShellOnly", .comspec = false, .shell = true, .ran = "shell"},
        ShellChoice{.name = "Neither", .comspec = false, .shell = false, .ran = ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShellTest, TheVariableIsAProgramNotACommandLine) {
  const std::string program = MakeProgram("comspec.sh", "comspec");
  const std::string command = program + "; touch " + dir_ + "/injected";
  setenv("COMSPEC", command.c_str(), 1);
  DosShell(v.term);
  EXPECT_EQ(Marker("comspec"), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/injected"));
  EXPECT_EQ(RowOf(r.console.screen(), 16), "Sysop has returned, please continue...");
}

TEST_F(ShellTest, WithoutASysopTerminalTheShellNeitherReadsNorWritesTheCallersLine) {
  // Standard input and output may be the caller's connection; a descriptor
  // the door holds (the caller's line, a record file) stays with the door.
  const int held = open("/dev/null", O_RDONLY);
  ASSERT_GE(held, 3);
  ASSERT_LT(held, 10);  // below the descriptors the shell takes for itself
  const std::string path = dir_ + "/probe.sh";
  std::ofstream(path) << "#!/bin/sh\n"
                      << "readlink /proc/$$/fd/0 > " << dir_ << "/stdin\n"
                      << "[ /proc/$$/fd/1 -ef /proc/$$/fd/2 ] && echo same > " << dir_
                      << "/stdout\n"
                      << "[ -e /proc/$$/fd/" << held << " ] && echo yes > " << dir_ << "/held\n"
                      << "echo done > " << dir_ << "/ran\n";
  chmod(path.c_str(), 0755);
  setenv("COMSPEC", path.c_str(), 1);
  DosShell(v.term);
  close(held);
  EXPECT_EQ(Marker("ran"), "done");
  EXPECT_EQ(Marker("stdin"), "/dev/null");
  EXPECT_EQ(Marker("stdout"), "same");
  EXPECT_EQ(Marker("held"), std::nullopt);
}

TEST_F(ShellTest, AMissingProgramIsSilent) {
  setenv("COMSPEC", (dir_ + "/no-such-shell").c_str(), 1);
  DosShell(v.term);
  EXPECT_EQ(WithoutColours(r.line->sent()),
            "\n\r\n\rPlease wait, SYSOP has dropped to DOS...\n\r"
            "Sysop has returned, please continue...\n\r\n\rYour choice: ");
  EXPECT_EQ(RowOf(r.console.screen(), 5), "menu line 1");
}

TEST_F(ShellTest, AltJDuringTheChatReturnsToTheChat) {
  setenv("COMSPEC", MakeProgram("comspec.sh", "comspec").c_str(), 1);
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
  setenv("COMSPEC", shell.c_str(), 1);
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
