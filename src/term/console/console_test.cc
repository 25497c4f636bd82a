// The headless console, and the sysop's terminal console on a pseudo-
// terminal made the controlling terminal of a child process, so that the
// tests never touch the terminal they were started from.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "term/console/console_factory.h"
#include "term/console/curses_library.h"
#include "term/console/headless_console.h"
#include "term/console/local_lines.h"

namespace kavro {
namespace {

TEST(HeadlessConsoleTest, HasNoKeyboardAndRoutesItsLocalLines) {
  std::string standard_error;
  LocalLineOutlets outlets;
  outlets.standard_error = [&](std::string_view text) { standard_error += text; };
  HeadlessConsole console(outlets, false);
  EXPECT_FALSE(console.KeyReady());
  EXPECT_EQ(console.WaitFd(), -1);
  EXPECT_FALSE(console.Interactive());
  EXPECT_FALSE(console.SysopKeys());
  EXPECT_EQ(console.TerminalFd(), -1);
  EXPECT_FALSE(console.AttachTerminal(ConsoleRequest{}).drawn);
  EXPECT_FALSE(console.ScreenWatched());
  console.LocalLine("\xFE Transmitted \x1b[2J");
  EXPECT_EQ(standard_error, "kavro: \u25a0 Transmitted \u2190[2J\n");
}

TEST(ConsoleFactoryTest, IsHeadlessUntilAttached) {
  auto console = MakeSysopConsole();
  EXPECT_FALSE(console->Interactive());
  EXPECT_FALSE(console->SysopKeys());
  EXPECT_EQ(console->WaitFd(), -1);
  // A terminal may still come to draw what is written now.
  EXPECT_TRUE(console->ScreenWatched());
}

// A child process in a session of its own, with a pseudo-terminal as its
// controlling terminal (or none), and a pipe to report on.
class PtyChild {
 public:
  // `body` runs in the child with the terminal's descriptor (-1 without one)
  // and returns the report.
  PtyChild(const char* term, bool with_terminal, std::function<std::string(int)> body) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master_);
    unlockpt(master_);
    std::string slave_name = ptsname(master_);
    int report[2];
    EXPECT_EQ(pipe(report), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(report[0]);
      setsid();
      int tty = -1;
      if (with_terminal) tty = open(slave_name.c_str(), O_RDWR);  // becomes the controlling one
      close(master_);
      setenv("TERM", term, 1);
      std::string result = body(tty);
      (void)!write(report[1], result.data(), result.size());
      _exit(0);
    }
    close(report[1]);
    report_ = report[0];
  }
  ~PtyChild() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
    close(report_);
  }

  // Reads the terminal's output until it holds `text` or the child ends.
  bool WaitForOutput(const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (output_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline || !ReadOutput(100)) return false;
    }
    return true;
  }
  void Type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), ssize_t(keys.size()));
  }
  // The child's report, once it has ended (the terminal's output drained meanwhile).
  std::string Report() {
    std::string report;
    char buffer[256];
    for (;;) {
      pollfd fds[2] = {{report_, POLLIN, 0}, {master_, POLLIN, 0}};
      if (poll(fds, 2, 10000) <= 0) break;
      if (fds[1].revents & POLLIN) ReadOutput(0);
      if (fds[0].revents & (POLLIN | POLLHUP)) {
        ssize_t n = read(report_, buffer, sizeof buffer);
        if (n <= 0) break;
        report.append(buffer, n);
      }
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return report;
  }
  const std::string& output() const { return output_; }

 private:
  bool ReadOutput(int timeout_ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) < 0) return false;
    if (!(p.revents & POLLIN)) return !(p.revents & (POLLHUP | POLLERR));
    char buffer[4096];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, n);
    return true;
  }

  int master_ = -1;
  int report_ = -1;
  pid_t pid_ = -1;
  std::string output_;
};

bool HaveTerminfo(const char* term) {
  std::string t(term);
  for (const char* dir : {"/usr/share/terminfo/", "/lib/terminfo/", "/etc/terminfo/"}) {
    if (access((dir + t.substr(0, 1) + "/" + t).c_str(), R_OK) == 0) return true;
  }
  return false;
}

class CursesConsoleTest : public testing::TestWithParam<const char*> {};

