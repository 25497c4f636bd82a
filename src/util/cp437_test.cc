// Code page 437 to Unicode and back.
#include "util/cp437.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

TEST(Cp437Test, GlyphsAsThePcShowsThem) {
  struct Case {
    uint8_t byte;
    const char* utf8;
  };
  // Bytes 0x00 and 0xFF both look empty but differ: the first is a plain space, the last a
  // no-break space, written as an escape to be visible.
  const Case cases[] = {
      {.byte = 0x00, .utf8 = " "}, {.byte = 0x01, .utf8 = "☺"},      {.byte = 0x03, .utf8 = "♥"},
      {.byte = 0x07, .utf8 = "•"}, {.byte = 0x1B, .utf8 = "←"},      {.byte = 0x1F, .utf8 = "▼"},
      {.byte = 'A', .utf8 = "A"},  {.byte = 0x7F, .utf8 = "⌂"},      {.byte = 0x80, .utf8 = "Ç"},
      {.byte = 0xB0, .utf8 = "░"}, {.byte = 0xBE, .utf8 = "╛"},      {.byte = 0xCD, .utf8 = "═"},
      {.byte = 0xD4, .utf8 = "╘"}, {.byte = 0xDB, .utf8 = "█"},      {.byte = 0xE1, .utf8 = "ß"},
      {.byte = 0xFE, .utf8 = "■"}, {.byte = 0xFF, .utf8 = "\u00A0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.byte));
    EXPECT_EQ(Cp437ToUtf8(c.byte), c.utf8);
  }
  // The string overload converts byte by byte and leaves ASCII alone. The space after \xBE also
  // ends that escape.
  EXPECT_EQ(Cp437ToUtf8(std::string_view("\xD4\xCD\xBE ok")), "╘═╛ ok");
}

TEST(Cp437Test, TypedCharactersComeBackAsTheirBytes) {
  // Starts at 1 because byte 0 is drawn as a blank, which comes back as the space, 32.
  for (int byte = 1; byte < 256; ++byte) {
    // Byte 1, for instance, becomes a smiley, and that character must give -1, not 1.
    bool control = byte < 32 || byte == 127;  // their glyphs cannot be typed as them
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(byte))), control ? -1 : byte)
        << byte;
  }
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), -1);  // the euro sign is not in the code page
}

}  // namespace
}  // namespace kavro
