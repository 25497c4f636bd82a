// Conversion between the host BBS's 6-byte reals and doubles. A double holds
// every 6-byte real exactly; the way back rounds the mantissa to 39 bits.
#include "util/real6.h"

#include <cmath>

namespace kavro {

namespace {

constexpr int kBias = 129;
constexpr int kMantissaBits = 39;
constexpr uint64_t kMantissaMask = (uint64_t{1} << kMantissaBits) - 1;

Real6 Pack(int exponent, uint64_t mantissa, bool negative) {
  Real6 real{};
  real[0] = static_cast<uint8_t>(exponent);
  for (int i = 1; i <= 5; ++i) real[i] = static_cast<uint8_t>(mantissa >> (8 * (i - 1)));
  if (negative) real[5] |= 0x80;
  return real;
}

}  // namespace

double Real6ToDouble(const Real6& real) {
  if (real[0] == 0) return 0.0;
  uint64_t mantissa = 0;
  for (int i = 5; i >= 1; --i) mantissa = (mantissa << 8) | real[i];
  bool negative = (mantissa >> kMantissaBits) & 1;
  mantissa &= kMantissaMask;
  double magnitude = std::ldexp(static_cast<double>(mantissa | (kMantissaMask + 1)),
                                real[0] - kBias - kMantissaBits);
  return negative ? -magnitude : magnitude;
}

Real6 DoubleToReal6(double value) {
  if (value == 0 || std::isnan(value)) return Real6{};
  bool negative = std::signbit(value);
  if (std::isinf(value)) return Pack(255, kMantissaMask, negative);  // the largest there is
  int exponent = 0;
  // frexp gives [0.5, 1); the format's mantissa is 1.x, one power lower.
  double fraction = std::frexp(std::fabs(value), &exponent) * 2.0;
  int biased = exponent - 1 + kBias;
  uint64_t mantissa =
      static_cast<uint64_t>(std::nearbyint(std::ldexp(fraction - 1.0, kMantissaBits)));
  if (mantissa > kMantissaMask) {  // rounded up to the next power of two
    mantissa = 0;
    ++biased;
  }
  if (biased < 1) return Real6{};  // too small: the format has no denormals
  if (biased > 255) return Pack(255, kMantissaMask, negative);
  return Pack(biased, mantissa, negative);
}

}  // namespace kavro
