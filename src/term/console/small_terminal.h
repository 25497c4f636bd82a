// A sysop terminal smaller than the door's 80 x 25 screen: which part of
// the screen model it shows, so that the row (and column) of the cursor,
// where the caller's prompt and typing are, always stays in view, and the
// note that says, once, that the terminal is too small. Pure: the sizes
// and the cursor are handed in; a console does the drawing.
#pragma once

#include <optional>
#include <string>

namespace kavro {

struct TerminalSize {
  int rows = 0;
  int cols = 0;
};

// The first model row and column shown, as offsets from the top left (0
// when the terminal is big enough).
struct ViewOffset {
  int row = 0;
  int col = 0;
  bool operator==(const ViewOffset&) const = default;
};

bool SmallerThanScreen(TerminalSize size);

// The view that shows the cursor (1-based screen coordinates) and moves as
// little as possible from `previous`, so that the view stands still while
// the cursor moves inside it and scrolls by the least that keeps it shown.
ViewOffset FollowCursor(TerminalSize size, int cursor_col, int cursor_row, ViewOffset previous);

// The note for the status row, cut to the terminal's width.
std::string SmallTerminalText(TerminalSize size);

// Gives the note the first time the terminal is seen too small, and never
// again in the run (a resize to another small size says nothing more).
class SmallTerminalNotice {
 public:
  std::optional<std::string> Check(TerminalSize size);

 private:
  bool said_ = false;
};

}  // namespace kavro
