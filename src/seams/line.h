// The caller's line: the small port interface every line kind (serial
// device, standard I/O, inherited descriptor) sits behind, so that
// everything above it runs against any line, or a fake one in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace kavro {

class Line {
 public:
  // Asked while the door's output finds no room on the line (the caller
  // reads nothing), at least once a second: `stalled_ms` is how long no
  // byte has left. False ends the wait, and the caller counts as gone.
  using OutputWait = std::function<bool(int64_t stalled_ms)>;

  virtual ~Line() = default;

  // Sends the bytes with as few system calls as the line allows (one write
  // for a whole text when it fits). Returns false once the line is gone.
  virtual bool Send(std::string_view bytes) = 0;
  // Takes one received byte without waiting; false when none is held. On
  // a serial line XON and XOFF never come out of here; the caller's line
  // (term/line/caller_line.h) gives Backspace (127) as 8.
  virtual bool Receive(uint8_t& byte) = 0;
  // Takes up to `max` received bytes without waiting, in the order they
  // came; how many. A line that reads its descriptor on demand reads no
  // more than asked, so what the door cannot hold stays with the kernel.
  virtual size_t ReceiveSome(uint8_t* bytes, size_t max) {
    size_t taken = 0;
    while (taken < max && Receive(bytes[taken])) ++taken;
    return taken;
  }
  // True while a received byte waits in the buffer.
  virtual bool HasInput() = 0;
  // Carrier detect: false once the caller has hung up.
  virtual bool Carrier() = 0;
  // The transmitter can take a byte / the modem asserts Clear To Send.
  virtual bool TransmitReady() { return true; }
  virtual bool ClearToSend() { return true; }
  // A descriptor that poll() reports readable when input may have arrived
  // or the carrier may have changed; -1 when the line cannot be polled.
  virtual int WaitFd() const = 0;
  // Writes out what the line has gathered, before the door sleeps or hands
  // the terminal to another program. False once the line is gone.
  virtual bool Flush() { return Carrier(); }
  // How a write that finds no room waits on (see OutputWait); without one
  // it waits for the inactivity limit of every prompt.
  virtual void SetOutputWait(OutputWait wait) { (void)wait; }
  // Stops the line, keeping DTR raised so that the BBS keeps the call, and
  // restores any terminal settings the line changed.
  virtual void Close() = 0;
};

}  // namespace kavro
