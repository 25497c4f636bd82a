// The caller's keys as today's terminals send them, without any I/O: the
// received bytes are fed in one at a time and come out as keys. Enter is
// one key whether it came as CR, CR LF, CR NUL or a lone LF; a cursor or
// function key's escape sequence (ESC [ or ESC O, parameters, a final
// byte) is one key whose letters are never taken; a lone ESC becomes the
// ESC key once a short delay has passed with nothing after it. Time is
// handed in by the caller of this module, which never sleeps.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

namespace kavro {

struct CallerKey {
  // The key's byte: 13 for every Enter, 27 for the ESC key and for an
  // escape sequence, any other byte as it came.
  uint8_t byte = 0;
  // An escape sequence; `sequence` holds its bytes (ESC first).
  bool is_sequence = false;
  std::string sequence;
};

class CallerKeys {
 public:
  // How long a lone ESC waits for the rest of a sequence: three characters
  // at 300 bps, far longer than a terminal takes to send one.
  static constexpr int64_t kEscapeDelayMs = 150;
  // Longer sequences are still one key, but only this much of them is kept.
  static constexpr size_t kMaxSequence = 16;

  // One received byte at time now_ms (any steady millisecond count).
  void Feed(uint8_t byte, int64_t now_ms);
  // Nothing more has arrived by now_ms: an ESC (or an unfinished sequence)
  // held for the delay becomes its key.
  void Tick(int64_t now_ms);
  // The oldest finished key; false when there is none.
  bool Take(CallerKey& key);
  bool Ready() const { return !keys_.empty(); }
  // When Tick will turn a held ESC into a key; nothing when none is held.
  std::optional<int64_t> Due() const;
  // Forget a half-read sequence and the pending second byte of an Enter
  // (the line was switched over, as to another character set).
  void Reset();

 private:
  enum class State : uint8_t { kIdle, kEscape, kCsi, kSs3 };

  void Push(uint8_t byte);
  void PushSequence();

  State state_ = State::kIdle;
  bool after_cr_ = false;  // an LF or NUL next is the rest of this Enter
  int64_t escape_at_ = 0;
  std::string sequence_;
  std::deque<CallerKey> keys_;
};

}  // namespace kavro
