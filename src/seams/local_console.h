// The sysop's side of the door: the local screen model and the local
// keyboard. One implementation draws on the sysop's terminal with ncursesw,
// one runs headless, and tests use a fake with scripted keys.
#pragma once

#include <string>
#include <string_view>

#include "seams/screen.h"

namespace kavro {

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
  // a headless console also copies it to standard error.
  virtual void LocalOnlyLine(std::string_view) {}
  // Hands the terminal to a program (the sysop's shell) and takes it back.
  virtual void Suspend() {}
  virtual void Resume() {}
  // True when the sysop has a terminal to see the screen and type on.
  virtual bool Interactive() const { return false; }
  // Called once the caller's line is known: takes the controlling terminal
  // as the sysop's screen and keyboard unless it is one of the caller's
  // descriptors (caller_fds; empty for a visit at the local console).
  // Until then, and when there is no such terminal, the console is
  // headless. Returns Interactive().
  virtual bool AttachTerminal(const int* caller_fds, int count) {
    (void)caller_fds;
    (void)count;
    return false;
  }

  // Text for the local screen only (start-up failures, hang-up notes, the
  // log transfer), never sent to the caller. A line is handed to
  // LocalOnlyLine whole once its end is written.
  void LocalText(std::string_view text);
  void LocalLine(std::string_view text);

 protected:
  Screen screen_;

 private:
  std::string local_pending_;  // local-only text of the line not yet ended
};

// An input/output failure nothing handles: a message naming the error
// number on the local screen, and that number as the exit code.
[[noreturn]] void RunTimeError(LocalConsole& console, int error_code);

}  // namespace kavro