TEST_P(CursesConsoleTest, DrawsTheModelAndDecodesTheSysopsKeys) {
  if (!HaveTerminfo(GetParam())) GTEST_SKIP() << "no terminal description for " << GetParam();
  PtyChild child(GetParam(), true, [](int) {
    auto console = MakeSysopConsole();
    Screen& s = console->screen();
    s.SetAttr(0x1E);  // yellow on blue, written before the terminal is there
    s.Write("\xC9\xCD\xBB");
    s.SetAttr(0x07);
    std::string report(1, console->AttachTerminal(ConsoleRequest{true, "", {}}).drawn ? 'T' : 'H');
    console->Present();
    for (int i = 0; i < 5; ++i) report += static_cast<char>(console->ReadKey());
    s.Write("Zz");
    console->Present();
    report += console->KeyReady() ? 'K' : '-';
    return report;
  });
  ASSERT_TRUE(child.WaitForOutput("╔═╗")) << testing::PrintToString(child.output());
  EXPECT_NE(child.output().find("44m"), std::string::npos);  // the blue background
  const size_t drawn = child.output().size();
  child.Type("\x1b[18~");  // F7
  child.Type("\x1bx");     // Alt-X
  child.Type("\x03");      // Ctrl-C: a key, not an interrupt
  EXPECT_EQ(child.Report(), std::string("T\0\x41\0\x2D\x03-", 7));
  EXPECT_NE(child.output().find("Zz", drawn), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Terminals, CursesConsoleTest, testing::Values("xterm", "xterm-256color"));

// A terminal of the sysop's own beside the controlling one: a new pseudo-
// terminal whose master side stays open while the test runs.
struct OtherTerminal {
  OtherTerminal() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master);
    unlockpt(master);
    name = ptsname(master);
    slave = open(name.c_str(), O_RDWR | O_NOCTTY);
  }
  ~OtherTerminal() {
    close(slave);
    close(master);
  }
  int master = -1;
  int slave = -1;
  std::string name;
};

// One console per request: whether it drew, whether the sysop's keys act,
// and the activity log's line, with the terminals' names put as roles.
std::string Attach(const ConsoleRequest& request,
                   const std::vector<std::pair<std::string, std::string>>& names) {
  auto console = MakeSysopConsole();
  const ConsoleUse use = console->AttachTerminal(request);
  EXPECT_EQ(use.drawn, console->Interactive());
  EXPECT_EQ(use.sysop_keys, console->SysopKeys());
  // Once the terminal is decided, the screen is watched only where drawn,
  // and a second request changes nothing (this runs in a child process:
  // a fault shows in the report).
  const bool watched_once = console->ScreenWatched();
  const bool same_again = console->AttachTerminal(request).why == use.why;
  const char* fault = watched_once != use.drawn || console->ScreenWatched() != use.drawn || !same_again
                          ? " (watched or second attach wrong)"
                          : "";
  std::string why = use.why;
  for (const auto& [name, role] : names) {
    for (size_t at; (at = why.find(name)) != std::string::npos;) why.replace(at, name.size(), role);
  }
  return std::string(use.drawn ? "T" : "H") + (use.sysop_keys ? "k " : "- ") + why + fault + "\n";
}

TEST(ConsoleFactoryTest, ACallerOnTheLineGetsTheConsoleOnlyOnTheTerminalConslNames) {
  if (!HaveTerminfo("xterm")) GTEST_SKIP() << "no terminal description for xterm";
  PtyChild child("xterm", true, [](int tty) {
    OtherTerminal sysops;
    int socket[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, socket);
    const std::string own = ttyname(tty);
    const std::vector<std::pair<std::string, std::string>> names = {{own, "<caller's pty>"},
                                                                      {sysops.name, "<sysop's pty>"}};
    // The controlling terminal stands in for the door's standard I/O.
    const CallerReach on_stdio{{tty}, "", true};
    const CallerReach on_socket{{socket[0]}, "", false};
    std::string report;
    auto attach = [&](const std::string& named, const CallerReach& caller) {
      report += Attach(ConsoleRequest{false, named, caller}, names);
    };
    attach("", on_stdio);
    attach("/nonexistent/tty", on_socket);
    attach("/dev/null", on_socket);
    attach(own, on_stdio);
    attach("/dev/tty", on_stdio);  // a stdio caller's controlling terminal is theirs
    attach(sysops.name, CallerReach{{sysops.slave}, "", false});
    attach(sysops.name, CallerReach{{}, sysops.name, false});  // a caller on that device
    attach(sysops.name, on_stdio);
    attach("/dev/tty", on_socket);  // the sysop at the door's own terminal
    return report;
  });
  EXPECT_EQ(child.Report(),
            "H- SC: No sysop console: CONSL is not set in KAVRO.CFG.\n"
            "H- SC: No sysop console: /nonexistent/tty cannot be opened (No such file or "
            "directory).\n"
            "H- SC: No sysop console: /dev/null is not a terminal.\n"
            "H- SC: No sysop console: <caller's pty> is the caller's line.\n"
            "H- SC: No sysop console: /dev/tty is the caller's line.\n"
            "H- SC: No sysop console: <sysop's pty> is the caller's line.\n"
            "H- SC: No sysop console: <sysop's pty> is the caller's line.\n"
            "Tk SC: Sysop console on <sysop's pty>.\n"
            "Tk SC: Sysop console on /dev/tty.\n");
}

