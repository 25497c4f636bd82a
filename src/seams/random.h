// The games' source of chance. The games reseed it at fixed points of each
// game, handing it the clock's reading there; the door's source ignores the
// reading and takes a fresh seed from the kernel (seams/entropy_random.h),
// and tests hand the games a scripted source to decide the draws.
#pragma once

#include "util/clock.h"

namespace kavro {

class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Starts a new sequence at one of the games' reseeding points.
  virtual void Reseed(const LocalTime& now) = 0;
  // A uniformly distributed integer in [0, n), n > 0.
  virtual int Below(int n) = 0;
};

}  // namespace kavro
