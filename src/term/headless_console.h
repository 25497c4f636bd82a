// The console of a door with no sysop's terminal: the screen model is kept
// (the status window and the shell's screen save still work on it) but
// nothing draws it and no key ever comes. Lines meant for the local screen
// alone go to standard error, where the BBS's own log usually catches them.
#pragma once

#include <string_view>

#include "seams/local_console.h"

namespace kavro {

class HeadlessConsole : public LocalConsole {
 public:
  bool KeyReady() override { return false; }
  int ReadKey() override { return 0; }  // there is no keyboard to wait for
  int WaitFd() const override { return -1; }
  void LocalOnlyLine(std::string_view line) override;
};

// The line and a line end on standard error in one write, the code page 437
// bytes as UTF-8 (so no byte of it reaches a terminal as a control code).
void WriteLocalLineToStandardError(std::string_view line);

}  // namespace kavro
