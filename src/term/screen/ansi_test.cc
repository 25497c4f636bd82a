// The ANSI.SYS subset against the screen model.
#include "term/screen/ansi.h"

#include <string>

#include <gtest/gtest.h>

namespace kavro {
namespace {

// A row as the tests compare it: without the blanks that pad it to 80.
std::string Row(const Screen& s, int row) {
  std::string text = s.RowText(row);
  // For a row of blanks find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

struct MoveCase {
  const char* input;
  int want_col, want_row;  // window coordinates
};

// Rows 5-25 make a window 80 wide and 21 high, so 99;99 ends at column 80, row 21. Each case
// starts from column 10, row 10, which is why a plain A ends on row 9. A missing or zero parameter
// counts as 1.
TEST(AnsiTest, CursorMovesStayInsideTheWindow) {
  // The window is the door's output area below a four-row status window.
  const MoveCase cases[] = {
      {.input = "\x1b[5;10H", .want_col = 10, .want_row = 5},
      {.input = "\x1b[5;10f", .want_col = 10, .want_row = 5},
      {.input = "\x1b[H", .want_col = 1, .want_row = 1},
      {.input = "\x1b[;5H", .want_col = 5, .want_row = 1},
      {.input = "\x1b[3f", .want_col = 1, .want_row = 3},
      {.input = "\x1b[0;0H", .want_col = 1, .want_row = 1},
      {.input = "\x1b[99;99H", .want_col = 80, .want_row = 21},
      {.input = "\x1b[3A", .want_col = 10, .want_row = 7},
      {.input = "\x1b[A", .want_col = 10, .want_row = 9},
      {.input = "\x1b[30A", .want_col = 10, .want_row = 1},
      {.input = "\x1b[B", .want_col = 10, .want_row = 11},
      {.input = "\x1b[40B", .want_col = 10, .want_row = 21},
      {.input = "\x1b[5C", .want_col = 15, .want_row = 10},
      {.input = "\x1b[99C", .want_col = 80, .want_row = 10},
      {.input = "\x1b[20D", .want_col = 1, .want_row = 10},
      {.input = "\x1b[s\x1b[1;1Hzz\x1b[u", .want_col = 10, .want_row = 10},
  };
  for (const MoveCase& c : cases) {
    // PrintToString shows the ESC byte in escaped form, so a failing case can be read in the log.
    SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
    Screen s;
    s.SetWindow(1, 5, 80, 25);
    s.GotoXY(10, 10);
    AnsiInterpreter ansi(s);
    ansi.Feed(c.input);
    EXPECT_EQ(s.WhereX(), c.want_col);
    EXPECT_EQ(s.WhereY(), c.want_row);
  }
}

TEST(AnsiTest, PositionedTextLandsInWindowCoordinates) {
  Screen s;
  s.SetWindow(1, 5, 80, 25);
  AnsiInterpreter ansi(s);
  // Window row 2 is screen row 5 + 2 - 1 = 6, and column 4 leaves three blanks before the text.
  ansi.Feed("\x1b[2;4HHi");
  EXPECT_EQ(Row(s, 6), "   Hi");
}

struct ColourCase {
  uint8_t start;
  const char* input;
  uint8_t want;
};

// The attribute holds blink in 0x80, background in bits 4-6, bold in 0x08 and foreground in bits
// 0-2. For 1;33;44 that is 0x10 for blue, 0x08 for bold and 6 for yellow: 0x1E. Reverse swaps only
// the two colours, so 7;31 puts red (4) in the background and black in front: 0x40.
TEST(AnsiTest, GraphicRenditionMapsOntoPcAttributes) {
  const ColourCase cases[] = {
      {.start = 0x07, .input = "\x1b[1;33;44m", .want = 0x1E},    // bright yellow on blue
      {.start = 0x1E, .input = "\x1b[0m", .want = 0x07},          // reset
      {.start = 0x1E, .input = "\x1b[m", .want = 0x07},           // no parameter is 0
      {.start = 0x07, .input = "\x1b[5;31m", .want = 0x84},       // blinking red
      {.start = 0x07, .input = "\x1b[0;1;30m", .want = 0x08},     // dark grey
      {.start = 0x07, .input = "\x1b[32m\x1b[1m", .want = 0x0A},  // bold later keeps the colour
      {.start = 0x07, .input = "\x1b[36;45m", .want = 0x53},      // cyan on magenta
      {.start = 0x1F, .input = "\x1b[37m", .want = 0x1F},         // background and bold stay
      {.start = 0x07, .input = "\x1b[7m", .want = 0x70},          // reverse video
      {.start = 0x07, .input = "\x1b[7;31m", .want = 0x40},       // reversed red: red background
      {.start = 0x07, .input = "\x1b[7m\x1b[34m\x1b[0;32m", .want = 0x02},
      // Codes outside the subset are ignored.
      {.start = 0x07, .input = "\x1b[1;39;49;22m", .want = 0x0F},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
    Screen s;
    s.SetAttr(c.start);
    AnsiInterpreter ansi(s);
    ansi.Feed(c.input);
    EXPECT_EQ(s.Attr(), c.want);
  }
}

TEST(AnsiTest, ClearsWorkOnTheWindow) {
  Screen s;
  s.Write("status row");
  s.SetWindow(1, 5, 80, 25);
  s.Write("0123456789");
  AnsiInterpreter ansi(s);
  // The cursor goes to column 5 and the clear includes that cell, so four digits remain.
  ansi.Feed("\x1b[1;5H\x1b[K");
  EXPECT_EQ(Row(s, 5), "0123");
  // From 0x07, bold and a blue background make 0x1F. The x lands on screen row 9; the clear then
  // removes it, fills the window with 0x1F and homes the cursor, while the row above the window
  // stays.
  ansi.Feed("\x1b[1;44m\x1b[5;5Hx\x1b[2J");
  EXPECT_EQ(Row(s, 1), "status row");
  EXPECT_EQ(Row(s, 5), "");
  EXPECT_EQ(Row(s, 9), "");
  EXPECT_EQ(s.At(1, 5).attr, 0x1F);
  EXPECT_EQ(s.WhereX(), 1);
  EXPECT_EQ(s.WhereY(), 1);
}

// The "!" added to each input must appear right after "keep": that shows the sequence printed
// nothing, left the cursor alone and returned the interpreter to plain text. The unchanged 0x1E
// shows that 1:2m, with its colon, was not taken as bold.
TEST(AnsiTest, SequencesOutsideTheSubsetAreSwallowed) {
  const char* inputs[] = {"\x1b[?7h", "\x1b[=7l", "\x1b[2;3z", "\x1b[1J",
                          "\x1b[2K",  "\x1bM",    "\x1b[1 q",  "\x1b[1:2m"};
  for (const char* input : inputs) {
    SCOPED_TRACE(testing::PrintToString(std::string(input)));
    Screen s;
    s.Write("keep");
    s.SetAttr(0x1E);
    AnsiInterpreter ansi(s);
    ansi.Feed(std::string(input) + "!");
    EXPECT_EQ(Row(s, 1), "keep!");
    EXPECT_EQ(s.Attr(), 0x1E);
  }
}

// The string overload writes runs of text in one piece and the byte overload one character at a
// time; both must leave the same screen. After B on row 3 the CR and LF put C at column 1 of row
// 4, in the reset colour.
TEST(AnsiTest, ASequenceSplitAcrossFeedsActsOnce) {
  const std::string file = "\x1b[1;31mA\x1b[3;7HB\x1b[0m\r\nC";
  Screen whole, split;
  AnsiInterpreter(whole).Feed(file);
  AnsiInterpreter bytewise(split);
  for (char c : file) bytewise.Feed(static_cast<uint8_t>(c));
  EXPECT_TRUE(whole.Snapshot() == split.Snapshot());
  EXPECT_EQ(whole.At(1, 1), (Cell{'A', 0x0C}));
  EXPECT_EQ(whole.At(7, 3), (Cell{'B', 0x0C}));
  EXPECT_EQ(whole.At(1, 4), (Cell{'C', 0x07}));
}

TEST(AnsiTest, AControlByteBreaksASequenceAndStillActs) {
  Screen s;
  AnsiInterpreter ansi(s);
  // The CR ends the unfinished sequence and still returns the cursor to column 1, so X overwrites
  // the a.
  ansi.Feed("abc\x1b[12\rX\x07");
  EXPECT_EQ(Row(s, 1), "Xbc");
  EXPECT_EQ(s.BellCount(), 1);
  // The second ESC drops the first sequence with its 3; only the bold acts, turning 0x07 into 0x0F
  // for the Y after the X.
  ansi.Feed("\x1b[3\x1b[1mY");  // a new ESC starts over
  EXPECT_EQ(s.At(2, 1), (Cell{'Y', 0x0F}));
}

}  // namespace
}  // namespace kavro
