// What the output layer remembers between texts.
#pragma once

#include <string>

namespace kavro {

struct OutputState {
  bool LocalMode = false;     // no line: the caller sits at the local console
  bool AnsiMode = true;       // colours and clears are sent; display files render as ANSI
  bool RipMode = false;       // RIP screens are sent
  bool LocalEchoOff = false;  // texts go to the caller only
  // What SendText has sent since the last NewLine (texts starting with ESC
  // excepted), so that an interruption can redraw the caller's line.
  std::string LastOutputLine;
};

}  // namespace kavro
