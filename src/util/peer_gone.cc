// A zero-timeout poll for hang-up conditions on the caller's descriptors.
#include "util/peer_gone.h"

#include <poll.h>

#include <cerrno>

namespace kavro {
namespace {

bool HungUp(int fd, short events) {
  if (fd < 0) return false;
  pollfd p{fd, static_cast<short>(events | POLLRDHUP), 0};
  int ready;
  do {
    ready = poll(&p, 1, 0);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return false;
  return (p.revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) != 0;
}

}  // namespace

bool PeerGone(int in_fd, int out_fd) {
  if (HungUp(in_fd, POLLIN)) return true;
  return out_fd != in_fd && HungUp(out_fd, POLLOUT);
}

}  // namespace kavro
