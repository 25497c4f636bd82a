// Calendar arithmetic for the hand-set test clock, through the C library so
// that month and year ends come out as the system clock would give them.
#include "testing/fake_clock.h"

#include <ctime>

namespace kavro {

void FakeClock::Set(int year, int month, int day, int hour, int minute, int second) {
  now_ = LocalTime{year, month, day, hour, minute, second, 0, 0};
  sub_ms_ = 0;
  Advance(0);
}

void FakeClock::SetTimeOfDay(int hour, int minute, int second) {
  Set(now_.year, now_.month, now_.day, hour, minute, second);
}

void FakeClock::Advance(int seconds, int ms) {
  sub_ms_ += ms;
  seconds += sub_ms_ / 1000;
  sub_ms_ %= 1000;
  std::tm tm{};
  tm.tm_year = now_.year - 1900;
  tm.tm_mon = now_.month - 1;
  tm.tm_mday = now_.day;
  tm.tm_hour = now_.hour;
  tm.tm_min = now_.minute;
  tm.tm_sec = now_.second + seconds;
  tm.tm_isdst = 0;
  time_t t = timegm(&tm);
  std::tm out{};
  gmtime_r(&t, &out);
  now_ = LocalTime{out.tm_year + 1900, out.tm_mon + 1, out.tm_mday, out.tm_hour,
                   out.tm_min, out.tm_sec, sub_ms_ / 10, out.tm_wday};
}

}  // namespace kavro
