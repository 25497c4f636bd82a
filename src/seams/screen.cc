// The local screen model: the DOS console's rules for a text window, applied
// to the 80 x 25 cells in memory.
#include "seams/screen.h"

#include <algorithm>

namespace kavro {

void Screen::SetWindow(int left, int top, int right, int bottom) {
  // As the DOS console did, a window that does not fit the screen is ignored.
  if (left < 1 || top < 1 || right > kCols || bottom > kRows || left > right || top > bottom) {
    return;
  }
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  cur_x_ = left_;
  cur_y_ = top_;
  ++generation_;
}

void Screen::GotoXY(int col, int row) {
  int x = left_ + col - 1;
  int y = top_ + row - 1;
  if (col < 1 || row < 1 || x > right_ || y > bottom_) return;
  cur_x_ = x;
  cur_y_ = y;
  ++generation_;
}

void Screen::SetTextColor(int colour) {
  uint8_t blink = colour >= 16 ? 0x80 : 0x00;
  attr_ = static_cast<uint8_t>((attr_ & 0x70) | (colour & 0x0F) | blink);
  ++generation_;
}

void Screen::SetTextBackground(int colour) {
  attr_ = static_cast<uint8_t>((attr_ & 0x8F) | ((colour & 0x07) << 4));
  ++generation_;
}

void Screen::Control(uint8_t ch) {
  switch (ch) {
    case 7:
      ++bells_;
      break;
    case 8:
      if (cur_x_ > left_) --cur_x_;
      break;
    case 10:
      LineFeed();
      break;
    case 13:
      cur_x_ = left_;
      break;
    default:
      break;
  }
}

void Screen::LineFeed() {
  if (cur_y_ < bottom_) {
    ++cur_y_;
  } else {
    ScrollUp();
  }
}

void Screen::Write(uint8_t ch) {
  Write(std::string_view(reinterpret_cast<const char*>(&ch), 1));
}

void Screen::Write(std::string_view text) {
  if (text.empty()) return;
  size_t i = 0;
  while (i < text.size()) {
    const auto ch = static_cast<uint8_t>(text[i]);
    if (IsControl(ch)) {
      Control(ch);
      ++i;
      continue;
    }
    // A run of glyphs goes into the cursor's row at once, up to the
    // window's right edge.
    const size_t room = static_cast<size_t>(right_ - cur_x_ + 1);
    Cell* cell = RowAt(cur_y_) + (cur_x_ - 1);
    size_t n = 0;
    while (n < room && i + n < text.size()) {
      const auto glyph = static_cast<uint8_t>(text[i + n]);
      if (IsControl(glyph)) break;
      cell[n] = Cell{glyph, attr_};
      ++n;
    }
    i += n;
    if (n == room) {
      // The cursor never rests beyond the right edge: it goes to the
      // start of the next row at once, scrolling on the bottom row.
      cur_x_ = left_;
      LineFeed();
    } else {
      cur_x_ += static_cast<int>(n);
    }
  }
  ++generation_;
}

void Screen::ClearWindow() {
  for (int y = top_; y <= bottom_; ++y) {
    std::fill_n(RowAt(y) + (left_ - 1), right_ - left_ + 1, Cell{' ', attr_});
  }
  cur_x_ = left_;
  cur_y_ = top_;
  ++generation_;
}

void Screen::ClearToEndOfLine() {
  std::fill_n(RowAt(cur_y_) + (cur_x_ - 1), right_ - cur_x_ + 1, Cell{' ', attr_});
  ++generation_;
}

void Screen::ScrollUp() {
  const int width = right_ - left_ + 1;
  if (width == kCols) {
    // The window's rows are whole screen rows: the top one's storage is
    // reused as the new bottom row.
    const uint8_t reused = rows_[top_ - 1];
    std::copy(rows_.begin() + top_, rows_.begin() + bottom_, rows_.begin() + (top_ - 1));
    rows_[bottom_ - 1] = reused;
  } else {
    for (int y = top_; y < bottom_; ++y) {
      std::copy_n(RowAt(y + 1) + (left_ - 1), width, RowAt(y) + (left_ - 1));
    }
  }
  std::fill_n(RowAt(bottom_) + (left_ - 1), width, Cell{' ', attr_});
  ++generation_;
}

std::string Screen::RowText(int row) const {
  std::string text;
  text.reserve(kCols);
  for (int col = 1; col <= kCols; ++col) text += static_cast<char>(At(col, row).ch);
  return text;
}

const Screen::Cells& Screen::Snapshot() const {
  if (snapshot_generation_ != generation_) {
    for (int row = 1; row <= kRows; ++row) {
      std::copy_n(&cells_[Slot(row)], kCols, &snapshot_[static_cast<size_t>(row - 1) * kCols]);
    }
    snapshot_generation_ = generation_;
  }
  return snapshot_;
}

void Screen::Restore(const Cells& cells) {
  cells_ = cells;
  rows_ = IdentityRows();
  ++generation_;
}

}  // namespace kavro
