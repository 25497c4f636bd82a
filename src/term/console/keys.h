// The sysop's keys as the DOS keyboard gave them. Terminal keys arrive as
// ncurses reports them (a byte, or a KEY_ code for a key ncurses recognised)
// and leave as DOS key bytes: an ordinary key is its byte, an extended key
// (function key, cursor key, Alt-letter) is 0 followed by its scan code.
// No terminal is needed to use or test this.
#pragma once

#include <string>

namespace kavro {

class KeyDecoder {
 public:
  // One code from the terminal: 0-255 is a byte (a character already in
  // code page 437), anything above is an ncurses KEY_ code. The DOS bytes
  // ready so far are appended to `out`; an ESC waits for what follows it,
  // because Alt-letter arrives as ESC and the letter.
  void Feed(int code, std::string& out);
  // Nothing more is waiting at the terminal: a pending ESC was the Esc key
  // itself (or begins Alt-[ / Alt-O when only those followed).
  void Flush(std::string& out);
  bool Pending() const { return state_ != State::kIdle; }

 private:
  enum class State { kIdle, kEscape, kCsi, kSs3 };
  static constexpr size_t kMaxSequence = 16;

  void FeedIdle(int code, std::string& out);

  State state_ = State::kIdle;
  std::string sequence_;  // a raw terminal sequence ncurses did not know
};

}  // namespace kavro
