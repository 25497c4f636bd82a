// ANSI.SYS sequences onto the screen model. Positions are inside the current
// text window, so a display file shown below the sysop's status window
// stays below it; moves beyond the window's edges stop at the edges.
// Anything that is not one of the sequences below is swallowed whole.
#include "term/screen/ansi.h"

#include <algorithm>

namespace kavro {
namespace {

// ANSI numbers its colours black, red, green, yellow, blue, magenta, cyan,
// white; the PC's attribute bits run black, blue, green, cyan, red, ...
constexpr uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kMaxParamValue = 9999;
constexpr uint8_t kEsc = 27;

}  // namespace

void AnsiInterpreter::Feed(std::string_view bytes) {
  while (!bytes.empty()) {
    if (state_ == State::kText) {
      // Text up to the next sequence goes to the screen in one piece.
      const size_t esc = bytes.find(static_cast<char>(kEsc));
      screen_.Write(bytes.substr(0, esc));
      if (esc == std::string_view::npos) return;
      bytes.remove_prefix(esc);
    }
    Feed(static_cast<uint8_t>(bytes.front()));
    bytes.remove_prefix(1);
  }
}

void AnsiInterpreter::Feed(uint8_t byte) {
  switch (state_) {
    case State::kText:
      if (byte == kEsc) {
        state_ = State::kEscape;
      } else {
        screen_.Write(byte);
      }
      return;
    case State::kEscape:
      if (byte == '[') {
        state_ = State::kControl;
        std::fill(std::begin(params_), std::end(params_), 0);
        param_count_ = 1;
        foreign_ = false;
      } else if (byte == kEsc) {
        // A lone ESC before another: the first one introduced nothing.
      } else if (byte < 0x20 || byte >= 0x7F) {
        state_ = State::kText;
        screen_.Write(byte);
      } else {
        state_ = State::kText;  // ESC and one character: not ours, swallowed
      }
      return;
    case State::kControl:
      if (byte >= '0' && byte <= '9') {
        int& p = params_[param_count_ - 1];
        p = std::min(p * 10 + (byte - '0'), kMaxParamValue);
      } else if (byte == ';') {
        if (param_count_ < kMaxParams) params_[param_count_++] = 0;
      } else if (byte >= 0x3A && byte <= 0x3F) {
        foreign_ = true;  // ':' and the private marks '<' '=' '>' '?'
      } else if (byte >= 0x20 && byte <= 0x2F) {
        foreign_ = true;  // intermediate bytes
      } else if (byte >= 0x40 && byte <= 0x7E) {
        state_ = State::kText;
        if (!foreign_) Dispatch(byte);
      } else if (byte == kEsc) {
        state_ = State::kEscape;  // a broken sequence followed by a new one
      } else {
        // A control or high byte cannot be part of a sequence: the broken
        // sequence is dropped and the byte shown as any other.
        state_ = State::kText;
        screen_.Write(byte);
      }
      return;
  }
}

int AnsiInterpreter::Param(int index, int fallback) const {
  if (index >= param_count_ || params_[index] == 0) return fallback;
  return params_[index];
}

void AnsiInterpreter::MoveTo(int col, int row) {
  int width = screen_.WindowRight() - screen_.WindowLeft() + 1;
  int height = screen_.WindowBottom() - screen_.WindowTop() + 1;
  screen_.GotoXY(std::clamp(col, 1, width), std::clamp(row, 1, height));
}

void AnsiInterpreter::Dispatch(uint8_t final_byte) {
  int col = screen_.WhereX();
  int row = screen_.WhereY();
  switch (final_byte) {
    case 'H':
    case 'f':
      MoveTo(Param(1, 1), Param(0, 1));
      break;
    case 'A':
      MoveTo(col, row - Param(0, 1));
      break;
    case 'B':
      MoveTo(col, row + Param(0, 1));
      break;
    case 'C':
      MoveTo(col + Param(0, 1), row);
      break;
    case 'D':
      MoveTo(col - Param(0, 1), row);
      break;
    case 's':
      saved_col_ = col;
      saved_row_ = row;
      break;
    case 'u':
      MoveTo(saved_col_, saved_row_);
      break;
    case 'J':
      if (Param(0, 0) == 2) screen_.ClearWindow();
      break;
    case 'K':
      if (Param(0, 0) == 0) screen_.ClearToEndOfLine();
      break;
    case 'm':
      SelectGraphicRendition();
      break;
    default:  // 'h', 'l' (modes) and everything else: nothing on this screen
      break;
  }
}

void AnsiInterpreter::SelectGraphicRendition() {
  // Work on the colours as the file names them; reverse video shows them
  // swapped, so the attribute is taken apart and rebuilt around the swap.
  uint8_t attr = screen_.Attr();
  uint8_t blink = attr & 0x80;
  uint8_t bold = attr & 0x08;
  uint8_t low = attr & 0x07;
  uint8_t high = (attr >> 4) & 0x07;
  uint8_t fg = reversed_ ? high : low;
  uint8_t bg = reversed_ ? low : high;
  for (int i = 0; i < param_count_; ++i) {
    int code = params_[i];
    if (code == 0) {
      fg = 7;
      bg = 0;
      bold = 0;
      blink = 0;
      reversed_ = false;
    } else if (code == 1) {
      bold = 0x08;
    } else if (code == 5) {
      blink = 0x80;
    } else if (code == 7) {
      reversed_ = true;
    } else if (code >= 30 && code <= 37) {
      fg = kPcColour[code - 30];
    } else if (code >= 40 && code <= 47) {
      bg = kPcColour[code - 40];
    }
  }
  if (reversed_) std::swap(fg, bg);
  screen_.SetAttr(static_cast<uint8_t>(blink | (bg << 4) | bold | fg));
}

}  // namespace kavro
