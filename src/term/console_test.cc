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

#include "term/console_factory.h"
#include "term/headless_console.h"

namespace kavro {
namespace {

// What `body` writes to standard error.
std::string StandardErrorOf(const std::function<void()>& body) {
  int pipe_fds[2];
  EXPECT_EQ(pipe(pipe_fds), 0);
  int saved = dup(STDERR_FILENO);
  dup2(pipe_fds[1], STDERR_FILENO);
  close(pipe_fds[1]);
  body();
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(pipe_fds[0]);
  return text;
}

TEST(HeadlessConsoleTest, HasNoKeyboardAndCopiesLocalLinesToStandardError) {
  HeadlessConsole console;
  EXPECT_FALSE(console.KeyReady());
  EXPECT_EQ(console.WaitFd(), -1);
  EXPECT_FALSE(console.Interactive());
  EXPECT_FALSE(console.AttachTerminal(nullptr, 0));
  EXPECT_EQ(StandardErrorOf([&] { console.LocalOnlyLine("\xFE Transmitted \x1b[2J"); }),
            "■ Transmitted ←[2J\n");
}

TEST(ConsoleFactoryTest, IsHeadlessUntilAttached) {
  auto console = MakeSysopConsole();
  EXPECT_FALSE(console->Interactive());
  EXPECT_EQ(console->WaitFd(), -1);
  EXPECT_EQ(StandardErrorOf([&] { console->LocalOnlyLine("[USER HUNG-UP]"); }), "[USER HUNG-UP]\n");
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
    std::string report(1, console->AttachTerminal(nullptr, 0) ? 'T' : 'H');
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

TEST(ConsoleFactoryTest, NeverTakesTheCallersTerminal) {
  if (!HaveTerminfo("xterm")) GTEST_SKIP() << "no terminal description for xterm";
  PtyChild child("xterm", true, [](int tty) {
    std::string report;
    auto console = MakeSysopConsole();
    report += console->AttachTerminal(&tty, 1) ? 'T' : 'H';  // the caller on that terminal
    int via_dev_tty = open("/dev/tty", O_RDWR);
    report += console->AttachTerminal(&via_dev_tty, 1) ? 'T' : 'H';
    int unrelated[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, unrelated);
    const int callers[] = {unrelated[0], unrelated[1]};
    report += console->AttachTerminal(callers, 2) ? 'T' : 'H';  // a caller on a socket
    report += console->Interactive() ? 'I' : '-';
    return report;
  });
  EXPECT_EQ(child.Report(), "HHTI");
}

TEST(ConsoleFactoryTest, StaysHeadlessWithoutAUsableTerminal) {
  const auto attach = [](int) {
    auto console = MakeSysopConsole();
    std::string report(1, console->AttachTerminal(nullptr, 0) ? 'T' : 'H');
    report += console->WaitFd() == -1 ? '-' : 'F';
    return report;
  };
  PtyChild no_terminal("xterm", false, attach);
  EXPECT_EQ(no_terminal.Report(), "H-");
  PtyChild unknown_terminal("kavro-no-such-terminal", true, attach);
  EXPECT_EQ(unknown_terminal.Report(), "H-");
}

}  // namespace
}  // namespace kavro
