// A clock the tests set by hand; sleeping advances it instead of waiting.
#pragma once

#include "util/clock.h"

namespace kavro {

class FakeClock : public Clock {
 public:
  LocalTime Now() const override { return now_; }
  void SleepMs(int ms) override { Advance(0, ms); slept_ms_ += ms; }
  int MsToNextSecond() const override { return 1000 - now_.hundredths * 10; }

  void Set(int year, int month, int day, int hour, int minute, int second);
  void SetTimeOfDay(int hour, int minute, int second);
  // Moves the time on, carrying into the date.
  void Advance(int seconds, int ms = 0);
  long slept_ms() const { return slept_ms_; }

 private:
  LocalTime now_;
  long slept_ms_ = 0;
  int sub_ms_ = 0;
};

}  // namespace kavro
