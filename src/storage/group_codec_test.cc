// The group record byte for byte: a record laid out by hand decodes to its
// fields and encodes back to the same bytes; long texts are cut.
#include "storage/group_codec.h"

#include <gtest/gtest.h>

#include <string>

namespace kavro {
namespace {

// Group ALPHA, clear-text password SECRET, 1,000 minutes, 70,000 bytes,
// last visited on day 200 by JOHN DOE, reserved bytes 0..60.
std::string HandBuilt() {
  std::string b;
  b += '\x05';
  b += "ALPHA";
  // Five letters and nine zeros fill the 14 characters, so the password's length byte lands at 1 +
  // 14 = 15.
  b += std::string(9, '\0');
  b += '\x06';
  b += "SECRET";
  // Six letters and four zeros fill the 10 characters, which ends the password at 26, where the
  // minutes begin.
  b += std::string(4, '\0');
  // 1,000 is 0x3E8, low byte first. The explicit length is needed because the literal holds zero
  // bytes, at which a plain conversion would stop.
  b += std::string("\xE8\x03\x00\x00", 4);  // 1,000
  b += std::string("\x70\x11\x01\x00", 4);  // 70,000
  b += std::string("\xC8\x00", 2);          // 200
  b += '\x08';
  b += "JOHN DOE";
  // Eight letters and 22 zeros fill the 30 characters, so the reserved bytes start at 67.
  b += std::string(22, '\0');
  // Rising values rather than zeros, so a shifted or dropped reserved byte would show. 67 + 61
  // makes the full 128.
  for (int i = 0; i < 61; ++i) b += static_cast<char>(i);
  return b;
}

std::string Encoded(const GroupRecord& record) {
  uint8_t bytes[kGroupRecordSize];
  EncodeGroup(record, bytes);
  return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}

GroupRecord Decoded(const std::string& bytes) {
  return DecodeGroup(reinterpret_cast<const uint8_t*>(bytes.data()));
}

TEST(GroupCodecTest, HandBuiltRecordDecodesAndEncodesBackByteForByte) {
  const std::string bytes = HandBuilt();
  ASSERT_EQ(bytes.size(), kGroupRecordSize);
  GroupRecord r = Decoded(bytes);
  EXPECT_EQ(r.Name, "ALPHA");
  EXPECT_EQ(r.Password[0], 6);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.Password.data()) + 1, 6), "SECRET");
  EXPECT_EQ(r.Minutes, 1000);
  EXPECT_EQ(r.Bytes, 70000);
  EXPECT_EQ(r.LastAccessDay, 200);
  EXPECT_EQ(r.LastAccessedBy, "JOHN DOE");
  EXPECT_EQ(r.Reserved[0], 0);
  EXPECT_EQ(r.Reserved[60], 60);
  // Encoding the decoded record checks the padding as well, which the field checks above do not
  // look at.
  EXPECT_EQ(Encoded(r), bytes);
  EXPECT_TRUE(GroupNameIs(reinterpret_cast<const uint8_t*>(bytes.data()), "ALPHA"));
  // A prefix must not match, nor a name in other letter case.
  EXPECT_FALSE(GroupNameIs(reinterpret_cast<const uint8_t*>(bytes.data()), "ALPH"));
  EXPECT_FALSE(GroupNameIs(reinterpret_cast<const uint8_t*>(bytes.data()), "alpha"));
}

TEST(GroupCodecTest, TextsAreCutToTheirFieldsAndNegativeBalancesRoundTrip) {
  GroupRecord r;
  r.Name = "ABCDEFGHIJKLMNOPQ";                          // 17
  r.LastAccessedBy = "A CALLER WITH A NAME OF FORTY LETTERS..";  // 39
  r.Minutes = -1;
  // The largest signed 32-bit value, beside -1 in the other balance and the largest day in 16
  // bits.
  r.Bytes = 2147483647;
  r.LastAccessDay = 65535;
  std::string bytes = Encoded(r);
  // The stored length byte is the cut one, 14 and not 17; the name's at offset 36 likewise is 30
  // and not 39.
  EXPECT_EQ(bytes[0], 14);
  EXPECT_EQ(bytes[36], 30);
  GroupRecord back = Decoded(bytes);
  EXPECT_EQ(back.Name, "ABCDEFGHIJKLMN");
  EXPECT_EQ(back.LastAccessedBy, "A CALLER WITH A NAME OF FORTY ");
  EXPECT_EQ(back.Minutes, -1);
  EXPECT_EQ(back.Bytes, 2147483647);
  EXPECT_EQ(back.LastAccessDay, 65535);
}

TEST(GroupCodecTest, OverlongLengthBytesReadAsTheWholeField) {
  std::string bytes = HandBuilt();
  // 255 and, below, 64 exceed the 14 and 30 characters of their fields.
  bytes[0] = '\xFF';
  bytes[36] = '\x40';
  GroupRecord r = Decoded(bytes);
  // Only the sizes are checked; the text now takes in the zeros that padded the field.
  EXPECT_EQ(r.Name.size(), kGroupNameLength);
  EXPECT_EQ(r.LastAccessedBy.size(), kGroupUserLength);
}

}  // namespace
}  // namespace kavro
