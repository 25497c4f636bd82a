// A test clock that tells the test of every pause, so that the test can
// play another node (take or drop a file or a lock) while the door waits.
#pragma once

#include <functional>

#include "testing/fake_clock.h"

namespace kavro {

class ScriptedClock : public FakeClock {
 public:
  std::function<void(int ms)> on_sleep;
  void SleepMs(int ms) override {
    FakeClock::SleepMs(ms);
    if (on_sleep) on_sleep(ms);
  }
};

}  // namespace kavro
