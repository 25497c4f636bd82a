// The local text screen in memory: 80 x 25 cells of (CP437 character,
// attribute) with a text window, a cursor and the current attribute, as the
// PC's colour text screen was. Writes follow the DOS console rules (bell,
// backspace, line feed, carriage return; wrap and scroll inside the window).
// It does no I/O; a console draws it on the sysop's terminal.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kavro {

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

class Screen {
 public:
  static constexpr int kCols = 80;
  static constexpr int kRows = 25;
  using Cells = std::array<Cell, kCols * kRows>;  // the 4000 bytes of video memory

  // All coordinates are 1-based. The window is given in screen coordinates;
  // the cursor in window coordinates, as the DOS console does.
  void SetWindow(int left, int top, int right, int bottom);
  int WindowLeft() const { return left_; }
  int WindowTop() const { return top_; }
  int WindowRight() const { return right_; }
  int WindowBottom() const { return bottom_; }

  void GotoXY(int col, int row);  // ignored when outside the window
  int WhereX() const { return cur_x_ - left_ + 1; }
  int WhereY() const { return cur_y_ - top_ + 1; }

  uint8_t Attr() const { return attr_; }
  void SetAttr(uint8_t attr) { attr_ = attr; }
  // Foreground colour 0-15 (the background stays); 16 and above also set blink.
  void SetTextColor(int colour);
  void SetTextBackground(int colour);

  void Write(uint8_t ch);
  void Write(std::string_view text);
  void ClearWindow();  // fills with blanks in the current attribute, cursor home
  void ClearToEndOfLine();
  void ScrollUp();  // the window's rows move up one; a blank row at the bottom

  const Cell& At(int col, int row) const { return cells_[Slot(row) + (col - 1)]; }
  // A screen row's characters (1-based row), for tests and the headless log.
  std::string RowText(int row) const;
  const Cells& Snapshot() const;  // valid until the next change
  void Restore(const Cells& cells);

  // Counts changes, so that a console can tell whether to redraw.
  uint64_t Generation() const { return generation_; }
  int BellCount() const { return bells_; }

 private:
  // Screen rows live in cells_ in any order: rows_ names the stored row that
  // shows each screen row, so that scrolling a full-width window moves row
  // names instead of the rows' cells, and long output costs one blank row
  // per line.
  size_t Slot(int row) const { return static_cast<size_t>(rows_[row - 1]) * kCols; }
  Cell* RowAt(int row) { return &cells_[Slot(row)]; }
  static bool IsControl(uint8_t ch) { return ch == 7 || ch == 8 || ch == 10 || ch == 13; }
  void Control(uint8_t ch);
  void LineFeed();

  Cells cells_;
  std::array<uint8_t, kRows> rows_ = IdentityRows();
  mutable Cells snapshot_;  // the screen in row order, made when asked for
  mutable uint64_t snapshot_generation_ = ~uint64_t{0};
  int left_ = 1, top_ = 1, right_ = kCols, bottom_ = kRows;
  int cur_x_ = 1, cur_y_ = 1;  // screen coordinates
  uint8_t attr_ = 0x07;
  uint64_t generation_ = 0;
  int bells_ = 0;

  static constexpr std::array<uint8_t, kRows> IdentityRows() {
    std::array<uint8_t, kRows> rows{};
    for (int i = 0; i < kRows; ++i) rows[i] = static_cast<uint8_t>(i);
    return rows;
  }
};

}  // namespace kavro
