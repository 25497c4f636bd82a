// Line settings as the UART driver would program them. Rates of 9600 or
// less come from the BIOS rate table (anything unlisted runs at 9600);
// faster rates are 115200 divided by a whole divisor, so 33600 runs at 38400.
#include "term/line_settings.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace kavro {
namespace {

struct RateCode {
  int32_t rate;
  uint8_t code;
};

constexpr std::array<RateCode, 8> kBiosRates = {{
    {110, 0x00},
    {150, 0x20},
    {300, 0x40},
    {600, 0x60},
    {1200, 0x80},
    {2400, 0xA0},
    {4800, 0xC0},
    {9600, 0xE0},
}};

constexpr uint8_t kUnlistedRateCode = 0xE0;

const RateCode* ListedRate(int32_t rate) {
  for (const RateCode& entry : kBiosRates) {
    if (entry.rate == rate) return &entry;
  }
  return nullptr;
}

}  // namespace

int ClampPort(int port) { return std::clamp(port, 1, 4); }

int32_t ClampRate(int32_t rate) { return std::clamp(rate, kSlowestRate, kFastestRate); }

// The result packs rate in bits 7-5, parity in 4-3, stop bits in 2 and length in 1-0, so adding
// the fields never carries: 2400, E, 7, 1 gives 0xA0 + 0x18 + 2 = 0xBA.
std::optional<uint8_t> BiosLineCode(int32_t rate, char parity, int data_bits, int stop_bits) {
  rate = ClampRate(rate);
  int code = kUnlistedRateCode;
  if (rate <= kFastestBiosRate) {
    if (const RateCode* listed = ListedRate(rate)) code = listed->code;
  }
  switch (std::toupper(static_cast<unsigned char>(parity))) {
    case 'E':
      code += 0x18;
      break;
    case 'O':
      code += 0x08;
      break;
    // Mark and space parity have no code here, so the caller gets no value; any other unknown
    // letter means no parity.
    case 'M':
    case 'S':
      return std::nullopt;
    default:
      break;
  }
  int length = data_bits - 5;
  // Lengths outside 5 to 8 count as 8.
  if (length < 0 || length > 3) length = 3;
  code += length;
  if (stop_bits == 2) code += 0x04;
  return static_cast<uint8_t>(code);
}

// Returns 0 for rates that belong to the BIOS table; above them the clamp keeps the divisor at
// least 1.
uint16_t RateDivisor(int32_t rate) {
  rate = ClampRate(rate);
  if (rate <= kFastestBiosRate) return 0;
  return static_cast<uint16_t>(kFastestRate / rate);
}

int32_t LineRate(int32_t rate) {
  rate = ClampRate(rate);
  // Dividing back gives the rate really run: 33600 truncates to divisor 3, hence 38400.
  if (rate > kFastestBiosRate) return kFastestRate / RateDivisor(rate);
  return ListedRate(rate) != nullptr ? rate : kFastestBiosRate;
}

std::optional<IrqRouting> RouteIrq(int line) {
  if (line < 0 || line > 15) return std::nullopt;
  IrqRouting routing;
  if (line < 8) {
    routing.vector = static_cast<uint8_t>(0x08 + line);
    routing.mask_port = 0x21;
    routing.mask_bit = static_cast<uint8_t>(line);
  } else {
    routing.vector = static_cast<uint8_t>(0x70 + line - 8);
    routing.mask_port = 0xA1;
    routing.mask_bit = static_cast<uint8_t>(line - 8);
    routing.acknowledge_slave = true;
  }
  return routing;
}

}  // namespace kavro
