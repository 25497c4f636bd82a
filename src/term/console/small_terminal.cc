// Following the cursor on a small sysop terminal.
#include "term/console/small_terminal.h"

#include <algorithm>

#include "seams/screen.h"

namespace kavro {
namespace {

// One axis: the offset that keeps `cursor` (1-based) among the `shown`
// positions of `total`, nearest to `previous`.
int Follow(int total, int shown, int cursor, int previous) {
  if (shown <= 0 || shown >= total) return 0;
  int offset = std::clamp(previous, 0, total - shown);
  if (cursor <= offset) offset = cursor - 1;
  if (cursor > offset + shown) offset = cursor - shown;
  return std::clamp(offset, 0, total - shown);
}

}  // namespace

bool SmallerThanScreen(TerminalSize size) {
  return size.rows < Screen::kRows || size.cols < Screen::kCols;
}

ViewOffset FollowCursor(TerminalSize size, int cursor_col, int cursor_row, ViewOffset previous) {
  return {Follow(Screen::kRows, size.rows, cursor_row, previous.row),
          Follow(Screen::kCols, size.cols, cursor_col, previous.col)};
}

std::string SmallTerminalText(TerminalSize size) {
  std::string text = "[ Terminal " + std::to_string(size.cols) + " x " + std::to_string(size.rows) +
                     " is smaller than 80 x 25: the view follows the cursor ]";
  if (size.cols > 0 && text.size() > static_cast<size_t>(size.cols)) text.resize(size.cols);
  return text;
}

std::optional<std::string> SmallTerminalNotice::Check(TerminalSize size) {
  if (said_ || !SmallerThanScreen(size)) return std::nullopt;
  said_ = true;
  return SmallTerminalText(size);
}

}  // namespace kavro
