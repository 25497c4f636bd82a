// The caller's keys. A sequence is read to its final byte as ECMA-48 lays
// it out (parameter bytes 30h-3Fh, intermediate bytes 20h-2Fh, a final
// byte 40h-7Eh); any other byte ends it early, and the byte then counts on
// its own, so a broken sequence costs at most that sequence.
#include "term/caller_keys.h"

namespace kavro {
namespace {

constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
constexpr uint8_t kEsc = 27;

bool FinalByte(uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
bool InnerByte(uint8_t byte) { return byte >= 0x20 && byte <= 0x3F; }

}  // namespace

void CallerKeys::Push(uint8_t byte) { keys_.push_back(CallerKey{byte, false, {}}); }

void CallerKeys::PushSequence() {
  keys_.push_back(CallerKey{kEsc, true, sequence_});
  sequence_.clear();
  state_ = State::kIdle;
}

void CallerKeys::Feed(uint8_t byte, int64_t now_ms) {
  if (after_cr_) {
    after_cr_ = false;
    if (byte == kLf || byte == 0) return;
  }
  switch (state_) {
    case State::kEscape:
      if (byte == '[' || byte == 'O') {
        sequence_ += static_cast<char>(byte);
        state_ = byte == '[' ? State::kCsi : State::kSs3;
        return;
      }
      // ESC and another key: the ESC key, then that key on its own.
      sequence_.clear();
      state_ = State::kIdle;
      Push(kEsc);
      break;
    case State::kCsi:
    case State::kSs3:
      if (FinalByte(byte)) {
        if (sequence_.size() < kMaxSequence) sequence_ += static_cast<char>(byte);
        PushSequence();
        return;
      }
      if (InnerByte(byte)) {
        if (sequence_.size() < kMaxSequence) sequence_ += static_cast<char>(byte);
        return;
      }
      PushSequence();
      break;
    case State::kIdle:
      break;
  }
  if (byte == kEsc) {
    sequence_.assign(1, static_cast<char>(kEsc));
    state_ = State::kEscape;
    escape_at_ = now_ms;
  } else if (byte == kCr) {
    Push(kCr);
    after_cr_ = true;
  } else if (byte == kLf) {
    Push(kCr);
  } else {
    Push(byte);
  }
}

void CallerKeys::Tick(int64_t now_ms) {
  if (state_ == State::kIdle || now_ms - escape_at_ < kEscapeDelayMs) return;
  if (state_ == State::kEscape) {
    sequence_.clear();
    state_ = State::kIdle;
    Push(kEsc);
  } else {
    PushSequence();
  }
}

bool CallerKeys::Take(CallerKey& key) {
  if (keys_.empty()) return false;
  key = std::move(keys_.front());
  keys_.front().byte = 0;  // not left in the queue's memory (a password's)
  keys_.pop_front();
  return true;
}

std::optional<int64_t> CallerKeys::Due() const {
  if (state_ == State::kIdle) return std::nullopt;
  return escape_at_ + kEscapeDelayMs;
}

void CallerKeys::Reset() {
  state_ = State::kIdle;
  after_cr_ = false;
  sequence_.clear();
}

}  // namespace kavro
