// The caller's keys. A sequence is read to its final byte as ECMA-48 lays
// it out (parameter bytes 30h-3Fh, intermediate bytes 20h-2Fh, a final
// byte 40h-7Eh); any other byte ends it early, and the byte then counts on
// its own, so a broken sequence costs at most that sequence.
#include "term/line/caller_keys.h"

namespace kavro {
namespace {

constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
constexpr uint8_t kEsc = 27;

bool FinalByte(uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
bool InnerByte(uint8_t byte) { return byte >= 0x20 && byte <= 0x3F; }

}  // namespace

// Default-initialised: the pages of a ring no caller fills stay untouched.
CallerKeys::CallerKeys() : slots_(new Slot[kSlots]), sequences_(new uint8_t[kSlots]) {}

// Never full while the feeder keeps to Room(); a key that would overfill
// it anyway is dropped rather than let the queue grow.
void CallerKeys::Push(uint8_t byte, int64_t now_ms) {
  if (count_ == kSlots) return;
  slots_[(first_ + count_) % kSlots] = Slot{now_ms, byte, 0};
  ++count_;
}

void CallerKeys::PushSequence(int64_t now_ms) {
  if (count_ < kSlots && sequence_count_ + sequence_.size() <= kSlots) {
    for (char c : sequence_) {
      sequences_[(sequence_first_ + sequence_count_) % kSlots] = static_cast<uint8_t>(c);
      ++sequence_count_;
    }
    slots_[(first_ + count_) % kSlots] =
        Slot{now_ms, kEsc, static_cast<uint8_t>(sequence_.size())};
    ++count_;
  }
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
      Push(kEsc, now_ms);
      break;
    case State::kCsi:
    case State::kSs3:
      if (FinalByte(byte)) {
        if (sequence_.size() < kMaxSequence) sequence_ += static_cast<char>(byte);
        PushSequence(now_ms);
        return;
      }
      if (InnerByte(byte)) {
        if (sequence_.size() < kMaxSequence) sequence_ += static_cast<char>(byte);
        return;
      }
      PushSequence(now_ms);
      break;
    case State::kIdle:
      break;
  }
  if (byte == kEsc) {
    sequence_.assign(1, static_cast<char>(kEsc));
    state_ = State::kEscape;
    escape_at_ = now_ms;
  } else if (byte == kCr) {
    Push(kCr, now_ms);
    after_cr_ = true;
  } else if (byte == kLf) {
    Push(kCr, now_ms);
  } else {
    Push(byte, now_ms);
  }
}

void CallerKeys::Tick(int64_t now_ms) {
  if (state_ == State::kIdle || now_ms - escape_at_ < kEscapeDelayMs) return;
  if (state_ == State::kEscape) {
    sequence_.clear();
    state_ = State::kIdle;
    Push(kEsc, now_ms);
  } else {
    PushSequence(now_ms);
  }
}

bool CallerKeys::Take(CallerKey& key) {
  if (count_ == 0) return false;
  Slot& slot = slots_[first_];
  key.byte = slot.byte;
  key.arrived_ms = slot.arrived_ms;
  key.is_sequence = slot.sequence_length > 0;
  key.sequence.clear();
  for (size_t i = 0; i < slot.sequence_length; ++i) {
    key.sequence += static_cast<char>(sequences_[sequence_first_]);
    sequence_first_ = (sequence_first_ + 1) % kSlots;
    --sequence_count_;
  }
  slot = Slot{0, 0, 0};  // not left in the queue's memory (a password's)
  first_ = (first_ + 1) % kSlots;
  --count_;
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
