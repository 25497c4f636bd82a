// The caller's end of a test-held line: a poll loop that collects what the
// door sends, and the pseudo-terminal that stands in for a caller's
// descriptor.
#include "caller_end.h"

#include "door_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kavro_e2e {

using Clock = std::chrono::steady_clock;

CallerEnd::CallerEnd(int fd) : fd_(fd) {}

std::unique_ptr<CallerEnd> CallerEnd::OnNewPty() {
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
    throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
  // Neither side may leak into tmux or the door: the door opens the device
  // by name, as a BBS hands it a line.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  auto end = std::make_unique<CallerEnd>(master);
  end->device_fd_ = slave;
  end->device_ = ptsname(master);
  return end;
}

CallerEnd::~CallerEnd() {
  for (int fd : {fd_, device_fd_})
    if (fd >= 0) close(fd);
}

void CallerEnd::Type(std::string_view bytes) {
  PaceEnter(bytes, last_typed_);
  while (!bytes.empty() && fd_ >= 0) {
    ssize_t n = write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void CallerEnd::HangUp() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  ended_ = true;
}

void CallerEnd::Pump(int timeout_ms) {
  if (ended_) {
    usleep(timeout_ms * 1000);
    return;
  }
  pollfd p{fd_, POLLIN, 0};
  if (poll(&p, 1, timeout_ms) <= 0) return;
  char buf[4096];
  ssize_t n = read(fd_, buf, sizeof buf);
  if (n > 0) {
    received_.append(buf, static_cast<size_t>(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    ended_ = true;  // end of file, or EIO once the far side has hung up
  }
}

bool CallerEnd::WaitUntil(const std::function<bool(const std::string&)>& ready,
                          std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!ready(received_)) {
    if (ended_ || Clock::now() >= deadline) return false;
    Pump(50);
  }
  return true;
}

bool CallerEnd::WaitFor(std::string_view text, std::chrono::milliseconds timeout, size_t from) {
  return WaitUntil(
      [&](const std::string& got) { return got.find(text, from) != std::string::npos; }, timeout);
}

bool CallerEnd::Expect(std::string_view text, std::chrono::milliseconds timeout) {
  if (!WaitFor(text, timeout, cursor_)) return false;
  cursor_ = received_.find(text, cursor_) + text.size();
  return true;
}

std::string WithoutAnsi(std::string_view bytes) {
  std::string plain;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i += 2;
      while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E)) ++i;
      continue;
    }
    plain += bytes[i];
  }
  return plain;
}

}  // namespace kavro_e2e
