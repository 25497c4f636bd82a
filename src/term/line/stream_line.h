// The caller's line over what today's hosts hand a door: a pseudo-terminal,
// a socket or pipes, as standard I/O or as an inherited descriptor. There
// is no reader thread and no receive ring here: the door reads the
// descriptor when it looks for input, and never more than it asks for, so
// what it cannot hold yet stays in the kernel and TCP (or the terminal)
// slows the client down; nothing is dropped. Writes never block: output
// that finds no room waits in poll(), a hang-up or a stop signal ends the
// wait at once, and the rules handed in (SetOutputWait) say how long a
// caller who reads nothing is waited for. XON and XOFF are data here, both
// ways; the door's own flow control is a serial line's (term/line/fd_line.h).
//
// The descriptors are used through private copies opened non-blocking
// (through /proc/self/fd), so the host's open file, which other processes
// may share, keeps its flags; where no copy can be had (a socket) the
// calls themselves do not wait. Carrier is lost on end of input, EIO, a
// hang-up, a stop signal (SIGTERM, SIGHUP, SIGINT, SIGQUIT), a failed
// write, or an output wait given up.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "seams/line.h"

namespace kavro {

struct StreamLineSetup {
  int in_fd = -1;   // where the caller's bytes come from
  int out_fd = -1;  // where the door's go (the same descriptor for a socket or terminal)
  // Puts the terminal back as the door found it; runs once, at Close or at
  // program end, whichever comes first.
  std::function<void()> restore;
};

class StreamLine : public Line {
 public:
  // How long one poll() of a write that finds no room lasts before the
  // output wait is asked again.
  static constexpr int kOutputLookMs = 1000;
  // A write that finds no room, without rules of its own, waits this long
  // for the caller to read something: the inactivity limit of a prompt.
  static constexpr int64_t kDefaultStallMs = 120'000;

  // Null when the descriptors cannot be used.
  static std::unique_ptr<StreamLine> Start(StreamLineSetup setup);
  ~StreamLine() override;
  StreamLine(const StreamLine&) = delete;
  StreamLine& operator=(const StreamLine&) = delete;

  bool Send(std::string_view bytes) override;
  bool Receive(uint8_t& byte) override;
  size_t ReceiveSome(uint8_t* bytes, size_t max) override;
  // Whether bytes can be taken now (without taking them).
  bool HasInput() override;
  bool Carrier() override;
  bool TransmitReady() override;
  // Readable when input arrived, the caller hung up, the line was lost or a
  // stop signal came.
  int WaitFd() const override { return wait_fd_; }
  void SetOutputWait(OutputWait wait) override { output_wait_ = std::move(wait); }
  void Close() override;

 private:
  struct Channel {
    int fd = -1;           // the descriptor used
    int inherited = -1;    // the host's
    bool socket = false;   // send/recv without waiting; no private copy
    bool owned = false;    // a private copy, closed at Close
    int saved_flags = -1;  // the host's flags, put back when they had to change
  };
  struct Restorer;

  explicit StreamLine(StreamLineSetup setup);
  bool OpenChannels();
  void LoseCarrier();
  // Waits in poll() until the output has room; false when the line is
  // gone or the wait was given up.
  bool WaitForRoom(std::chrono::steady_clock::time_point last_progress);
  // One non-blocking read of the input descriptor: bytes, 0 when none
  // waited, -1 once the input has ended.
  long ReadInput(uint8_t* bytes, size_t max);
  // A descriptor that tells no hang-up (/dev/null, a file) is read ahead
  // at the carrier test, so that an input already at its end is found.
  void LookAhead();

  StreamLineSetup setup_;
  std::shared_ptr<Restorer> restorer_;
  Channel in_;
  Channel out_;
  int wait_fd_ = -1;  // an epoll set of the input, the stop signals and lost_fd_
  int lost_fd_ = -1;  // readable once the connection is gone
  bool lost_ = false;
  bool closed_ = false;
  bool read_to_look_ = false;
  uint8_t ahead_[512] = {};
  size_t ahead_size_ = 0;
  OutputWait output_wait_;
  std::chrono::steady_clock::time_point next_peer_look_{};
};

// The door's standard input (fd 0) and output (fd 1). A terminal there is
// switched to raw mode until Close or program end. Null when either
// descriptor is not open.
std::unique_ptr<Line> OpenStdioLine();
// One inherited descriptor used both ways. Null when it is not open.
std::unique_ptr<Line> OpenDescriptorLine(int fd);

}  // namespace kavro
