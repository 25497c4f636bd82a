// What a COM port and a rate turn into on the line: the rate that really
// runs (as the UART's divisor or the BIOS rate code would set it), the BIOS
// line-parameter byte, and the interrupt routing through the two 8259
// controllers that the start-up and information screens show. Plain
// computations, so the serial line and the screens agree on them.
#pragma once

#include <cstdint>
#include <optional>

namespace kavro {

constexpr int32_t kSlowestRate = 110;
constexpr int32_t kFastestRate = 115200;
// The BIOS sets rates up to this one; faster rates go through the divisor.
constexpr int32_t kFastestBiosRate = 9600;

// COMn for any port number: below 1 is COM1, above 4 is COM4.
int ClampPort(int port);
// The rate held to 110-115200.
int32_t ClampRate(int32_t rate);

// The BIOS line-parameter byte for the (clamped) rate: rate code in bits
// 5-7, parity, data bits and stop bits below it. Mark and space parity have
// no encoding in the byte and give nothing.
std::optional<uint8_t> BiosLineCode(int32_t rate, char parity, int data_bits, int stop_bits);
// The UART divisor for rates above 9600 (115200 div rate, after clamping);
// 0 for the rates the BIOS sets.
uint16_t RateDivisor(int32_t rate);
// The bits per second that actually run on the line for the requested rate.
int32_t LineRate(int32_t rate);

// Where an interrupt line is taken: vector, the controller's mask port and
// bit, and whether the second controller (A0h) is acknowledged as well.
struct IrqRouting {
  uint8_t vector = 0;
  uint8_t mask_port = 0;
  uint8_t mask_bit = 0;
  bool acknowledge_slave = false;
};
// Lines 0-15; any other line has no routing.
std::optional<IrqRouting> RouteIrq(int line);

}  // namespace kavro
