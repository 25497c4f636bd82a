// The receive ring. The producer alone moves the write index and raises
// XOFF; the consumer alone moves the read index and answers with XON; the
// count is changed by both with atomic read-modify-writes. The overrun
// flag's plain clear by the consumer may lose a producer's set, which is
// harmless: the next character tests fullness again.
#include "term/line/ring_buffer.h"

#include <utility>

namespace kavro {
namespace {

uint16_t Next(uint16_t index) { return static_cast<uint16_t>((index + 1) % RingBuffer::kSlots); }

}  // namespace

RingBuffer::RingBuffer(FlowSink sink, bool flow_control)
    : sink_(std::move(sink)), flow_control_(flow_control) {}

bool RingBuffer::Put(uint8_t byte) {
  if (flow_control_ && (byte == kXon || byte == kXoff)) return false;
  if (overrun_.load(std::memory_order_acquire)) return false;
  const uint16_t write = write_index_.load(std::memory_order_relaxed);
  const uint16_t next = Next(write);
  if (next == read_index_.load(std::memory_order_acquire)) {
    overrun_.store(true, std::memory_order_release);
    return false;
  }
  slots_[write] = byte;
  write_index_.store(next, std::memory_order_release);
  const int count = count_.fetch_add(1, std::memory_order_acq_rel) + 1;
  if (!flow_control_) return true;
  if (count >= kXoffMark) {
    std::lock_guard<std::mutex> lock(flow_mutex_);
    if (!xoff_sent_.load(std::memory_order_relaxed) || count == kSecondXoffMark) {
      xoff_pending_.store(true, std::memory_order_release);
    }
    TrySendXoffLocked();
  } else if (xoff_pending_.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(flow_mutex_);
    TrySendXoffLocked();
  }
  return true;
}

void RingBuffer::ModemStatus(bool clear_to_send, bool data_set_ready) {
  clear_to_send_.store(clear_to_send, std::memory_order_release);
  data_set_ready_.store(data_set_ready, std::memory_order_release);
  if (!xoff_pending_.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> lock(flow_mutex_);
  TrySendXoffLocked();
}

void RingBuffer::TrySendXoffLocked() {
  if (!xoff_pending_.load(std::memory_order_relaxed)) return;
  if (!clear_to_send_.load(std::memory_order_acquire) ||
      !data_set_ready_.load(std::memory_order_acquire)) {
    return;  // held back until the modem status changes
  }
  // Marked sent before it goes out: the consumer's XON waits for the mutex,
  // so it can only follow this XOFF.
  xoff_pending_.store(false, std::memory_order_release);
  xoff_sent_.store(true, std::memory_order_release);
  sink_(kXoff);
}

bool RingBuffer::Take(uint8_t& byte) {
  bool taken = false;
  byte = 0;
  const uint16_t read = read_index_.load(std::memory_order_relaxed);
  if (read != write_index_.load(std::memory_order_acquire)) {
    byte = slots_[read];
    // What the caller typed is not kept once read (a password among it);
    // the slot is still the consumer's until the index moves on.
    slots_[read] = 0;
    read_index_.store(Next(read), std::memory_order_release);
    count_.fetch_sub(1, std::memory_order_acq_rel);
    taken = true;
  }
  AnswerXoff();
  overrun_.store(false, std::memory_order_release);
  return taken;
}

void RingBuffer::AnswerXoff() {
  if (!xoff_sent_.load(std::memory_order_acquire) || Count() > kXonMark) return;
  std::lock_guard<std::mutex> lock(flow_mutex_);
  if (xoff_sent_.load(std::memory_order_relaxed) && Count() <= kXonMark) {
    xoff_sent_.store(false, std::memory_order_release);
    sink_(kXon);
  }
}

bool RingBuffer::HasInput() {
  AnswerXoff();
  return read_index_.load(std::memory_order_relaxed) !=
         write_index_.load(std::memory_order_acquire);
}

void RingBuffer::ClearFlowControl() {
  std::lock_guard<std::mutex> lock(flow_mutex_);
  xoff_pending_.store(false, std::memory_order_release);
  xoff_sent_.store(false, std::memory_order_release);
}

}  // namespace kavro
