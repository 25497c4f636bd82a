// A serial device as the caller's line (opened by serial_line.h): a reader
// thread plays the UART's interrupt handler, moving received bytes into
// the UART driver's receive ring, with its XON/XOFF flow control, and waking
// the door's poll() through an eventfd. Today's hosts' lines (a
// pseudo-terminal, a socket, pipes) are stream_line.h's.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "seams/line.h"
#include "term/line/ring_buffer.h"

namespace kavro {

// The modem's status lines as a serial device reports them.
struct ModemLines {
  bool carrier = true;
  bool clear_to_send = true;
  bool data_set_ready = true;
};

struct FdLineSetup {
  int in_fd = -1;
  int out_fd = -1;
  // The door opened the descriptor itself and closes it at Close; an
  // inherited one stays open, since it carries the BBS's call.
  bool owns_fd = false;
  // Reads the modem lines; nullopt where the device has none (a
  // pseudo-terminal). Without it the carrier is the connection itself.
  std::function<std::optional<ModemLines>()> modem;
  // Puts the device back as the door found it. Runs once, at Close or at
  // program end, whichever comes first.
  std::function<void()> restore;
};

class FdLine : public Line {
 public:
  // Null when the eventfds or the reader thread cannot be had.
  static std::unique_ptr<FdLine> Start(FdLineSetup setup);
  ~FdLine() override;
  FdLine(const FdLine&) = delete;
  FdLine& operator=(const FdLine&) = delete;

  bool Send(std::string_view bytes) override;
  bool Receive(uint8_t& byte) override;
  bool HasInput() override;
  bool Carrier() override;
  bool TransmitReady() override;
  bool ClearToSend() override;
  int WaitFd() const override { return wake_fd_; }
  void SetOutputWait(OutputWait wait) override { output_wait_ = std::move(wait); }
  void Close() override;

  // Characters dropped since the last read (the receive ring is full).
  bool Overrun() const { return ring_.Overrun(); }

 private:
  struct Restorer;

  explicit FdLine(FdLineSetup setup);
  void ReaderLoop();
  void RefreshModemStatus();
  void LoseCarrier();
  void Signal(int fd);
  void DrainWake();
  // Writes all of the bytes, waiting for room when the descriptor is
  // non-blocking; false when the line is gone. The door's own output waits
  // under the output wait's rules; a flow-control byte from the reader
  // thread waits only for a hang-up, a stop signal or Close.
  bool WriteAll(const uint8_t* data, size_t size, bool door_output);

  FdLineSetup setup_;
  std::shared_ptr<Restorer> restorer_;
  RingBuffer ring_;
  int wake_fd_ = -1;  // readable when input arrived or the carrier went
  int stop_fd_ = -1;  // tells the reader thread to end
  int lost_fd_ = -1;  // stays readable once the connection is gone
  std::atomic<bool> lost_{false};
  std::atomic<bool> closed_{false};
  // When Carrier() next asks the descriptors themselves; between two asks
  // the reader thread's own watch stands (it sees an end of input at once).
  std::chrono::steady_clock::time_point next_peer_look_{};
  OutputWait output_wait_;
  std::thread reader_;
};

}  // namespace kavro
