// The 6-byte real format of the host BBS's event file: byte 0 the exponent
// biased by 129 (0 means zero), bytes 1-5 a 39-bit mantissa, least
// significant byte first, with an implicit leading 1; top bit of byte 5 the sign.
#pragma once

#include <array>
#include <cstdint>

namespace kavro {

using Real6 = std::array<uint8_t, 6>;

double Real6ToDouble(const Real6& real);
Real6 DoubleToReal6(double value);

}  // namespace kavro
