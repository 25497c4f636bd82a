// The local screen model against the DOS console's rules.
#include "seams/screen.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace kavro {
namespace {

// A row as the tests compare it: without the blanks that pad it to 80.
std::string Row(const Screen& s, int row) {
  std::string text = s.RowText(row);
  // For an all-blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole text
  // is erased and the result is "".
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

TEST(ScreenTest, WritesWrapAtTheWindowEdgeAndScrollOnlyTheWindow) {
  Screen s;
  s.Write("outside");  // row 1, left alone by the window's scrolling
  s.SetWindow(11, 5, 20, 7);
  s.Write("0123456789abcdefghij");  // exactly two window rows
  EXPECT_EQ(Row(s, 5), std::string(10, ' ') + "0123456789");
  EXPECT_EQ(Row(s, 6), std::string(10, ' ') + "abcdefghij");
  // The twentieth glyph filled column 20 of screen row 6, so the cursor has already moved to the
  // third window row. That row was free, so nothing has scrolled yet.
  EXPECT_EQ(s.WhereX(), 1);
  EXPECT_EQ(s.WhereY(), 3);
  s.Write("KLMNOPQRST");  // fills the bottom row: the window scrolls at once
  // This row is compared untrimmed, 7 + 73 = 80 characters, so a stray glyph anywhere in it would
  // show.
  EXPECT_EQ(s.RowText(1), "outside" + std::string(73, ' '));
  EXPECT_EQ(Row(s, 5), std::string(10, ' ') + "abcdefghij");
  EXPECT_EQ(Row(s, 6), std::string(10, ' ') + "KLMNOPQRST");
  EXPECT_EQ(Row(s, 7), "");
  EXPECT_EQ(Row(s, 8), "");
  EXPECT_EQ(s.WhereX(), 1);
  EXPECT_EQ(s.WhereY(), 3);
}

// The wanted position is in window coordinates too, and want_bells counts from a fresh screen.
struct ControlCase {
  const char* name;
  int col, row;  // window coordinates before the byte
  uint8_t byte;
  int want_col, want_row;
  int want_bells;
};

TEST(ScreenTest, ControlBytesMoveTheCursorWithoutDrawing) {
  const ControlCase cases[] = {
      {.name = "bell",
       .col = 5,
       .row = 2,
       .byte = 7,
       .want_col = 5,
       .want_row = 2,
       .want_bells = 1},
      {.name = "backspace",
       .col = 5,
       .row = 2,
       .byte = 8,
       .want_col = 4,
       .want_row = 2,
       .want_bells = 0},
      {.name = "backspace at the left edge",
       .col = 1,
       .row = 2,
       .byte = 8,
       .want_col = 1,
       .want_row = 2,
       .want_bells = 0},
      {.name = "line feed keeps the column",
       .col = 5,
       .row = 2,
       .byte = 10,
       .want_col = 5,
       .want_row = 3,
       .want_bells = 0},
      {.name = "carriage return",
       .col = 5,
       .row = 2,
       .byte = 13,
       .want_col = 1,
       .want_row = 2,
       .want_bells = 0},
  };
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s;
    // The window starts away from the screen's corner, so mixing up the two coordinate systems
    // would show: window column 5, row 2 is screen column 7, row 5.
    s.SetWindow(3, 4, 40, 10);
    s.GotoXY(1, 2);
    // The glyphs cover columns 1 to 8 of the row under test, so a control byte that erased or drew
    // something there would change the snapshot.
    s.Write("XXXXXXXX");
    s.GotoXY(c.col, c.row);
    // This must be a copy. A reference would name the screen's own snapshot, which the later
    // Snapshot() call refreshes, and the comparison would then hold whatever Write did.
    auto before = s.Snapshot();
    s.Write(c.byte);
    EXPECT_EQ(s.WhereX(), c.want_col);
    EXPECT_EQ(s.WhereY(), c.want_row);
    EXPECT_EQ(s.BellCount(), c.want_bells);
    EXPECT_TRUE(s.Snapshot() == before);  // backspace does not erase either
  }
}

TEST(ScreenTest, LineFeedOnTheBottomRowScrollsTheWindowKeepingTheColumn) {
  Screen s;
  // Each row carries its own number, so the rows can be told apart after the scroll. Two digits
  // never reach column 80, so row 25 does not scroll here.
  for (int row = 1; row <= 25; ++row) {
    s.GotoXY(1, row);
    s.Write(std::to_string(row));
  }
  s.SetWindow(1, 5, 80, 25);
  // The window is 21 rows high, so its row 21 is screen row 25. Being 80 columns wide, it scrolls
  // by moving row names rather than cells.
  s.GotoXY(7, 21);
  s.SetAttr(0x4F);
  s.Write(10);
  EXPECT_EQ(s.WhereX(), 7);
  EXPECT_EQ(s.WhereY(), 21);
  EXPECT_EQ(Row(s, 4), "4");
  // Screen row 5 held "5", which left at the window's top, while row 4 above the window stays.
  EXPECT_EQ(Row(s, 5), "6");
  EXPECT_EQ(Row(s, 24), "25");
  EXPECT_EQ(Row(s, 25), "");
  EXPECT_EQ(s.At(1, 25).attr, 0x4F);  // the new row is blank in the current colour
}

TEST(ScreenTest, EveryOtherByteIsAGlyphInTheCurrentAttribute) {
  Screen s;
  s.SetAttr(0x1F);
  // The list of characters keeps the leading zero byte, where a plain string literal would end the
  // text at once.
  const std::string glyphs = {'\0', '\t', '\x1b', '\x7f', '\xcd', '\xff'};
  s.Write(glyphs);
  for (size_t i = 0; i < glyphs.size(); ++i) {
    EXPECT_EQ(s.At(static_cast<int>(i) + 1, 1), (Cell{static_cast<uint8_t>(glyphs[i]), 0x1F}));
  }
  EXPECT_EQ(s.WhereX(), static_cast<int>(glyphs.size()) + 1);
}

TEST(ScreenTest, TextColorKeepsTheBackgroundAndSetsBlinkFromSixteen) {
  struct Case {
    uint8_t attr;
    int colour;
    uint8_t want;
  };
  // For example, 0x17 with colour 20 keeps background 0x10, takes 20 & 0x0F = 4 as the foreground
  // and adds 0x80 for blink: 0x94. In 0x9F with colour 3 the old blink bit is dropped, giving
  // 0x13.
  const Case cases[] = {
      {.attr = 0x1F, .colour = 14, .want = 0x1E}, {.attr = 0x07, .colour = 9, .want = 0x09},
      {.attr = 0x17, .colour = 20, .want = 0x94}, {.attr = 0x9F, .colour = 3, .want = 0x13},
      {.attr = 0x00, .colour = 31, .want = 0x8F}, {.attr = 0x70, .colour = 0, .want = 0x70},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "attr " << int(c.attr) << " colour " << c.colour);
    Screen s;
    s.SetAttr(c.attr);
    s.SetTextColor(c.colour);
    EXPECT_EQ(s.Attr(), c.want);
  }
  Screen s;
  s.SetAttr(0x8E);
  s.SetTextBackground(1);
  // The mask 0x8F keeps blink and foreground: 0x8E stays whole and background 1 adds 0x10.
  EXPECT_EQ(s.Attr(), 0x9E);
}

