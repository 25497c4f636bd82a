// The receive ring between whatever plays the UART's interrupt handler (a
// reader thread) and the door's main thread: 4096 slots, one always free,
// XON/XOFF receive flow control with fixed marks, and characters dropped
// while it is full until the door reads again. One producer and one
// consumer may use it at the same time.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace kavro {

constexpr uint8_t kXon = 17;
constexpr uint8_t kXoff = 19;

class RingBuffer {
 public:
  static constexpr int kSlots = 4096;
  static constexpr int kLastIndex = kSlots - 1;
  // Derived from the last index: three quarters, nine tenths, a quarter.
  static constexpr int kXoffMark = (kLastIndex / 4) * 3;         // 3069
  static constexpr int kSecondXoffMark = (kLastIndex / 10) * 9;  // 3681
  static constexpr int kXonMark = kLastIndex / 4;                // 1023

  // Sends one flow-control byte to the caller. Called with XOFF from the
  // producer and with XON from the consumer, never both at once.
  using FlowSink = std::function<void(uint8_t)>;

  // Without flow control (a socket, where TCP paces the caller and XON and
  // XOFF are data like any other byte) nothing is taken out of the input
  // and nothing is sent.
  explicit RingBuffer(FlowSink sink, bool flow_control = true);
  RingBuffer(const RingBuffer&) = delete;
  RingBuffer& operator=(const RingBuffer&) = delete;

  // Producer: one received character. XON and XOFF are taken out of the
  // input; a character that finds the ring full, or arrives while it has
  // overrun, is dropped. True when the character was stored.
  bool Put(uint8_t byte);
  // Producer: Clear To Send and Data Set Ready as the modem now shows them.
  // An XOFF held back while either was down goes out once both are up.
  void ModemStatus(bool clear_to_send, bool data_set_ready);

  // Consumer: the oldest character, false when none is held. Clears the
  // overrun, and sends XON once the ring has drained after an XOFF.
  bool Take(uint8_t& byte);
  // Consumer: whether a character is held. Like Take, it answers an XOFF
  // once the ring has drained: an XOFF that went out just as the consumer
  // emptied the ring must not leave the caller stopped.
  bool HasInput();
  int Count() const { return count_.load(std::memory_order_acquire); }
  bool Overrun() const { return overrun_.load(std::memory_order_acquire); }
  bool XoffSent() const { return xoff_sent_.load(std::memory_order_acquire); }
  bool XoffPending() const { return xoff_pending_.load(std::memory_order_acquire); }
  // Forgets an XOFF that was told to the caller (the port is closing).
  void ClearFlowControl();

 private:
  // With flow_mutex_ held.
  void TrySendXoffLocked();
  // Consumer: XON once the count is down to the mark after an XOFF.
  void AnswerXoff();

  std::array<uint8_t, kSlots> slots_{};
  std::atomic<uint16_t> write_index_{0};  // moved by the producer alone
  std::atomic<uint16_t> read_index_{0};   // moved by the consumer alone
  std::atomic<int16_t> count_{0};
  std::atomic<bool> overrun_{false};
  std::atomic<bool> clear_to_send_{true};
  std::atomic<bool> data_set_ready_{true};
  // Flow-control state changes and the bytes they send are serialised, so
  // that an XON can never overtake the XOFF it answers.
  std::mutex flow_mutex_;
  std::atomic<bool> xoff_pending_{false};
  std::atomic<bool> xoff_sent_{false};
  FlowSink sink_;
  bool flow_control_ = true;
};

}  // namespace kavro
