// The door's generator: a Mersenne twister seeded from the time of day.
#include "seams/random.h"

#include <cstdint>

namespace kavro {

void ClockSeededRandom::Reseed(const LocalTime& now) {
  uint32_t seed = static_cast<uint32_t>(((now.hour * 60 + now.minute) * 60 + now.second) * 100 +
                                        now.hundredths);
  engine_.seed(seed);
}

int ClockSeededRandom::Below(int n) {
  if (n <= 1) return 0;
  return std::uniform_int_distribution<int>(0, n - 1)(engine_);
}

}  // namespace kavro