TEST(ScreenTest, WindowAndCursorFollowTheDosConsole) {
  Screen s;
  s.GotoXY(30, 10);
  s.SetWindow(1, 5, 80, 25);
  EXPECT_EQ(s.WhereX(), 1);  // a new window homes the cursor
  EXPECT_EQ(s.WhereY(), 1);
  s.GotoXY(30, 10);
  EXPECT_EQ(s.WhereY(), 10);
  s.Write('x');
  EXPECT_EQ(s.At(30, 14).ch, 'x');  // row 10 of the window is screen row 14
  // The window is 80 columns by 21 rows, so each pair lies just one step past an edge. The column
  // stays at 31 because writing the x moved it on from 30.
  for (auto [col, row] : {std::pair{81, 1}, {1, 22}, {0, 3}, {3, 0}}) {
    s.GotoXY(col, row);  // outside the window: ignored
    EXPECT_EQ(s.WhereX(), 31);
    EXPECT_EQ(s.WhereY(), 10);
  }
  // In turn: left below 1, right beyond 80, left after right, top after bottom.
  for (auto w : {std::array{0, 1, 80, 25}, {1, 1, 81, 25}, {10, 5, 9, 25}, {1, 6, 80, 5}}) {
    s.SetWindow(w[0], w[1], w[2], w[3]);  // does not fit: ignored
    EXPECT_EQ(s.WindowTop(), 5);
    EXPECT_EQ(s.WindowLeft(), 1);
    EXPECT_EQ(s.WindowRight(), 80);
    EXPECT_EQ(s.WindowBottom(), 25);
  }
}

