// The caller's line: the small port interface every line kind (serial
// device, standard I/O, inherited descriptor) sits behind, so that
// everything above it runs against any line, or a fake one in tests.
#pragma once

#include <cstdint>
#include <string_view>

namespace kavro {

class Line {
 public:
  virtual ~Line() = default;

  // Sends the bytes with as few system calls as the line allows (one write
  // for a whole text when it fits). Returns false once the line is gone.
  virtual bool Send(std::string_view bytes) = 0;
  // Takes one received byte without waiting; false when none is held.
  // XON and XOFF never come out of here; Backspace (127) comes out as 8.
  virtual bool Receive(uint8_t& byte) = 0;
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
  // Stops the line, keeping DTR raised so that the BBS keeps the call, and
  // restores any terminal settings the line changed.
  virtual void Close() = 0;
};

}  // namespace kavro
