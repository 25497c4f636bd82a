// The local key table: terminal key codes to DOS keys, without a terminal.
#include "term/keys.h"

#include <curses.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kavro {
namespace {

// A burst of codes decoded at once (Feed each, then Flush).
std::string DecodeKeys(const std::vector<int>& codes) {
  // Each burst gets its own decoder, so an ESC or a half-read sequence left by one case cannot
  // reach the next.
  KeyDecoder decoder;
  std::string out;
  for (int code : codes) decoder.Feed(code, out);
  // Without the flush a trailing ESC would stay pending: the codes {27} would give an empty string
  // instead of "\x1b".
  decoder.Flush(out);
  return out;
}

// The braces build a two-byte string from single characters, so the leading zero counts as data; a
// plain C string would end there. Extended(0x3B) is the bytes 00 3B. The cast is needed because
// braces refuse a narrowing int.
std::string Extended(int scan_code) { return std::string{'\0', static_cast<char>(scan_code)}; }

struct KeyCase {
  const char* name;
  std::vector<int> codes;
  std::string want;
};

// The KEY_ names are plain constants, so ncurses is never started. A row holds the whole expected
// output: for Alt-S the 27 is held back, then 's' turns the pair into 00 1F, with no ESC byte left
// over. Shift makes no difference with Alt: 'x' and 'X' both give 2D.
TEST(KeysTest, TerminalKeysBecomeDosKeys) {
  const KeyCase cases[] = {
      {"F1", {KEY_F(1)}, Extended(0x3B)},
      {"F6", {KEY_F(6)}, Extended(0x40)},
      {"F7", {KEY_F(7)}, Extended(0x41)},
      {"F8", {KEY_F(8)}, Extended(0x42)},
      {"F10", {KEY_F(10)}, Extended(0x44)},
      {"Home", {KEY_HOME}, Extended(0x47)},
      {"Up", {KEY_UP}, Extended(0x48)},
      {"PgUp", {KEY_PPAGE}, Extended(0x49)},
      {"Left", {KEY_LEFT}, Extended(0x4B)},
      {"Right", {KEY_RIGHT}, Extended(0x4D)},
      {"End", {KEY_END}, Extended(0x4F)},
      {"Down", {KEY_DOWN}, Extended(0x50)},
      {"PgDn", {KEY_NPAGE}, Extended(0x51)},
      {"Ins", {KEY_IC}, Extended(0x52)},
      {"Del", {KEY_DC}, Extended(0x53)},
      {"Alt-S", {27, 's'}, Extended(0x1F)},
      {"Alt-J", {27, 'j'}, Extended(0x24)},
      {"Alt-X", {27, 'x'}, Extended(0x2D)},
      {"Alt-C", {27, 'c'}, Extended(0x2E)},
      {"Alt-A", {27, 'a'}, Extended(0x1E)},
      {"Alt-Q", {27, 'q'}, Extended(0x10)},
      {"Alt-M", {27, 'm'}, Extended(0x32)},
      {"Alt-Z", {27, 'z'}, Extended(0x2C)},
      {"Alt-Shift-X", {27, 'X'}, Extended(0x2D)},
      {"Alt-1", {27, '1'}, Extended(0x78)},
      {"letters", {'a', 'Z', ' '}, "aZ "},
      {"Backspace as DEL", {127}, "\b"},
      {"Backspace as a key code", {KEY_BACKSPACE}, "\b"},
      {"Enter", {13}, "\r"},
      {"keypad Enter", {KEY_ENTER}, "\r"},
      {"Ctrl-C does not stop the door", {3}, "\x03"},
      {"Ctrl-@", {0}, Extended(0x03)},
      {"code page 437 byte", {0x84}, "\x84"},
      {"a key code the PC lacked", {KEY_RESIZE}, ""},
  };
  for (const auto& c : cases) {
    // Strings compare by length, so zero bytes inside the keys are checked too.
    EXPECT_EQ(DecodeKeys(c.codes), c.want) << c.name;
  }
}

// ESC [ and ESC O are ambiguous: they begin a sequence or are Alt-[ and Alt-O, and what follows
// decides. An unknown sequence is swallowed through its final letter, so of ESC [ 1 ; 5 P a only
// the 'a' is left. A key code in mid-sequence discards the partial bytes and still counts itself.
TEST(KeysTest, EscapeSequencesTheTerminalDescriptionLacks) {
  const KeyCase cases[] = {
      {"xterm F7", {27, '[', '1', '8', '~'}, Extended(0x41)},
      {"xterm F1", {27, 'O', 'P'}, Extended(0x3B)},
      {"Linux console F1", {27, '[', '[', 'A'}, Extended(0x3B)},
      {"Home", {27, '[', 'H'}, Extended(0x47)},
      {"rxvt Home", {27, '[', '7', '~'}, Extended(0x47)},
      {"application keypad 7", {27, 'O', 'w'}, "7"},
      {"an unknown sequence is dropped", {27, '[', '1', ';', '5', 'P', 'a'}, "a"},
      {"a sequence broken by a key code", {27, '[', '1', KEY_F(7)}, Extended(0x41)},
      {"Esc alone", {27}, "\x1b"},
      {"Esc then Enter", {27, 13}, "\x1b\r"},
      {"Esc twice", {27, 27}, "\x1b\x1b"},
      {"Esc then a key code", {27, KEY_F(1)}, "\x1b" + Extended(0x3B)},
      {"Alt-O alone", {27, 'O'}, Extended(0x18)},
      {"Alt-O then a letter", {27, 'O', 'z'}, Extended(0x18) + "z"},
      {"Alt-[ alone", {27, '['}, Extended(0x1A)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeKeys(c.codes), c.want) << c.name;
  }
}

TEST(KeysTest, AnEscWaitsForTheNextCodeAcrossCalls) {
  KeyDecoder decoder;
  std::string out;
  decoder.Feed(27, out);
  EXPECT_TRUE(decoder.Pending());
  EXPECT_EQ(out, "");
  decoder.Feed('x', out);
  EXPECT_FALSE(decoder.Pending());
  EXPECT_EQ(out, Extended(0x2D));
  // The ESC was already used up by Alt-X, so this flush must not add an Esc key.
  decoder.Flush(out);
  EXPECT_EQ(out, Extended(0x2D));
}

}  // namespace
}  // namespace kavro
