// The caller's keys as today's terminals send them, without any I/O: the
// received bytes are fed in one at a time and come out as keys. Enter is
// one key whether it came as CR, CR LF, CR NUL or a lone LF; a cursor or
// function key's escape sequence (ESC [ or ESC O, parameters, a final
// byte) is one key whose letters are never taken; a lone ESC becomes the
// ESC key once a short delay has passed with nothing after it. Time is
// handed in by the caller of this module, which never sleeps.
//
// The keys wait in a queue of fixed size, taken once at construction:
// whoever feeds it asks Room() first and feeds no more bytes than that, so
// however much a caller sends, the door holds at most kCapacity keys and
// the rest waits outside it (in the kernel, where it slows the client).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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
  // When the byte that finished the key was received (Feed's now_ms).
  int64_t arrived_ms = 0;
};

class CallerKeys {
 public:
  // How long a lone ESC waits for the rest of a sequence: three characters
  // at 300 bps, far longer than a terminal takes to send one.
  static constexpr int64_t kEscapeDelayMs = 150;
  // Longer sequences are still one key, but only this much of them is kept.
  static constexpr size_t kMaxSequence = 16;
  // Keys held before the feeder must stop: a 64 KiB paste fits whole.
  static constexpr size_t kCapacity = 64 * 1024;

  CallerKeys();

  // One received byte at time now_ms (any steady millisecond count).
  void Feed(uint8_t byte, int64_t now_ms);
  // Nothing more has arrived by now_ms: an ESC (or an unfinished sequence)
  // held for the delay becomes its key.
  void Tick(int64_t now_ms);
  // The oldest finished key; false when there is none.
  bool Take(CallerKey& key);
  bool Ready() const { return count_ > 0; }
  // How many more bytes may be fed now. Every byte fed gives at most one
  // key, and the few held in a half-read key have room of their own.
  size_t Room() const { return count_ < kCapacity ? kCapacity - count_ : 0; }
  size_t held() const { return count_; }
  // When Tick will turn a held ESC into a key; nothing when none is held.
  std::optional<int64_t> Due() const;
  // Forget a half-read sequence and the pending second byte of an Enter
  // (the line was switched over, as to another character set).
  void Reset();

 private:
  enum class State : uint8_t { kIdle, kEscape, kCsi, kSs3 };

  // One held key: its byte, the length of its sequence's bytes in
  // sequences_ (0: no sequence), when it arrived. Left uninitialised in
  // the rings, so that their memory is touched only as keys come.
  struct Slot {
    int64_t arrived_ms;
    uint8_t byte;
    uint8_t sequence_length;
  };
  // Room for what a key half read when Room() was asked may still add.
  static constexpr size_t kSlack = 64;
  static constexpr size_t kSlots = kCapacity + kSlack;

  void Push(uint8_t byte, int64_t now_ms);
  void PushSequence(int64_t now_ms);

  State state_ = State::kIdle;
  bool after_cr_ = false;  // an LF or NUL next is the rest of this Enter
  int64_t escape_at_ = 0;
  std::string sequence_;
  // Two rings: the keys, and the bytes of the sequences among them (never
  // more than the bytes fed, so never more than kSlots either).
  std::unique_ptr<Slot[]> slots_;
  std::unique_ptr<uint8_t[]> sequences_;
  size_t first_ = 0;
  size_t count_ = 0;
  size_t sequence_first_ = 0;
  size_t sequence_count_ = 0;
};

}  // namespace kavro
