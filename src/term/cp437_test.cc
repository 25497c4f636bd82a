// Code page 437 to Unicode and back.
#include "term/cp437.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

TEST(Cp437Test, GlyphsAsThePcShowsThem) {
  const std::pair<uint8_t, const char*> cases[] = {
      {0x00, " "}, {0x01, "☺"}, {0x03, "♥"}, {0x07, "•"}, {0x1B, "←"},      {0x1F, "▼"},
      {'A', "A"},  {0x7F, "⌂"}, {0x80, "Ç"}, {0xB0, "░"}, {0xBE, "╛"},      {0xCD, "═"},
      {0xD4, "╘"}, {0xDB, "█"}, {0xE1, "ß"}, {0xFE, "■"}, {0xFF, "\u00A0"},
  };
  for (auto [byte, utf8] : cases) EXPECT_EQ(Cp437ToUtf8(byte), utf8) << int(byte);
  EXPECT_EQ(Cp437ToUtf8(std::string_view("\xD4\xCD\xBE ok")), "╘═╛ ok");
}

TEST(Cp437Test, TypedCharactersComeBackAsTheirBytes) {
  // Byte 0 is left out: it shows as a blank, which would come back as 32.
  for (int byte = 1; byte < 256; ++byte) {
    bool control = byte < 32 || byte == 127;  // their glyphs cannot be typed as them
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(byte))), control ? -1 : byte)
        << byte;
  }
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), -1);  // the euro sign is not in the code page
}

}  // namespace
}  // namespace kavro
