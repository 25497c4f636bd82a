// Line settings as the UART driver would program them. Rates of 9600 or
// less come from the BIOS rate table (anything unlisted runs at 9600);
// faster rates are 115200 divided by a whole divisor, so 33600 runs at 38400.
#include "term/line/line_settings.h"

#include <algorithm>
#include <array>

namespace kavro {
namespace {

// The rates of the BIOS rate table.
constexpr std::array<int32_t, 8> kBiosRates = {110, 150, 300, 600, 1200, 2400, 4800, 9600};

bool Listed(int32_t rate) {
  return std::find(kBiosRates.begin(), kBiosRates.end(), rate) != kBiosRates.end();
}

}  // namespace

int ClampPort(int port) { return std::clamp(port, 1, 4); }

int32_t ClampRate(int32_t rate) { return std::clamp(rate, kSlowestRate, kFastestRate); }

uint16_t RateDivisor(int32_t rate) {
  rate = ClampRate(rate);
  if (rate <= kFastestBiosRate) return 0;
  return static_cast<uint16_t>(kFastestRate / rate);
}

int32_t LineRate(int32_t rate) {
  rate = ClampRate(rate);
  if (rate > kFastestBiosRate) return kFastestRate / RateDivisor(rate);
  return Listed(rate) ? rate : kFastestBiosRate;
}

}  // namespace kavro
