// The 61-byte account record against a record laid out by hand, and the
// 16-bit saturation of the day's withdrawal count.
#include "storage/account_codec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "storage/account_limits.h"

namespace kavro {
namespace {

// JOHN DOE, last visit day 356, -5 withdrawn today, 1,234,567 minutes,
// 2,147,483,647 bytes, 300 market minutes, 16,909,060 market bytes, term
// started on "day" 40000 (unsigned), interest credited to day 365.
// clang-format off
constexpr std::array<uint8_t, 61> kJohnDoe = {
    8,    'J',  'O',  'H',  'N',  ' ',  'D',  'O',  'E',  0,    0,    0,    0,  // name 0-12
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,         // 13-24
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,         // 25-36
    0x64, 0x01,                                                                // 37 LastVisitDay
    0xFB, 0xFF,                                                                // 39 WithdrawnToday
    0x87, 0xD6, 0x12, 0x00,                                                    // 41 Minutes
    0xFF, 0xFF, 0xFF, 0x7F,                                                    // 45 Bytes
    0x2C, 0x01, 0x00, 0x00,                                                    // 49 MarketMinutes
    0x04, 0x03, 0x02, 0x01,                                                    // 53 MarketBytes
    0x40, 0x9C,                                                                // 57 TermStartDay
    0x6D, 0x01,                                                                // 59 MarketInterestDay
};
// clang-format on

TEST(AccountCodecTest, DecodesTheHandBuiltRecord) {
  AccountRecord r = DecodeAccount(kJohnDoe.data());
  EXPECT_EQ(r.Name, "JOHN DOE");
  EXPECT_EQ(r.LastVisitDay, 356);
  // The count is signed: read as unsigned, the same two bytes would come back as 65531 instead of
  // -5.
  EXPECT_EQ(r.WithdrawnToday, -5);
  EXPECT_EQ(r.Minutes, 1234567);
  EXPECT_EQ(r.Bytes, 2147483647);
  EXPECT_EQ(r.MarketMinutes, 300);
  EXPECT_EQ(r.MarketBytes, 16909060);
  // This day is above 32767, the int16_t maximum, so the check holds only if the field stays
  // unsigned all the way through decoding; a signed read would give 40000 - 65536 = -25536.
  EXPECT_EQ(r.TermStartDay, 40000);
  EXPECT_EQ(r.MarketInterestDay, 365);
}

TEST(AccountCodecTest, EncodesByteForByteAsTheHandBuiltRecord) {
  AccountRecord r;
  r.Name = "JOHN DOE";
  r.LastVisitDay = 356;
  r.WithdrawnToday = -5;
  r.Minutes = 1234567;
  r.Bytes = 2147483647;
  r.MarketMinutes = 300;
  r.MarketBytes = 16909060;
  r.TermStartDay = 40000;
  r.MarketInterestDay = 365;
  std::array<uint8_t, 61> bytes;
  // The nonzero fill exposes any byte EncodeAccount leaves unwritten: the unused part of the name
  // field has to come out as zeros, or the whole-array comparison fails.
  bytes.fill(0xAA);
  EncodeAccount(r, bytes.data());
  EXPECT_EQ(bytes, kJohnDoe);
}

TEST(AccountCodecTest, BytesPastTheNameLengthCarryNoMeaning) {
  auto bytes = kJohnDoe;
  // The length byte at 0 stays 8, so the name ends at index 8 and this loop overwrites only the
  // rest of the name field, stopping short of LastVisitDay at 37.
  for (int i = 9; i < 37; ++i) bytes[i] = 'X';
  EXPECT_EQ(DecodeAccount(bytes.data()).Name, "JOHN DOE");
  EXPECT_TRUE(AccountNameIs(bytes.data(), "JOHN DOE"));
  EXPECT_FALSE(AccountNameIs(bytes.data(), "John Doe"));
  // The raw bytes now do spell this longer name, since index 9 holds an X; only a comparison
  // bounded by the stored length rejects it.
  EXPECT_FALSE(AccountNameIs(bytes.data(), "JOHN DOEX"));
  // A prefix is not a match either: the lengths, 7 and 8, must agree.
  EXPECT_FALSE(AccountNameIs(bytes.data(), "JOHN DO"));
}

TEST(AccountCodecTest, NamesAreCutToThirtySixCharacters) {
  AccountRecord r;
  // Four characters more than the field holds. Uncut, the 37th would land at index 37, where the
  // default LastVisitDay of 0 is expected below.
  r.Name = std::string(40, 'N');
  std::array<uint8_t, 61> bytes;
  EncodeAccount(r, bytes.data());
  EXPECT_EQ(bytes[0], 36);
  EXPECT_EQ(bytes[37], 0);  // the name does not run into LastVisitDay
  bytes[0] = 200;           // a damaged length byte reads as the whole field
  EXPECT_EQ(DecodeAccount(bytes.data()).Name, std::string(36, 'N'));
}

TEST(AccountLimitsTest, WithdrawnTodaySaturatesAtItsSixteenBits) {
  struct Case {
    int16_t before;
    int32_t minutes;
    int16_t after;
  };
  // The pairs cross the limits in both directions: 32760 + 10 = 32770 stops at 32767, and -32760 -
  // 10 = -32770 stops at -32768. The last two use the extreme int32_t arguments, where merely
  // truncating the sum to 16 bits would give -1 and 0.
  const Case cases[] = {
      {.before = 0, .minutes = 10, .after = 10},
      {.before = 5, .minutes = -20, .after = -15},
      {.before = 32760, .minutes = 10, .after = 32767},
      {.before = -32760, .minutes = -10, .after = -32768},
      {.before = 0, .minutes = 2147483647, .after = 32767},
      {.before = 0, .minutes = -2147483647 - 1, .after = -32768},
  };
  for (const Case& c : cases) {
    // All cases share one expectation, so the trace is what tells which pair failed.
    SCOPED_TRACE(testing::Message() << c.before << " + " << c.minutes);
    EXPECT_EQ(AddWithdrawn(c.before, c.minutes), c.after);
  }
}

TEST(AccountLimitsTest, BalancesStayBetweenZeroAndMaxBalance) {
  EXPECT_EQ(ClampBalance(-1), 0);
  // MaxBalance is the largest int32_t, so it is widened before adding 1; in 32 bits the sum would
  // overflow.
  EXPECT_EQ(ClampBalance(int64_t{MaxBalance} + 1), MaxBalance);
  EXPECT_EQ(ClampBalance(42), 42);
}

}  // namespace
}  // namespace kavro
