// The sysop's side of the door: the local screen model and the local
// keyboard. One implementation draws on the sysop's terminal with ncursesw,
// one runs headless, and tests use a fake with scripted keys.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "seams/screen.h"

namespace kavro {

// What carries the caller, so that the sysop's side keeps clear of it.
struct CallerReach {
  std::vector<int> fds;  // descriptors of the caller's line
  std::string device;    // a serial device the caller is on; empty for none
  // The caller is on standard I/O: the controlling terminal is theirs too
  // (a host's pseudo-terminal), however the door reaches it.
  bool stdio = false;
  // The host copies the door's standard error to the caller as well as to
  // its log, however separate the descriptors look: Synchronet's standard
  // I/O reads the door's standard error into what it sends the caller
  // (unless the door entry sets Binary I/O).
  bool stderr_relayed = false;
};

// What the visit asks of the console once it knows where its caller is.
struct ConsoleRequest {
  bool local = false;  // rate 0: the caller sits at the controlling terminal
  std::string named;   // CONSL=: the sysop's terminal; empty for none
  CallerReach caller;
};

// What the console made of the request, told in the activity log.
struct ConsoleUse {
  bool drawn = false;       // a terminal shows the local screen
  bool sysop_keys = false;  // F6, F7, Alt-S and Alt-J act
  std::string why;          // the log's line: which terminal, or why none
};

// What a line for the local screen alone is, for a console that cannot
// show it to the sysop and has to send it elsewhere.
enum class LocalKind : uint8_t {
  kNote,      // for the sysop: start-up failures, hang-ups, refusals
  kProgress,  // the usage-log transfer's own progress, nothing lost without it
  kLogged,    // the activity log holds it already
  kAnswer,    // the answer to the sysop's command line (the usage screen)
  // Why the visit ends (what failed, where, why): on the sysop's screen,
  // in the activity log, and once that screen is given back, on standard
  // error, where the sysop reads it after the door has ended.
  kFailure,
};

class LocalConsole {
 public:
  virtual ~LocalConsole() = default;

  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }

  // True when a local key is waiting.
  virtual bool KeyReady() = 0;
  // The next key byte, waiting if none is ready. An extended key (function
  // key, Alt-letter, Home) comes as two calls: 0, then its DOS scan code.
  virtual int ReadKey() = 0;
  // A descriptor poll() reports readable when a key may be waiting; -1 when
  // the console has no keyboard.
  virtual int WaitFd() const = 0;

  // Brings the sysop's view up to date with the screen model. Called before
  // every blocking wait and pause, not per character.
  virtual void Present() {}
  // A line meant for the local screen alone has been written to the model;
  // a headless console sends it where the sysop can read it.
  virtual void LocalOnlyLine(std::string_view, LocalKind) {}
  // Hands the terminal to a program (the sysop's shell) and takes it back.
  virtual void Suspend() {}
  virtual void Resume() {}
  // True when the sysop has a terminal to see the screen and type on.
  virtual bool Interactive() const { return false; }
  // False only when nothing will read the screen model again this visit:
  // no terminal draws it now or can later, and no key can come that would
  // show or save it (the status window, the shell, the chat). The output
  // layer then leaves display files out of it, as they are most of what
  // it would draw. A console that is not sure says true.
  virtual bool ScreenWatched() const { return true; }
  // That terminal, for the sysop's shell; -1 without one.
  virtual int TerminalFd() const { return -1; }
  // True when the keys that change the caller's figures or reach the
  // system (F6, F7, Alt-S, Alt-J) are the sysop's: false unless the
  // console's terminal is the one KAVRO.CFG names.
  virtual bool SysopKeys() const { return false; }

  // Where the caller is, as soon as the visit knows it, before the line is
  // opened: what goes to standard error must not go to the caller.
  virtual void KnowCaller(const CallerReach&) {}
  // The node and its activity log (empty with USLOG off), once the drop
  // file and KAVRO.CFG are read.
  virtual void KnowVisit(uint16_t node, const std::string& activity_log,
                         const std::string& caller = "") {
    (void)node;
    (void)activity_log;
    (void)caller;
  }
  // The activity log is being moved into the usage log: no line can be
  // added to it from now on.
  virtual void ActivityLogMoving() {}
  // Called once the caller's line is open: takes a terminal for the
  // sysop's screen and keyboard as the request allows, never one that
  // reaches the caller. Until then, and when there is no such terminal,
  // the console is headless.
  virtual ConsoleUse AttachTerminal(const ConsoleRequest&) { return {}; }

  // Text for the local screen only (start-up failures, hang-up notes, the
  // log transfer), never sent to the caller. A line is handed to
  // LocalOnlyLine whole once its end is written.
  void LocalText(std::string_view text);
  void LocalLine(std::string_view text, LocalKind kind = LocalKind::kNote);

 protected:
  Screen screen_;

 private:
  std::string local_pending_;  // local-only text of the line not yet ended
};

// An input/output failure nothing handles: a message naming the error
// number on the local screen, the sysop's line of what failed (kFailure),
// and that number as the exit code.
[[noreturn]] void RunTimeError(LocalConsole& console, int error_code);

// The sysop's line for a failure that ends the visit with exit_code, from
// what the system said of the failure that gave the DOS code.
std::string EndingFailureLine(int dos_code, int exit_code);

}  // namespace kavro
