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

void Screen::Write(uint8_t ch) {
  switch (ch) {
    case 7:
      ++bells_;
      break;
    case 8:
      if (cur_x_ > left_) --cur_x_;
      break;
    case 10:
      if (cur_y_ < bottom_) {
        ++cur_y_;
      } else {
        ScrollUp();
      }
      break;
    case 13:
      cur_x_ = left_;
      break;
    default:
      cells_[(cur_y_ - 1) * kCols + (cur_x_ - 1)] = Cell{ch, attr_};
      if (cur_x_ < right_) {
        ++cur_x_;
      } else {
        // The cursor never rests beyond the right edge: it goes to the
        // start of the next row at once, scrolling on the bottom row.
        cur_x_ = left_;
        Write(10);
      }
      break;
  }
  ++generation_;
}

void Screen::Write(std::string_view text) {
  for (char c : text) Write(static_cast<uint8_t>(c));
}

void Screen::ClearWindow() {
  for (int y = top_; y <= bottom_; ++y) {
    std::fill_n(&cells_[(y - 1) * kCols + (left_ - 1)], right_ - left_ + 1, Cell{' ', attr_});
  }
  cur_x_ = left_;
  cur_y_ = top_;
  ++generation_;
}

void Screen::ClearToEndOfLine() {
  std::fill_n(&cells_[(cur_y_ - 1) * kCols + (cur_x_ - 1)], right_ - cur_x_ + 1, Cell{' ', attr_});
  ++generation_;
}

void Screen::ScrollUp() {
  int width = right_ - left_ + 1;
  for (int y = top_; y < bottom_; ++y) {
    std::copy_n(&cells_[y * kCols + (left_ - 1)], width, &cells_[(y - 1) * kCols + (left_ - 1)]);
  }
  std::fill_n(&cells_[(bottom_ - 1) * kCols + (left_ - 1)], width, Cell{' ', attr_});
  ++generation_;
}

std::string Screen::RowText(int row) const {
  std::string text;
  text.reserve(kCols);
  for (int col = 1; col <= kCols; ++col) text += static_cast<char>(At(col, row).ch);
  return text;
}

void Screen::Restore(const Cells& cells) {
  cells_ = cells;
  ++generation_;
}

}  // namespace kavro
