// What the output layer remembers between texts.
#pragma once

#include <memory>
#include <string>

namespace kavro {

class AnsiInterpreter;

struct OutputState {
  bool LocalMode = false;     // no line: the caller sits at the local console
  bool AnsiMode = true;       // colours and clears are sent; display files render as ANSI
  bool RipMode = false;       // RIP screens are sent
  bool LocalEchoOff = false;  // texts go to the caller only
  // What SendText has sent since the last NewLine (texts starting with ESC
  // excepted), so that an interruption can redraw the caller's line.
  std::string LastOutputLine;
  // The local "CON" device: renders the ANSI sequences of display files on
  // the local screen, keeping its state (saved cursor) from line to line.
  std::shared_ptr<AnsiInterpreter> con_device;
};

}  // namespace kavro
