// The system clock over local time, and the two readings that time
// accounting and interest rest on: the day number and the seconds of day.
#include "util/clock.h"

#include <poll.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "util/stop_signals.h"

namespace kavro {

namespace {

// Days before each month; February always counts 28 days.
constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

}  // namespace

int Clock::MsToNextSecond() const { return 1000 - Now().hundredths * 10; }

bool Clock::SleepUnlessReady(int fd, int ms) {
  (void)fd;
  SleepMs(ms);
  return false;
}

bool SystemClock::SleepUnlessReady(int fd, int ms) {
  if (ms <= 0) return false;
  // The stop signal's descriptor stays readable once it has come: only a
  // pause begun before it is ended by it.
  pollfd fds[2] = {{fd, POLLIN, 0}, {StopSignalled() ? -1 : StopSignalFd(), POLLIN, 0}};
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t spent = (int64_t{now.tv_sec} - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1'000'000;
    if (spent >= ms) return false;
    // Negative descriptors are passed over by poll().
    const int ready = poll(fds, 2, static_cast<int>(ms - spent));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

LocalTime SystemClock::Now() const {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm tm{};
  localtime_r(&now.tv_sec, &tm);
  return LocalTime{tm.tm_year + 1900,
                   tm.tm_mon + 1,
                   tm.tm_mday,
                   tm.tm_hour,
                   tm.tm_min,
                   tm.tm_sec,
                   static_cast<int>(now.tv_nsec / 10'000'000),
                   tm.tm_wday};
}

void SystemClock::SleepMs(int ms) {
  if (ms <= 0) return;
  timespec left{ms / 1000, (ms % 1000) * 1'000'000L};
  // A signal cuts the sleep short; the rest is slept all the same.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

int DayNumberOf(int month, int day) {
  if (month < 1 || month > 12) return 0;
  return kDaysBefore[month - 1] + day;
}

int DayNumber(const Clock& clock) {
  LocalTime now = clock.Now();
  return DayNumberOf(now.month, now.day);
}

int32_t SecondsOfDay(const Clock& clock) {
  LocalTime now = clock.Now();
  return now.hour * 3600 + now.minute * 60 + now.second;
}

int64_t MsOfDay(const Clock& clock) {
  const LocalTime t = clock.Now();
  return ((int64_t{t.hour} * 60 + t.minute) * 60 + t.second) * 1000 + t.hundredths * 10;
}

int64_t MsSince(int64_t from_ms, int64_t now_ms) {
  constexpr int64_t kMsPerDay = 86400000;
  return ((now_ms - from_ms) % kMsPerDay + kMsPerDay) % kMsPerDay;
}

}  // namespace kavro
