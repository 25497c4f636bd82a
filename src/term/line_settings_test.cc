// The line settings a COM port and a rate give, against the known cases of
// the UART driver: rate codes, divisors, the rate on the line, routing.
#include "term/line_settings.h"

#include <gtest/gtest.h>

#include "term/com_ports.h"

namespace kavro {
namespace {

// Checks the line computations table by table: each case struct holds one input with the results
// it must give, and the parameterized test beside it runs once for each row of its list. Plain
// tests take the clamping of port numbers, interrupt lines without routing, and the path from a
// port table through ComGetPort to RouteIrq.
struct RateCase {
  int32_t requested;
  uint8_t code;      // 8N1
  uint16_t divisor;  // 0: the BIOS sets the rate
  int32_t on_line;
};

class RateTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(RateTest, CodeDivisorAndLineRate) {
  const RateCase& c = GetParam();
  // The optional equals a plain byte only when it holds a value, so an empty result fails here
  // too.
  EXPECT_EQ(BiosLineCode(c.requested, 'N', 8, 1), c.code);
  EXPECT_EQ(RateDivisor(c.requested), c.divisor);
  EXPECT_EQ(LineRate(c.requested), c.on_line);
}

// Rates are clamped first: 50 and -2400 run at 110, 230400 at 115200. 7200 stays with the BIOS
// (divisor 0) but runs at 9600. For 33600 the whole-number division 115200 / 33600 gives 3, and
// 115200 / 3 is 38400 on the line.
INSTANTIATE_TEST_SUITE_P(
    Rates, RateTest,
    ::testing::Values(RateCase{2400, 0xA3, 0, 2400}, RateCase{19200, 0xE3, 6, 19200},
                      RateCase{7200, 0xE3, 0, 9600}, RateCase{50, 0x03, 0, 110},
                      RateCase{-2400, 0x03, 0, 110}, RateCase{230400, 0xE3, 1, 115200},
                      RateCase{110, 0x03, 0, 110}, RateCase{300, 0x43, 0, 300},
                      RateCase{1200, 0x83, 0, 1200}, RateCase{9600, 0xE3, 0, 9600},
                      RateCase{14400, 0xE3, 8, 14400}, RateCase{28800, 0xE3, 4, 28800},
                      RateCase{33600, 0xE3, 3, 38400}, RateCase{38400, 0xE3, 3, 38400},
                      RateCase{57600, 0xE3, 2, 57600}, RateCase{115200, 0xE3, 1, 115200}));

struct FramingCase {
  char parity;
  int data_bits;
  int stop_bits;
  std::optional<uint8_t> code;  // at 2400
};

class FramingTest : public ::testing::TestWithParam<FramingCase> {};

TEST_P(FramingTest, ParityDataAndStopBits) {
  const FramingCase& c = GetParam();
  EXPECT_EQ(BiosLineCode(2400, c.parity, c.data_bits, c.stop_bits), c.code);
}

// At 2400 the rate code alone is 0xA0. Even parity adds 0x18 and 7 data bits 0x02, giving 0xBA;
// odd parity, two stop bits and 8 data bits add 0x08, 0x04 and 0x03, giving 0xAF. Data bits of 9
// or 4 come out as 8 does, and parity letters work in either case.
INSTANTIATE_TEST_SUITE_P(
    Framing, FramingTest,
    ::testing::Values(FramingCase{'N', 8, 1, 0xA3}, FramingCase{'n', 5, 1, 0xA0},
                      FramingCase{'E', 7, 1, 0xBA}, FramingCase{'o', 8, 2, 0xAF},
                      FramingCase{'N', 9, 1, 0xA3}, FramingCase{'N', 4, 1, 0xA3},
                      FramingCase{'M', 8, 1, std::nullopt}, FramingCase{'S', 8, 1, std::nullopt}));

TEST(LineSettingsTest, PortNumbersOutsideTheTableGoToTheNearestPort) {
  EXPECT_EQ(ClampPort(0), 1);
  EXPECT_EQ(ClampPort(-3), 1);
  EXPECT_EQ(ClampPort(2), 2);
  EXPECT_EQ(ClampPort(9), 4);
}

struct IrqCase {
  int line;
  uint8_t vector;
  uint8_t mask_port;
  uint8_t mask_bit;
  bool acknowledge_slave;
};

class IrqTest : public ::testing::TestWithParam<IrqCase> {};

TEST_P(IrqTest, VectorMaskAndAcknowledge) {
  const IrqCase& c = GetParam();
  std::optional<IrqRouting> routing = RouteIrq(c.line);
  // Stops the test here when there is no routing, since the lines below dereference the optional.
  ASSERT_TRUE(routing.has_value());
  EXPECT_EQ(routing->vector, c.vector);
  EXPECT_EQ(routing->mask_port, c.mask_port);
  EXPECT_EQ(routing->mask_bit, c.mask_bit);
  EXPECT_EQ(routing->acknowledge_slave, c.acknowledge_slave);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, IrqTest,
    ::testing::Values(IrqCase{0, 0x08, 0x21, 0, false}, IrqCase{3, 0x0B, 0x21, 3, false},
                      IrqCase{4, 0x0C, 0x21, 4, false}, IrqCase{7, 0x0F, 0x21, 7, false},
                      IrqCase{8, 0x70, 0xA1, 0, true}, IrqCase{10, 0x72, 0xA1, 2, true},
                      IrqCase{15, 0x77, 0xA1, 7, true}));

// The nearest values on either side of the valid range 0-15.
TEST(LineSettingsTest, LinesOutsideTheControllersHaveNoRouting) {
  EXPECT_FALSE(RouteIrq(-1).has_value());
  EXPECT_FALSE(RouteIrq(16).has_value());
}

TEST(LineSettingsTest, Com2At2400WithTheDefaultTable) {
  PortEntry entry = ComGetPort(DefaultPortTable(), 2);
  EXPECT_EQ(entry.base, 0x2F8);
  EXPECT_EQ(entry.irq, 3);
  std::optional<IrqRouting> routing = RouteIrq(entry.irq);
  ASSERT_TRUE(routing.has_value());
  EXPECT_EQ(routing->vector, 0x0B);
  EXPECT_EQ(routing->mask_port, 0x21);
  EXPECT_EQ(routing->mask_bit, 3);
  EXPECT_FALSE(routing->acknowledge_slave);
  EXPECT_EQ(BiosLineCode(2400, 'N', 8, 1), 0xA3);
}

// Only the interrupt moves: the base stays 0x2F8, with 0xF8 its low byte.
TEST(LineSettingsTest, Irqc2OfTenMovesCom2ToTheSecondController) {
  PortTable table = DefaultPortTable();
  ComSetIrq(table, 2, 10);
  PortEntry entry = ComGetPort(table, 2);
  EXPECT_EQ(entry.base, 0x2F8);
  EXPECT_EQ(entry.bios_low, 0xF8);
  std::optional<IrqRouting> routing = RouteIrq(entry.irq);
  ASSERT_TRUE(routing.has_value());
  EXPECT_EQ(routing->vector, 0x72);
  EXPECT_EQ(routing->mask_port, 0xA1);
  EXPECT_EQ(routing->mask_bit, 2);
  EXPECT_TRUE(routing->acknowledge_slave);
}

}  // namespace
}  // namespace kavro
