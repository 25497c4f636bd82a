// The ANSI.SYS subset that display files use, rendered onto the local
// screen: what the PC's console device "CON" did with an ANSI driver
// loaded. A byte-at-a-time state machine with no I/O, so a sequence may be
// split across any number of writes.
#pragma once

#include <cstdint>
#include <string_view>

#include "seams/screen.h"

namespace kavro {

class AnsiInterpreter {
 public:
  explicit AnsiInterpreter(Screen& screen) : screen_(screen) {}

  void Feed(uint8_t byte);
  void Feed(std::string_view bytes);

 private:
  enum class State { kText, kEscape, kControl };
  static constexpr int kMaxParams = 16;

  void Dispatch(uint8_t final_byte);
  void SelectGraphicRendition();
  int Param(int index, int fallback) const;
  void MoveTo(int col, int row);

  Screen& screen_;
  State state_ = State::kText;
  int params_[kMaxParams] = {};
  int param_count_ = 0;
  bool foreign_ = false;   // private marks or intermediates: not a sequence of ours
  bool reversed_ = false;  // SGR 7 is in force: colours are swapped on screen
  int saved_col_ = 1, saved_row_ = 1;
};

}  // namespace kavro
