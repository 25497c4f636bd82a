// The one clock of the door. Time accounting, day numbers, log stamps and
// every pause read or spend time through this seam, so that unit tests can
// set the hour and end-to-end tests can shift the binary's clock with faketime.
#pragma once

#include <cstdint>

namespace kavro {

// The local date and time as DOS reports it.
struct LocalTime {
  int year = 1994;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
  int weekday = 0;  // 0 = Sunday .. 6 = Saturday
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() const = 0;
  // A pause in which nothing is served (the DOS Delay).
  virtual void SleepMs(int ms) = 0;
  // Milliseconds until the clock next reaches a whole second: the longest a
  // wait may block before the time figures must be looked at again.
  virtual int MsToNextSecond() const;
  // A pause that ends early once `fd` (-1: none) is readable or a stop
  // signal comes (one that came before the pause does not end it): true
  // when it ended so. A clock that does not really
  // wait (a test's) spends the whole pause and says false.
  virtual bool SleepUnlessReady(int fd, int ms);
};

// The system's local time (localtime_r over clock_gettime).
class SystemClock : public Clock {
 public:
  LocalTime Now() const override;
  void SleepMs(int ms) override;
  bool SleepUnlessReady(int fd, int ms) override;
};

// Day of the year 1-365 with leap days not counted (29 Feb and 1 Mar are 60).
int DayNumber(const Clock& clock);
int DayNumberOf(int month, int day);
// Seconds since midnight, 0-86399; hundredths dropped.
int32_t SecondsOfDay(const Clock& clock);
// Milliseconds since midnight, to the clock's hundredths.
int64_t MsOfDay(const Clock& clock);
// Milliseconds from `from_ms` to `now_ms` (both MsOfDay), across one midnight.
int64_t MsSince(int64_t from_ms, int64_t now_ms);

}  // namespace kavro