TEST(ScreenTest, ClearingTouchesOnlyTheWindowInTheCurrentAttribute) {
  Screen s;
  for (int row = 1; row <= 25; ++row) {
    s.GotoXY(1, row);
    // The last row gets only 79 glyphs: an eightieth would wrap at once and scroll the whole
    // screen up.
    s.Write(std::string(80, '#').substr(0, row == 25 ? 79 : 80));
  }
  s.SetWindow(5, 2, 10, 3);
  s.SetAttr(0x1F);
  s.GotoXY(3, 2);
  s.ClearToEndOfLine();
  // Window column 3, row 2 is screen column 7, row 3, so columns 7 to 10 are blanked, up to the
  // window's right edge and not the screen's.
  EXPECT_EQ(Row(s, 3), "######" + std::string(4, ' ') + std::string(70, '#'));
  EXPECT_EQ(s.WhereX(), 3);  // the cursor stays
  EXPECT_EQ(s.At(7, 3), (Cell{' ', 0x1F}));
  EXPECT_EQ(s.At(6, 3), (Cell{'#', 0x07}));
  s.ClearWindow();
  EXPECT_EQ(Row(s, 1), std::string(80, '#'));
  EXPECT_EQ(Row(s, 2), "####" + std::string(6, ' ') + std::string(70, '#'));
  EXPECT_EQ(Row(s, 3), "####" + std::string(6, ' ') + std::string(70, '#'));
  EXPECT_EQ(Row(s, 4), std::string(80, '#'));
  EXPECT_EQ(s.At(5, 2), (Cell{' ', 0x1F}));
  EXPECT_EQ(s.WhereX(), 1);
  EXPECT_EQ(s.WhereY(), 1);
}

TEST(ScreenTest, RestoreBringsBackTheSavedCells) {
  Screen s;
  s.SetAttr(0x1E);
  s.Write("status");
  // Saved by value, since the reference Snapshot() returns holds only until the next change.
  Screen::Cells saved = s.Snapshot();
  s.ClearWindow();
  s.Write("shell output");
  s.Restore(saved);
  EXPECT_EQ(Row(s, 1), "status");
  EXPECT_EQ(s.At(1, 1).attr, 0x1E);
}

