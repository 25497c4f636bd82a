// The local key table: terminal key codes to DOS keys, without a terminal.
#include "term/console/keys.h"

#include <curses.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kavro {
namespace {

// A burst of codes decoded at once (Feed each, then Flush).
std::string DecodeKeys(const std::vector<int>& codes) {
  KeyDecoder decoder;
  std::string out;
  for (int code : codes) decoder.Feed(code, out);
  // Without this a trailing ESC would stay pending: {27} yields nothing until Flush turns it into
  // the byte 1B.
  decoder.Flush(out);
  return out;
}

// The braces build a string of exactly two characters, zero included; a plain C literal would be
// cut at that zero. Extended(0x3B) is the bytes 00 3B.
std::string Extended(int scan_code) { return std::string{'\0', static_cast<char>(scan_code)}; }

// One row: the codes fed in order as a single burst, and the exact bytes expected. The name only
// labels a failure.
struct KeyCase {
  const char* name;
  std::vector<int> codes;
  std::string want;
};

// KEY_ codes go through the decoder's code table, bytes mostly pass unchanged, and the Alt rows go
// through its escape state. For Alt-J, 27 is held back, then 'j' picks entry 9 of the letter table
// and gives 00 24. KEY_RESIZE matches no entry, so its row expects an empty string.
TEST(KeysTest, TerminalKeysBecomeDosKeys) {
  const KeyCase cases[] = {
      {.name = "F1", .codes = {KEY_F(1)}, .want = Extended(0x3B)},
      {.name = "F6", .codes = {KEY_F(6)}, .want = Extended(0x40)},
      {.name = "F7", .codes = {KEY_F(7)}, .want = Extended(0x41)},
      {.name = "F8", .codes = {KEY_F(8)}, .want = Extended(0x42)},
      {.name = "F10", .codes = {KEY_F(10)}, .want = Extended(0x44)},
      {.name = "Home", .codes = {KEY_HOME}, .want = Extended(0x47)},
      {.name = "Up", .codes = {KEY_UP}, .want = Extended(0x48)},
      {.name = "PgUp", .codes = {KEY_PPAGE}, .want = Extended(0x49)},
      {.name = "Left", .codes = {KEY_LEFT}, .want = Extended(0x4B)},
      {.name = "Right", .codes = {KEY_RIGHT}, .want = Extended(0x4D)},
      {.name = "End", .codes = {KEY_END}, .want = Extended(0x4F)},
      {.name = "Down", .codes = {KEY_DOWN}, .want = Extended(0x50)},
      {.name = "PgDn", .codes = {KEY_NPAGE}, .want = Extended(0x51)},
      {.name = "Ins", .codes = {KEY_IC}, .want = Extended(0x52)},
      {.name = "Del", .codes = {KEY_DC}, .want = Extended(0x53)},
      {.name = "Alt-S", .codes = {27, 's'}, .want = Extended(0x1F)},
      {.name = "Alt-J", .codes = {27, 'j'}, .want = Extended(0x24)},
      {.name = "Alt-X", .codes = {27, 'x'}, .want = Extended(0x2D)},
      {.name = "Alt-C", .codes = {27, 'c'}, .want = Extended(0x2E)},
      {.name = "Alt-A", .codes = {27, 'a'}, .want = Extended(0x1E)},
      {.name = "Alt-Q", .codes = {27, 'q'}, .want = Extended(0x10)},
      {.name = "Alt-M", .codes = {27, 'm'}, .want = Extended(0x32)},
      {.name = "Alt-Z", .codes = {27, 'z'}, .want = Extended(0x2C)},
      {.name = "Alt-Shift-X", .codes = {27, 'X'}, .want = Extended(0x2D)},
      {.name = "Alt-1", .codes = {27, '1'}, .want = Extended(0x78)},
      {.name = "letters", .codes = {'a', 'Z', ' '}, .want = "aZ "},
      {.name = "Backspace as DEL", .codes = {127}, .want = "\b"},
      {.name = "Backspace as a key code", .codes = {KEY_BACKSPACE}, .want = "\b"},
      {.name = "Enter", .codes = {13}, .want = "\r"},
      {.name = "keypad Enter", .codes = {KEY_ENTER}, .want = "\r"},
      {.name = "Ctrl-C does not stop the door", .codes = {3}, .want = "\x03"},
      {.name = "Ctrl-@", .codes = {0}, .want = Extended(0x03)},
      {.name = "code page 437 byte", .codes = {0x84}, .want = "\x84"},
      {.name = "a key code the PC lacked", .codes = {KEY_RESIZE}, .want = ""},
  };
  for (const KeyCase& c : cases) {
    // Puts the row's name in the failure message; EXPECT_EQ does not stop the loop, so the later
    // rows still run.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeKeys(c.codes), c.want);
  }
}

// A raw sequence is collected until a final byte from 0x40 to 0x7E. In the xterm F7 row '1' and
// '8' are collected, '~' ends it, and "[18~" gives 00 41. In the unknown row 'P' ends "[1;5P",
// which no entry matches, so only the 'a' after it comes out. KEY_F(7) is no sequence byte: it
// discards the unfinished "[1" and is then decoded as a key itself.
TEST(KeysTest, EscapeSequencesTheTerminalDescriptionLacks) {
  const KeyCase cases[] = {
      {.name = "xterm F7", .codes = {27, '[', '1', '8', '~'}, .want = Extended(0x41)},
      {.name = "xterm F1", .codes = {27, 'O', 'P'}, .want = Extended(0x3B)},
      {.name = "Linux console F1", .codes = {27, '[', '[', 'A'}, .want = Extended(0x3B)},
      {.name = "Home", .codes = {27, '[', 'H'}, .want = Extended(0x47)},
      {.name = "rxvt Home", .codes = {27, '[', '7', '~'}, .want = Extended(0x47)},
      {.name = "application keypad 7", .codes = {27, 'O', 'w'}, .want = "7"},
      {.name = "an unknown sequence is dropped",
       .codes = {27, '[', '1', ';', '5', 'P', 'a'},
       .want = "a"},
      {.name = "a sequence broken by a key code",
       .codes = {27, '[', '1', KEY_F(7)},
       .want = Extended(0x41)},
      {.name = "Esc alone", .codes = {27}, .want = "\x1b"},
      {.name = "Esc then Enter", .codes = {27, 13}, .want = "\x1b\r"},
      {.name = "Esc twice", .codes = {27, 27}, .want = "\x1b\x1b"},
      {.name = "Esc then a key code", .codes = {27, KEY_F(1)}, .want = "\x1b" + Extended(0x3B)},
      {.name = "Alt-O alone", .codes = {27, 'O'}, .want = Extended(0x18)},
      {.name = "Alt-O then a letter", .codes = {27, 'O', 'z'}, .want = Extended(0x18) + "z"},
      {.name = "Alt-[ alone", .codes = {27, '['}, .want = Extended(0x1A)},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeKeys(c.codes), c.want);
  }
}

// Feeds one decoder step by step, because DecodeKeys flushes at the end and would hide the waiting
// state.
TEST(KeysTest, AnEscWaitsForTheNextCodeAcrossCalls) {
  KeyDecoder decoder;
  std::string out;
  decoder.Feed(27, out);
  EXPECT_TRUE(decoder.Pending());
  // Nothing may come out yet, since the ESC could still begin an Alt key or a sequence.
  EXPECT_EQ(out, "");
  decoder.Feed('x', out);
  EXPECT_FALSE(decoder.Pending());
  EXPECT_EQ(out, Extended(0x2D));
  // Flushing an idle decoder adds nothing: out keeps the two bytes 00 2D, with no stray ESC behind
  // them.
  decoder.Flush(out);
  EXPECT_EQ(out, Extended(0x2D));
}

}  // namespace
}  // namespace kavro
