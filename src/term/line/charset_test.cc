// Code page 437 out to a UTF-8 terminal and UTF-8 typed back in.
#include "term/line/charset.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "util/cp437.h"

namespace kavro {
namespace {

using namespace std::string_literals;

TEST(CharsetTest, HighBytesGoOutAsTheirGlyphsAndControlBytesKeepTheirMeaning) {
  std::string out;
  Cp437ForUtf8Terminal("\x1b[1;37m\xC9\xCD\xBB\n\r\xBA\xFE\xBA\b\x07"s, out);
  EXPECT_EQ(out, "\x1b[1;37m╔═╗\n\r║■║\b\x07");
  // The counter is an int because a uint8_t could never reach 100h and the loop would not end.
  for (int byte = 0x80; byte < 0x100; ++byte) {
    std::string one;
    Cp437ForUtf8Terminal(std::string(1, static_cast<char>(byte)), one);
    EXPECT_EQ(one, Cp437ToUtf8(static_cast<uint8_t>(byte))) << byte;
  }
}

// One decoder takes the whole string, so a character cut short affects how the next byte is read.
// Dropped characters leave no mark in the result, and one still incomplete at the end is lost.
std::string Typed(std::string_view utf8) {
  Utf8Input input;
  std::string out;
  for (char c : utf8) {
    if (std::optional<uint8_t> byte = input.Feed(static_cast<uint8_t>(c))) out += static_cast<char>(*byte);
  }
  return out;
}

TEST(CharsetTest, TypedUtf8BecomesTheCodePageByteOrIsDropped) {
  // E0 80 AF decodes to 2Fh, below the 800h a three-byte form must reach, so it is dropped; ED A0
  // 80 gives D800h and F4 90 80 80 gives 110000h. In CD CD the second byte is no continuation and
  // starts a new character, so nothing comes out. Literals are split before a b because a hex
  // escape would take it as another digit.
  const struct {
    const char* name;
    std::string in;
    std::string out;
  } cases[] = {
      {"ASCII as it is", "Ab1 \r\x1b[A", "Ab1 \r\x1b[A"},
      {"characters of the code page", "é═ü£", "\x82\xCD\x81\x9C"},
      {"a character the code page lacks", "a€b😀c", "abc"},
      {"a character cut short by the next", "a\xC3" "b", "ab"},
      {"a stray continuation byte", "a\x80\xBF" "b", "ab"},
      {"an overlong form of a slash", "a\xC0\xAF\xE0\x80\xAF" "b", "ab"},
      {"a surrogate", "a\xED\xA0\x80" "b", "ab"},
      {"beyond U+10FFFF", "a\xF4\x90\x80\x80" "b", "ab"},
      {"a code page byte sent raw is not UTF-8", "\xCD\xCD", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Typed(c.in), c.out);
  }
}

// This holds only while the 128 high bytes have distinct glyphs; two sharing one would come back
// as the same byte.
TEST(CharsetTest, EveryGlyphRoundTrips) {
  for (int byte = 0x80; byte < 0x100; ++byte) {
    std::string out;
    Cp437ForUtf8Terminal(std::string(1, static_cast<char>(byte)), out);
    EXPECT_EQ(Typed(out), std::string(1, static_cast<char>(byte))) << byte;
  }
}

// Feed returns at most one byte for each byte it takes. The fixed seed gives the same 500 inputs
// on each run, some of them possibly empty.
TEST(CharsetTest, RandomBytesNeverGiveMoreThanCame) {
  std::mt19937 random(437);
  for (int round = 0; round < 500; ++round) {
    std::string in(random() % 100, '\0');
    for (char& c : in) c = static_cast<char>(random() % 256);
    EXPECT_LE(Typed(in).size(), in.size());
  }
}

}  // namespace
}  // namespace kavro
