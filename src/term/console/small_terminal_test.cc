// A small sysop terminal keeps the cursor in view and says so once.
#include "term/console/small_terminal.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

// Table cases run the view arithmetic on both axes, and a second test runs the note's one-time
// state and its cut to width. FollowCursor keeps no state, so each case hands in its own previous
// offset, while the note's checks share one object and depend on their order.
TEST(SmallTerminalTest, TheViewFollowsTheCursorAndOtherwiseStandsStill) {
  const struct {
    const char* name;
    TerminalSize size;
    // The cursor is given column first, but TerminalSize and ViewOffset are row first.
    int col, row;
    ViewOffset previous, want;
  } cases[] = {
      {.name = "big enough", .size = {25, 80}, .col = 80, .row = 25, .previous = {}, .want = {0, 0}},
      {.name = "bigger than the screen", .size = {50, 200}, .col = 1, .row = 25,
       .previous = {3, 9}, .want = {0, 0}},
      {.name = "the prompt on row 25 of a 24-row terminal", .size = {24, 80}, .col = 10,
       .row = 25, .previous = {}, .want = {1, 0}},
      {.name = "the cursor inside the view: no move", .size = {24, 80}, .col = 1, .row = 12,
       .previous = {1, 0}, .want = {1, 0}},
      {.name = "the cursor home after a clear scrolls back up", .size = {24, 80}, .col = 1,
       .row = 1, .previous = {1, 0}, .want = {0, 0}},
      {.name = "a tiny terminal shows the cursor's row", .size = {10, 80}, .col = 1, .row = 25,
       .previous = {}, .want = {15, 0}},
      {.name = "a tiny terminal moving up by one", .size = {10, 80}, .col = 1, .row = 15,
       .previous = {15, 0}, .want = {14, 0}},
      {.name = "narrow: the column at the right edge", .size = {25, 40}, .col = 80, .row = 3,
       .previous = {}, .want = {0, 40}},
      {.name = "narrow and short at once", .size = {20, 60}, .col = 70, .row = 22,
       .previous = {}, .want = {2, 10}},
      {.name = "a stale offset beyond the screen is pulled back", .size = {24, 80}, .col = 1,
       .row = 25, .previous = {7, 3}, .want = {1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // For 20 rows by 60 columns and the cursor at column 70, row 22, the offsets are 22 - 20 = 2
    // and 70 - 60 = 10.
    const ViewOffset got = FollowCursor(c.size, c.col, c.row, c.previous);
    EXPECT_EQ(got.row, c.want.row);
    EXPECT_EQ(got.col, c.want.col);
    if (c.size.rows > 0 && c.size.rows < 25) {
      // Rows are 1-based and the offset counts hidden rows, so offset 15 with 10 rows shows rows
      // 16 to 25.
      EXPECT_GT(c.row, got.row);
      EXPECT_LE(c.row, got.row + c.size.rows);
    }
  }
}

TEST(SmallTerminalTest, TheNoteIsGivenOnceAndFitsTheWidth) {
  SmallTerminalNotice notice;
  EXPECT_FALSE(notice.Check({25, 80}).has_value());
  EXPECT_FALSE(notice.Check({40, 132}).has_value());
  // The two large sizes above must not have used up the note; at 73 characters it fits 80 columns
  // uncut.
  const std::optional<std::string> first = notice.Check({24, 80});
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, "[ Terminal 80 x 24 is smaller than 80 x 25: the view follows the cursor ]");
  EXPECT_FALSE(notice.Check({24, 80}).has_value());
  EXPECT_FALSE(notice.Check({20, 60}).has_value());
  // The cut falls after 30 characters, so the trailing space stays.
  EXPECT_EQ(SmallTerminalText({25, 30}), "[ Terminal 30 x 25 is smaller ");
  // One short dimension is enough.
  EXPECT_TRUE(SmallerThanScreen({25, 79}));
  EXPECT_FALSE(SmallerThanScreen({25, 80}));
}

}  // namespace
}  // namespace kavro
