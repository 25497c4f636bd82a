// The sysop's terminal as the local screen and keyboard, through ncursesw:
// the screen model drawn in the sixteen PC colours with its code page 437
// characters as UTF-8, and the terminal's keys turned into DOS keys.
#pragma once

#include <cstdint>
#include <string>
#include <deque>
#include <memory>

#include "seams/local_console.h"
#include "term/console/keys.h"
#include "term/console/small_terminal.h"

namespace kavro {

class CursesConsole : public LocalConsole {
 public:
  // Takes the terminal on `tty_fd` (closed here on failure) and draws
  // `model`, or the console's own screen when that is null. Null when the
  // descriptor is not a terminal or ncurses has no description of it.
  static std::unique_ptr<CursesConsole> Open(int tty_fd, const Screen* model = nullptr);
  // The same for a terminal device's path, normally "/dev/tty".
  static std::unique_ptr<CursesConsole> Open(const char* tty_path, const Screen* model = nullptr);
  ~CursesConsole() override;

  bool KeyReady() override;
  int ReadKey() override;
  int WaitFd() const override;
  // Draws the model when it changed since the last time (or the terminal
  // was resized or given back), and puts the terminal's cursor on the
  // model's cursor.
  void Present() override;
  void Suspend() override;
  void Resume() override;
  bool Interactive() const override { return true; }
  int TerminalFd() const override;

 private:
  struct Session;  // the ncurses screen and the terminal it runs on

  CursesConsole(std::shared_ptr<Session> session, const Screen* model);
  void Pump();

  std::shared_ptr<Session> session_;
  const Screen* model_;
  KeyDecoder decoder_;
  std::deque<uint8_t> keys_;
  // The terminal smaller than the screen: the part shown, the note given
  // once and until when it stays on the terminal's top row (steady ms).
  ViewOffset view_;
  SmallTerminalNotice notice_;
  std::string notice_text_;
  int64_t notice_until_ms_ = 0;
  bool drawn_ = false;  // false: the next Present draws whatever the generation
  uint64_t drawn_generation_ = 0;
  int drawn_bells_ = 0;
};

}  // namespace kavro
