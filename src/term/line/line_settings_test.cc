// The line settings a COM port and a rate give, against the known cases of
// the UART driver: divisors and the rate that runs on the line.
#include "term/line/line_settings.h"

#include <gtest/gtest.h>

#include "term/line/com_ports.h"

namespace kavro {
namespace {

TEST(LineSettingsTest, DivisorAndLineRate) {
  struct Case {
    int32_t requested;
    uint16_t divisor;  // 0: the BIOS sets the rate
    int32_t on_line;
  };
  // The rate is clamped first, so 50 and -2400 both become 110. Up to 9600 the divisor is 0 and an
  // unlisted rate such as 7200 runs at 9600. Above that the division drops its remainder: 115200 /
  // 33600 gives 3, and 115200 / 3 is the 38400 that runs.
  const Case cases[] = {
      {.requested = 2400, .divisor = 0, .on_line = 2400},
      {.requested = 19200, .divisor = 6, .on_line = 19200},
      {.requested = 7200, .divisor = 0, .on_line = 9600},
      {.requested = 50, .divisor = 0, .on_line = 110},
      {.requested = -2400, .divisor = 0, .on_line = 110},
      {.requested = 230400, .divisor = 1, .on_line = 115200},
      {.requested = 110, .divisor = 0, .on_line = 110},
      {.requested = 300, .divisor = 0, .on_line = 300},
      {.requested = 1200, .divisor = 0, .on_line = 1200},
      {.requested = 9600, .divisor = 0, .on_line = 9600},
      {.requested = 14400, .divisor = 8, .on_line = 14400},
      {.requested = 28800, .divisor = 4, .on_line = 28800},
      {.requested = 33600, .divisor = 3, .on_line = 38400},
      {.requested = 38400, .divisor = 3, .on_line = 38400},
      {.requested = 57600, .divisor = 2, .on_line = 57600},
      {.requested = 115200, .divisor = 1, .on_line = 115200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    // Both functions get the raw request, as each clamps for itself; callers need not do it first.
    EXPECT_EQ(RateDivisor(c.requested), c.divisor);
    EXPECT_EQ(LineRate(c.requested), c.on_line);
  }
}

// This rule is for choosing which port to open. Reads and writes of the port table ignore such
// numbers instead.
TEST(LineSettingsTest, PortNumbersOutsideTheTableGoToTheNearestPort) {
  EXPECT_EQ(ClampPort(0), 1);
  EXPECT_EQ(ClampPort(-3), 1);
  EXPECT_EQ(ClampPort(2), 2);
  EXPECT_EQ(ClampPort(9), 4);
}

TEST(LineSettingsTest, Com2WithTheDefaultTable) {
  // ComGetPort returns the entry by value, so it stays valid after the temporary table is gone at
  // the end of this statement.
  PortEntry entry = ComGetPort(DefaultPortTable(), 2);
  EXPECT_EQ(entry.base, 0x2F8);
  EXPECT_EQ(entry.irq, 3);
}

TEST(LineSettingsTest, Irqc2OfTenMovesCom2ToLineTen) {
  PortTable table = DefaultPortTable();
  ComSetIrq(table, 2, 10);
  // Only the interrupt line may move; the base and the BIOS low byte must still be COM2's
  // defaults.
  PortEntry entry = ComGetPort(table, 2);
  EXPECT_EQ(entry.base, 0x2F8);
  EXPECT_EQ(entry.bios_low, 0xF8);
  EXPECT_EQ(entry.irq, 10);
}

}  // namespace
}  // namespace kavro
