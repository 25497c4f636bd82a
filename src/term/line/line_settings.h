// What a COM port and a rate turn into on the line: the rate that really
// runs, as the UART's divisor or the BIOS rate table would set it. Plain
// computations, so the serial line and the screens agree on them.
#pragma once

#include <cstdint>

namespace kavro {

constexpr int32_t kSlowestRate = 110;
constexpr int32_t kFastestRate = 115200;
// The BIOS sets rates up to this one; faster rates go through the divisor.
constexpr int32_t kFastestBiosRate = 9600;

// COMn for any port number: below 1 is COM1, above 4 is COM4.
int ClampPort(int port);
// The rate held to 110-115200.
int32_t ClampRate(int32_t rate);

// The UART divisor for rates above 9600 (115200 div rate, after clamping);
// 0 for the rates the BIOS sets.
uint16_t RateDivisor(int32_t rate);
// The bits per second that actually run on the line for the requested rate.
int32_t LineRate(int32_t rate);

}  // namespace kavro
