// The caller's end of a line that the test holds itself, for doors whose
// caller is not on their standard I/O: the far end of a null-modem cable,
// or the master side of a pseudo-terminal handed to the door as a
// descriptor. A scripted caller types into it and reads what the door sends.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kavro_e2e {

class CallerEnd {
 public:
  // Takes over `fd`, the caller's side of the line.
  explicit CallerEnd(int fd);
  // A new pseudo-terminal: the caller keeps the master, the door is given
  // the device at device(). The test keeps one descriptor of the device
  // open too, so the caller's reads never see the device hang up before
  // the door has opened it or after it has closed it.
  static std::unique_ptr<CallerEnd> OnNewPty();
  ~CallerEnd();
  CallerEnd(const CallerEnd&) = delete;
  CallerEnd& operator=(const CallerEnd&) = delete;

  const std::string& device() const { return device_; }
  // Paced as DoorProcess::Type paces a line end typed on its own.
  void Type(std::string_view bytes);
  // The caller hangs up: their end is closed.
  void HangUp();
  // Reads until `text` has arrived at or after offset `from` (true) or the
  // timeout passes (false).
  bool WaitFor(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(10),
               size_t from = 0);
  // Reads until `ready` holds for everything received so far.
  bool WaitUntil(const std::function<bool(const std::string&)>& ready,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits for `text` after the end of the previous Expect's match, and
  // moves past it.
  bool Expect(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  const std::string& received() const { return received_; }
  // Where the next Expect starts looking.
  size_t cursor() const { return cursor_; }

 private:
  void Pump(int timeout_ms);
  int fd_ = -1;
  int device_fd_ = -1;  // the door's side, held open by OnNewPty
  std::string device_;
  bool ended_ = false;  // nothing more can arrive
  std::string received_;
  size_t cursor_ = 0;
  std::chrono::steady_clock::time_point last_typed_{};
};

// What a caller's terminal would show of the bytes: ANSI colour and screen
// sequences taken out.
std::string WithoutAnsi(std::string_view bytes);

}  // namespace kavro_e2e
