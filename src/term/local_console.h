// The sysop's side of the door: the local screen model and the local
// keyboard. One implementation draws on the sysop's terminal with ncursesw,
// one runs headless, and tests use a fake with scripted keys.
#pragma once

#include <string_view>

#include "term/screen.h"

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

 protected:
  Screen screen_;
};

}  // namespace kavro
