// Reading both ends of a test line without fixed sleeps.
#include "testing/line_peer.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>

namespace kavro {

// Polls before reading, so a test waits only while bytes are missing; when time runs out, both
// readers return what they have, and the caller must check the size.
bool Readable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, timeout_ms) == 1;
}

std::string ReadPeer(int fd, std::size_t size) {
  std::string got;
  char buffer[8192];
  // The patience starts afresh for each chunk, whereas ReceiveLine has one deadline for
  // everything.
  while (got.size() < size && Readable(fd, kPatienceMs)) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

std::string ReceiveLine(Line& line, std::size_t size) {
  std::string got;
  uint8_t byte;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (got.size() < size && std::chrono::steady_clock::now() < deadline) {
    while (got.size() < size && line.Receive(byte)) got.push_back(static_cast<char>(byte));
    // The short wait brings the loop back to check its deadline.
    if (got.size() < size) Readable(line.WaitFd(), 100);
  }
  return got;
}

}  // namespace kavro
