// Numbers of any length, and what each field keeps of them.
#include "host/drop_number.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

TEST(WholeNumber, AnyLengthIsReadAndEachFieldKeepsWhatFits) {
  struct Case {
    const char* token;
    int64_t value;
    uint16_t low16;
    int32_t clamped;
    bool word;
  } cases[] = {
      {"0", 0, 0, 0, true},
      {"+3", 3, 3, 3, true},
      {"65535", 65535, 65535, 65535, true},
      {"65556", 65556, 20, 65556, false},
      {"-1", -1, 65535, -1, false},
      {"4294967295", 4294967295, 65535, 2147483647, false},
      {"20725760000", 20725760000, 20725760000 % 65536, 2147483647, false},
      {"-99999999999", -99999999999, static_cast<uint16_t>(65536 - 99999999999 % 65536), -2147483647 - 1, false},
      // Far past 64 bits: the value is held, the low bits stay exact
      // (10^30 = 2^30 x 5^30, so its low 16 bits are 0).
      {"1000000000000000000000000000000", int64_t{1} << 62, 0, 2147483647, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    std::optional<WholeNumber> n = ParseWholeNumber(c.token);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->value, c.value);
    EXPECT_EQ(n->low16, c.low16);
    EXPECT_EQ(Clamped32(n->value), c.clamped);
    EXPECT_EQ(FitsWord(*n), c.word);
  }
  for (const char* bad : {"", "-", "+", "12a", " 1", "1.5", "0x10"}) {
    EXPECT_FALSE(ParseWholeNumber(bad)) << bad;
  }
}

TEST(WholeNumber, LeadingNumbersIgnoreWhatFollows) {
  EXPECT_EQ(LeadingWholeNumber("  38400 BAUD,N,8,1")->value, 38400);
  EXPECT_EQ(LeadingWholeNumber("\t2225.00")->value, 2225);
  EXPECT_FALSE(LeadingWholeNumber("KB"));
  EXPECT_FALSE(LeadingWholeNumber(""));
}

// Kilobytes to bytes never overflows, however many kilobytes a line holds.
TEST(WholeNumber, ProductsAreClampedWithoutOverflow) {
  EXPECT_EQ(Clamped32Times(2, 1024), 2048);
  EXPECT_EQ(Clamped32Times(2097151, 1024), 2147482624);
  EXPECT_EQ(Clamped32Times(2097152, 1024), 2147483647);
  EXPECT_EQ(Clamped32Times(int64_t{9} * 1000000000000000, 1024), 2147483647);
  EXPECT_EQ(Clamped32Times(int64_t{1} << 62, 1024), 2147483647);
  EXPECT_EQ(Clamped32Times(-(int64_t{1} << 62), 1024), -2147483647 - 1);
}

}  // namespace
}  // namespace kavro
