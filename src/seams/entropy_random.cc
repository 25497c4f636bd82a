// 256 bits from getrandom seed the generator at every reseeding point.
#include "seams/entropy_random.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>

namespace kavro {

void OsEntropy(void* bytes, std::size_t length) {
  auto* at = static_cast<unsigned char*>(bytes);
  std::size_t done = 0;
  while (done < length) {
    ssize_t n = getrandom(at + done, length - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A kernel without getrandom: the C++ library's own device source.
      std::random_device device;
      for (; done < length; ++done) at[done] = static_cast<unsigned char>(device());
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

EntropySeededRandom::EntropySeededRandom() { Reseed(LocalTime{}); }

void EntropySeededRandom::Reseed(const LocalTime&) {
  std::array<uint32_t, 8> words;
  OsEntropy(words.data(), sizeof words);
  std::seed_seq seed(words.begin(), words.end());
  engine_.seed(seed);
  words.fill(0);
}

int EntropySeededRandom::Below(int n) {
  if (n <= 1) return 0;
  return std::uniform_int_distribution<int>(0, n - 1)(engine_);
}

}  // namespace kavro
