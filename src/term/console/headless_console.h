// The console of a door with no sysop's terminal: the screen model is kept
// (the status window and the shell's screen save still work on it) but
// nothing draws it and no key ever comes. Lines meant for the local screen
// alone go where the sysop can read them and the caller cannot: standard
// error, where the BBS's own log usually catches them, unless standard
// error is the caller's line.
#pragma once

#include <string_view>

#include "seams/local_console.h"
#include "term/console/local_lines.h"

namespace kavro {

class HeadlessConsole : public LocalConsole {
 public:
  // The real outlets; until the visit knows where its caller is, standard
  // error counts as the caller's when it reaches standard I/O's caller.
  HeadlessConsole();
  HeadlessConsole(LocalLineOutlets outlets, bool standard_error_is_callers);

  bool KeyReady() override { return false; }
  int ReadKey() override { return 0; }  // there is no keyboard to wait for
  int WaitFd() const override { return -1; }
  // Nothing draws the model and no key reaches it.
  bool ScreenWatched() const override { return false; }
  void LocalOnlyLine(std::string_view line, LocalKind kind) override { router_.Route(line, kind); }
  void KnowCaller(const CallerReach& caller) override;
  void KnowVisit(uint16_t node, const std::string& activity_log,
                 const std::string& caller = "") override {
    router_.KnowVisit(node, activity_log, caller);
  }
  void ActivityLogMoving() override { router_.ActivityLogMoving(); }

 protected:
  LocalLineRouter router_;
};

}  // namespace kavro
