// The games' source of chance. The door reseeds it from the time of day at
// fixed points of each game, so the seam takes the clock's reading; tests
// hand the games a scripted source instead to decide the draws.
#pragma once

#include <random>

#include "util/clock.h"

namespace kavro {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Starts a new sequence from the hours, minutes, seconds and hundredths.
  virtual void Reseed(const LocalTime& now) = 0;
  // A uniformly distributed integer in [0, n), n > 0.
  virtual int Below(int n) = 0;
};

class ClockSeededRandom : public RandomSource {
 public:
  void Reseed(const LocalTime& now) override;
  int Below(int n) override;

 private:
  std::mt19937 engine_;
};

}  // namespace kavro
