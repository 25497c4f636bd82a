// Stop signals as a flag and an eventfd.
#include "util/stop_signals.h"

#include <signal.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

namespace kavro {
namespace {

// 0 until a stop signal comes; OnStop only exchanges it from 0, so the first number stays.
std::atomic<int> g_signal{0};
std::atomic<int> g_fd{-1};
// When the first signal came, in monotonic milliseconds.
std::atomic<int64_t> g_signal_ms{0};
// The handler uses these atomics, and a lock inside one could be held by the very code it
// interrupted.
static_assert(std::atomic<int64_t>::is_always_lock_free);

int64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);  // async-signal-safe
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1'000'000;
}
static_assert(std::atomic<int>::is_always_lock_free);

void OnStop(int number) {
  // The write below may change errno under code that was about to read it.
  const int saved_errno = errno;
  int expected = 0;
  if (g_signal.load() == 0) {
    // Stamped before the flag, so that whoever sees the flag sees the time.
    int64_t unset = 0;
    g_signal_ms.compare_exchange_strong(unset, MonotonicMs());
  }
  g_signal.compare_exchange_strong(expected, number);
  const uint64_t one = 1;
  int fd = g_fd.load();
  // The eventfd is non-blocking, so this write cannot hold up the handler.
  if (fd >= 0) (void)!write(fd, &one, sizeof one);
  errno = saved_errno;
}

}  // namespace

void WatchStopSignals() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Made before the handlers are installed, so OnStop finds the descriptor from its first run.
    g_fd.store(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    struct sigaction action {};
    action.sa_handler = OnStop;
    sigemptyset(&action.sa_mask);
    // Blocks all four while OnStop runs, so they do not interrupt one another's handling.
    for (int number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaddset(&action.sa_mask, number);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaction(number, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
  });
}

bool StopSignalled() { return g_signal.load() != 0; }

int StopSignalNumber() { return g_signal.load(); }

int64_t MsSinceStopSignal() {
  if (g_signal.load() == 0) return -1;
  return MonotonicMs() - g_signal_ms.load();
}

int StopSignalFd() { return g_fd.load(); }

void DefaultSignalsInChild() {
  struct sigaction action {};
  // Until this is done, a signal to the child runs OnStop, whose write reaches the eventfd shared
  // with the parent.
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE}) sigaction(number, &action, nullptr);
}

}  // namespace kavro