TEST(ConsoleFactoryTest, ALocalVisitDrawsOnTheControllingTerminalWithTheSysopsKeysOnlyOnRequest) {
  if (!HaveTerminfo("xterm")) GTEST_SKIP() << "no terminal description for xterm";
  PtyChild child("xterm", true, [](int tty) {
    OtherTerminal sysops;
    const std::string own = ttyname(tty);
    const std::vector<std::pair<std::string, std::string>> names = {{own, "<own pty>"},
                                                                      {sysops.name, "<other pty>"}};
    std::string report;
    for (const std::string& named : {std::string(), std::string("/dev/tty"), own, sysops.name})
      report += Attach(ConsoleRequest{true, named, {}}, names);
    return report;
  });
  const std::string keys_off =
      "T- SC: Local console on the controlling terminal; F6, F7, Alt-S and Alt-J are off, as "
      "CONSL does not name it.\n";
  EXPECT_EQ(child.Report(), keys_off + "Tk SC: Local console on /dev/tty, every key on.\n" +
                                "Tk SC: Local console on <own pty>, every key on.\n" + keys_off);
}

// Every node reads the same KAVRO.CFG: a terminal one node draws on is
// held, by whatever name another node reaches it, until the first lets go.
TEST(ConsoleFactoryTest, ATerminalAnotherConsoleHoldsIsLeftToIt) {
  if (!HaveTerminfo("xterm")) GTEST_SKIP() << "no terminal description for xterm";
  PtyChild child("xterm", true, [](int tty) {
    OtherTerminal sysops;
    const std::string own = ttyname(tty);
    const std::vector<std::pair<std::string, std::string>> names = {{own, "<own pty>"},
                                                                      {sysops.name, "<other pty>"}};
    const CallerReach elsewhere{{}, "", false};
    std::string report;
    {
      auto first = MakeSysopConsole();
      report += first->AttachTerminal(ConsoleRequest{false, sysops.name, elsewhere}).drawn ? "T\n"
                                                                                            : "H\n";
      report += Attach(ConsoleRequest{false, sysops.name, elsewhere}, names);
      auto local = MakeSysopConsole();  // through /dev/tty
      report += local->AttachTerminal(ConsoleRequest{true, "", {}}).drawn ? "T\n" : "H\n";
      report += Attach(ConsoleRequest{false, own, elsewhere}, names);
      report += Attach(ConsoleRequest{true, "", {}}, names);
    }
    report += Attach(ConsoleRequest{false, sysops.name, elsewhere}, names);
    return report;
  });
  EXPECT_EQ(child.Report(),
            "T\n"
            "H- SC: No sysop console: <other pty> is held by another node.\n"
            "T\n"
            "H- SC: No sysop console: <own pty> is held by another node.\n"
            "H- SC: No sysop console: the controlling terminal is held by another node.\n"
            "Tk SC: Sysop console on <other pty>.\n");
}

TEST(ConsoleFactoryTest, StaysHeadlessWithoutAUsableTerminal) {
  const auto attach = [](int) {
    auto console = MakeSysopConsole();
    const ConsoleUse use = console->AttachTerminal(ConsoleRequest{true, "", {}});
    return std::string(use.drawn ? "T" : "H") + (console->WaitFd() == -1 ? "-" : "F") + " " +
           use.why;
  };
  PtyChild no_terminal("xterm", false, attach);
  EXPECT_EQ(no_terminal.Report(), "H- SC: No sysop console: the door has no controlling terminal.");
  PtyChild unknown_terminal("kavro-no-such-terminal", true, attach);
  EXPECT_EQ(unknown_terminal.Report(),
            "H- SC: No sysop console: the controlling terminal cannot be drawn on "
            "(TERM=kavro-no-such-terminal).");
}

// Without ncursesw the terminal is not drawn on and the sysop's line names
// the library; the visit goes on headless.
TEST(ConsoleFactoryTest, StaysHeadlessWhenTheCursesLibraryCannotBeLoaded) {
  PtyChild child("xterm", true, [](int) {
    UseCursesLibraryForTesting("libkavro-no-curses.so.0");
    auto console = MakeSysopConsole();
    const ConsoleUse use = console->AttachTerminal(ConsoleRequest{true, "", {}});
    return std::string(use.drawn ? "T" : "H") + (console->WaitFd() == -1 ? "-" : "F") + " " +
           use.why;
  });
  const std::string report = child.Report();
  const std::string expected =
      "H- SC: No sysop console: the controlling terminal cannot be drawn on (cannot load "
      "libkavro-no-curses.so.0: ";
  EXPECT_EQ(report.substr(0, expected.size()), expected) << report;
  EXPECT_EQ(report.substr(report.size() - 2), ").") << report;
}

}  // namespace
}  // namespace kavro
