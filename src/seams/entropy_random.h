// The door's chance for the lotto games and the slot machines. The games
// reseed at fixed points (each menu pass, each letter draw, each pull);
// each reseed takes a fresh seed from the operating system's entropy, so
// that a caller who knows the time of a key cannot compute the draw.
#pragma once

#include <cstddef>
#include <random>

#include "seams/random.h"

namespace kavro {

class EntropySeededRandom : public RandomSource {
 public:
  EntropySeededRandom();
  // The time of day is not used: the seed comes from getrandom.
  void Reseed(const LocalTime& now) override;
  int Below(int n) override;

 private:
  std::mt19937_64 engine_;
};

// Fills bytes from the kernel's entropy pool (getrandom); it blocks only
// before the pool is first ready at boot.
void OsEntropy(void* bytes, std::size_t length);

}  // namespace kavro
