// The 6-byte real format: known byte images, and the way there and back.
#include "util/real6.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kavro {
namespace {

TEST(Real6, FifteenHundredths) {
  Real6 bytes = {0x7E, 0x9A, 0x99, 0x99, 0x99, 0x19};
  EXPECT_EQ(DoubleToReal6(0.15), bytes);
  // The stored value is 659706976666 / 2^42, the nearest 40-bit fraction.
  EXPECT_EQ(Real6ToDouble(bytes), 659706976666.0 / 4398046511104.0);
  EXPECT_NEAR(Real6ToDouble(bytes), 0.15, 1e-12);
}

// Values that both formats hold exactly.
TEST(Real6, KnownByteImages) {
  struct Case {
    double value;
    Real6 bytes;
  };
  const Case cases[] = {
      {.value = 1.0, .bytes = {0x81, 0, 0, 0, 0, 0}},
      {.value = -1.0, .bytes = {0x81, 0, 0, 0, 0, 0x80}},
      {.value = 0.5, .bytes = {0x80, 0, 0, 0, 0, 0}},
      {.value = 3.0, .bytes = {0x82, 0, 0, 0, 0, 0x40}},
      {.value = -10.0, .bytes = {0x84, 0, 0, 0, 0, 0xA0}},
      {.value = 0.0, .bytes = {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value);
    EXPECT_EQ(DoubleToReal6(c.value), c.bytes);
    EXPECT_EQ(Real6ToDouble(c.bytes), c.value);
  }
}

TEST(Real6, ZeroExponentIsZeroWhateverTheMantissa) {
  EXPECT_EQ(Real6ToDouble({0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), 0.0);
  EXPECT_EQ(DoubleToReal6(-0.0), (Real6{}));
}

TEST(Real6, ReadsBackWithin39BitsOfPrecision) {
  for (double value : {0.15, 0.05, 0.85, -123.456, 86400.0, 1e30, 3e-30, 2147483647.0}) {
    double back = Real6ToDouble(DoubleToReal6(value));
    EXPECT_LE(std::fabs(back - value), std::fabs(value) * std::ldexp(1.0, -40)) << value;
  }
  // Whole numbers of up to 40 bits are exact.
  EXPECT_EQ(Real6ToDouble(DoubleToReal6(1099511627775.0)), 1099511627775.0);
}

TEST(Real6, EveryImageSurvivesADouble) {
  Real6 images[] = {{0x01, 0, 0, 0, 0, 0},
                    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                    {0x90, 0x12, 0x34, 0x56, 0x78, 0x1A},
                    {0x7E, 0x9A, 0x99, 0x99, 0x99, 0x99}};
  for (const Real6& image : images) EXPECT_EQ(DoubleToReal6(Real6ToDouble(image)), image);
}

TEST(Real6, OutOfRangeValues) {
  // Below the smallest exponent the format has no value but zero.
  EXPECT_EQ(DoubleToReal6(1e-60), (Real6{}));
  // Above the largest it keeps the largest magnitude, and the sign.
  Real6 largest = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
  Real6 most_negative = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(DoubleToReal6(1e60), largest);
  EXPECT_EQ(DoubleToReal6(INFINITY), largest);
  EXPECT_EQ(DoubleToReal6(-INFINITY), most_negative);
  EXPECT_EQ(DoubleToReal6(NAN), (Real6{}));
}

}  // namespace
}  // namespace kavro
