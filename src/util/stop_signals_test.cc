// Stop signals become a flag and a readable descriptor, a poll waiting on
// that descriptor wakes, and a second signal does not end the process. The
// handlers are process-wide, so every case runs in a child of its own.
#include "util/stop_signals.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>

namespace kavro {
namespace {

// Runs body in a forked child; the child's exit status as waitpid gives it.
int InChild(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// A wait as the line's: a signal that interrupts the poll (EINTR) is
// followed by another look, which finds the descriptor readable.
bool Readable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  int ready;
  do {
    ready = poll(&p, 1, timeout_ms);
  } while (ready < 0 && errno == EINTR);
  return ready == 1 && (p.revents & POLLIN);
}

TEST(StopSignalsTest, EachStopSignalSetsTheStateAndMakesTheDescriptorReadable) {
  for (int number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(strsignal(number));
    int status = InChild([number] {
      WatchStopSignals();
      if (StopSignalled() || StopSignalNumber() != 0) return 10;
      if (StopSignalFd() < 0 || Readable(StopSignalFd(), 0)) return 11;
      raise(number);
      if (!StopSignalled() || StopSignalNumber() != number) return 12;
      if (!Readable(StopSignalFd(), 0)) return 13;
      return 0;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

TEST(StopSignalsTest, ASecondSignalChangesNothingAndSigpipeIsIgnored) {
  int status = InChild([] {
    WatchStopSignals();
    raise(SIGTERM);
    raise(SIGINT);
    raise(SIGHUP);
    raise(SIGQUIT);
    raise(SIGPIPE);
    if (StopSignalNumber() != SIGTERM) return 20;
    if (!Readable(StopSignalFd(), 0)) return 21;
    return 0;
  });
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(StopSignalsTest, AWaitingPollWakesWhenTheSignalComesFromOutside) {
  int status = InChild([] {
    WatchStopSignals();
    const pid_t self = getpid();
    pid_t sender = fork();
    if (sender == 0) {
      usleep(100 * 1000);
      kill(self, SIGTERM);
      _exit(0);
    }
    auto start = std::chrono::steady_clock::now();
    bool woke = Readable(StopSignalFd(), 10000);
    auto waited = std::chrono::steady_clock::now() - start;
    waitpid(sender, nullptr, 0);
    if (!woke) return 30;
    if (waited > std::chrono::seconds(5)) return 31;
    return StopSignalled() ? 0 : 32;
  });
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(StopSignalsTest, AChildGetsTheDefaultActionsBack) {
  int status = InChild([] {
    WatchStopSignals();
    DefaultSignalsInChild();
    raise(SIGTERM);
    return 40;  // not reached: SIGTERM ends the process again
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
}

}  // namespace
}  // namespace kavro