TEST(ScreenTest, GenerationCountsEveryChangeAndNothingElse) {
  Screen s;
  const Screen::Cells saved = s.Snapshot();
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  // The changes run in this order on one shared screen, so each starts from the state the one
  // before left.
  const Case cases[] = {
      {.name = "write", .change = [&] { s.Write('a'); }},
      {.name = "bell", .change = [&] { s.Write(7); }},
      {.name = "goto", .change = [&] { s.GotoXY(5, 5); }},
      {.name = "window", .change = [&] { s.SetWindow(1, 5, 80, 25); }},
      {.name = "colour", .change = [&] { s.SetTextColor(3); }},
      {.name = "background", .change = [&] { s.SetTextBackground(1); }},
      {.name = "clear window", .change = [&] { s.ClearWindow(); }},
      {.name = "clear to end of line", .change = [&] { s.ClearToEndOfLine(); }},
      {.name = "scroll", .change = [&] { s.ScrollUp(); }},
      {.name = "restore", .change = [&] { s.Restore(saved); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint64_t before = s.Generation();
    c.change();
    // Only growth is checked, as one call may count more than once: a Write that scrolls counts in
    // ScrollUp and again at its end.
    EXPECT_GT(s.Generation(), before);
  }
  // Rejected moves return before the counter, and reading the screen leaves it alone.
  uint64_t before = s.Generation();
  s.GotoXY(90, 1);
  s.SetWindow(0, 0, 0, 0);
  (void)Row(s, 1);
  (void)s.Snapshot();
  EXPECT_EQ(s.Generation(), before);
}

// Long output through a window: many times more lines than the window has
// rows, so every row of the screen has been reused many times. What shows
// is the last lines in order, a blank bottom row in the writing colour,
// and the screen outside the window as it was, whichever way the screen
// is read; a restored picture then scrolls on from what was restored.
TEST(ScreenTest, LongOutputShowsTheLastLinesOfTheWindowAndNothingElseMoves) {
  struct Case {
    const char* name;
    int left, top, right, bottom;
  };
  // The first three windows are 80 columns wide and scroll by row names; the narrow one copies
  // cells.
  const Case cases[] = {
      {.name = "whole screen", .left = 1, .top = 1, .right = 80, .bottom = 25},
      {.name = "full width below a status bar", .left = 1, .top = 5, .right = 80, .bottom = 25},
      {.name = "full width above a footer", .left = 1, .top = 3, .right = 80, .bottom = 20},
      {.name = "narrow", .left = 11, .top = 5, .right = 30, .bottom = 25},
  };
  constexpr int kLines = 1000;
  // Pads to four digits, so 7 gives "L0007". It holds for n up to 9999; a longer number would make
  // 4 - size() wrap around.
  const auto line_text = [](int n) {
    std::string text = std::to_string(n);
    return "L" + std::string(4 - text.size(), '0') + text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s;
    Screen::Cells before;
    before.fill(Cell{'#', 0x70});
    s.Restore(before);
    s.SetWindow(c.left, c.top, c.right, c.bottom);
    s.SetAttr(0x1E);
    for (int n = 1; n <= kLines; ++n) s.Write(line_text(n) + "\r\n");
    const int height = c.bottom - c.top + 1;
    EXPECT_EQ(s.WhereX(), 1);
    EXPECT_EQ(s.WhereY(), height);
    const Screen::Cells& snapshot = s.Snapshot();
    for (int row = 1; row <= Screen::kRows; ++row) {
      for (int col = 1; col <= Screen::kCols; ++col) {
        SCOPED_TRACE(testing::Message() << "column " << col << ", row " << row);
        Cell want{'#', 0x70};
        if (row >= c.top && row <= c.bottom && col >= c.left && col <= c.right) {
          want = Cell{' ', 0x1E};
          const int shown = kLines - (c.bottom - row) + 1;  // the bottom row is the blank one
          const int at = col - c.left;
          if (row < c.bottom && at < 5) want.ch = static_cast<uint8_t>(line_text(shown)[at]);
        }
        ASSERT_EQ(s.At(col, row), want);
        // At() looks each row up by name while the snapshot is laid out in screen order, so both
        // readings are checked.
        ASSERT_EQ(snapshot[(row - 1) * Screen::kCols + (col - 1)], want);
      }
    }
    const Screen::Cells saved = s.Snapshot();
    s.Write("after\r\n");
    // Restore leaves the cursor and attribute alone, so the next write starts at the window's
    // blank bottom row.
    s.Restore(saved);
    EXPECT_TRUE(s.Snapshot() == saved);
    s.Write("next\r\n");
    EXPECT_EQ(Row(s, c.bottom - 1).substr(c.left - 1, 4), "next");
    EXPECT_EQ(Row(s, c.bottom - 2).substr(c.left - 1, 5), line_text(kLines));
    EXPECT_EQ(s.At(c.left, c.bottom), (Cell{' ', 0x1E}));
  }
}

}  // namespace
}  // namespace kavro
