// Lines over a pseudo-terminal, a socket or pipes, read on demand and
// written without blocking.
#include "term/line/stream_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "util/peer_gone.h"
#include "util/program_end.h"
#include "util/safe_open.h"
#include "util/stop_signals.h"
#include "util/wipe.h"

namespace kavro {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kPeerLookEvery{5};

// Raw mode as a BBS's native doors expect it: bytes in and out unchanged,
// no echo, no line editing, no signals from keys, and no XON/XOFF handling
// by the terminal: both are the caller's bytes.
void MakeRaw(termios& mode) {
  cfmakeraw(&mode);
  mode.c_iflag &= ~(IXON | IXOFF | IXANY);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
}

// A terminal on fd is switched to raw mode; the returned restorer puts the
// original mode back. Empty when fd is no terminal.
std::function<void()> RawTerminal(int fd) {
  termios original{};
  if (!isatty(fd) || tcgetattr(fd, &original) != 0) return {};
  termios raw = original;
  MakeRaw(raw);
  // TCSANOW: typed-ahead input must not be thrown away.
  tcsetattr(fd, TCSANOW, &raw);
  return [fd, original] { tcsetattr(fd, TCSANOW, &original); };
}

// Whether the descriptor reports the caller's hang-up to poll() (a socket,
// a pipe, a terminal); anything else only shows it by an end of input.
bool TellsHangUp(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  return S_ISSOCK(st.st_mode) || S_ISFIFO(st.st_mode) || isatty(fd);
}

}  // namespace

// Shared with the program-end list, which may outlive the line.
struct StreamLine::Restorer {
  std::once_flag once;
  std::function<void()> restore;
  void Run() {
    std::call_once(once, [this] {
      if (restore) restore();
    });
  }
};

StreamLine::StreamLine(StreamLineSetup setup)
    : setup_(std::move(setup)), restorer_(std::make_shared<Restorer>()) {}

std::unique_ptr<StreamLine> StreamLine::Start(StreamLineSetup setup) {
  // Normally installed by main already; a line is never without it.
  WatchStopSignals();
  std::unique_ptr<StreamLine> line(new StreamLine(std::move(setup)));
  if (!line->OpenChannels()) return nullptr;
  line->lost_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  line->wait_fd_ = epoll_create1(EPOLL_CLOEXEC);
  if (line->lost_fd_ < 0 || line->wait_fd_ < 0) return nullptr;
  // Level-triggered: readable for as long as there is something to take.
  // A descriptor poll() cannot watch (/dev/null, a file) is left out; its
  // end is found by reading.
  epoll_event in{};
  in.events = EPOLLIN | EPOLLRDHUP;
  in.data.fd = line->in_.fd;
  epoll_ctl(line->wait_fd_, EPOLL_CTL_ADD, line->in_.fd, &in);
  for (int fd : {line->lost_fd_, StopSignalFd()}) {
    if (fd < 0) continue;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    if (epoll_ctl(line->wait_fd_, EPOLL_CTL_ADD, fd, &event) != 0) return nullptr;
  }
  line->read_to_look_ = !TellsHangUp(line->in_.fd);
  return line;
}

// A private copy through /proc keeps the host's open file as it was;
// where there is none, the host's own descriptor is made non-blocking
// and its flags are put back at Close.
bool StreamLine::OpenChannels() {
  auto open_channel = [](int fd, Channel& channel) {
    channel.inherited = fd;
    channel.fd = fd;
    if (IsSocket(fd)) {
      channel.socket = true;
      return true;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const int copy =
        open(path.c_str(), (flags & O_ACCMODE) | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (copy >= 0) {
      channel.fd = copy;
      channel.owned = true;
      return true;
    }
    if ((flags & O_NONBLOCK) == 0) {
      if (fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
      channel.saved_flags = flags;
    }
    return true;
  };
  if (!open_channel(setup_.in_fd, in_)) return false;
  if (setup_.out_fd == setup_.in_fd) {
    // One descriptor both ways: one copy, closed and put back once.
    out_ = in_;
    out_.owned = false;
    out_.saved_flags = -1;
  } else if (!open_channel(setup_.out_fd, out_)) {
    return false;
  }
  restorer_->restore = [restore = std::move(setup_.restore), in = in_, out = out_] {
    // Last changed, first put back: the two may be one open file.
    if (out.saved_flags >= 0) fcntl(out.inherited, F_SETFL, out.saved_flags);
    if (in.saved_flags >= 0) fcntl(in.inherited, F_SETFL, in.saved_flags);
    if (restore) restore();
  };
  // From here on the terminal is back as found however the program ends.
  AtProgramEnd([restorer = restorer_] { restorer->Run(); });
  return true;
}

StreamLine::~StreamLine() {
  Close();
  for (int fd : {wait_fd_, lost_fd_}) {
    if (fd >= 0) close(fd);
  }
}

void StreamLine::LoseCarrier() {
  if (lost_) return;
  lost_ = true;
  const uint64_t one = 1;
  if (lost_fd_ >= 0) (void)!write(lost_fd_, &one, sizeof one);
}

long StreamLine::ReadInput(uint8_t* bytes, size_t max) {
  if (lost_ || closed_) return -1;
  for (;;) {
    const ssize_t got = in_.socket ? recv(in_.fd, bytes, max, MSG_DONTWAIT)
                                   : read(in_.fd, bytes, max);
    if (got > 0) return got;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    LoseCarrier();  // end of input, EIO after a hang-up, or a dead descriptor
    return -1;
  }
}

void StreamLine::LookAhead() {
  if (ahead_size_ > 0) return;
  const long got = ReadInput(ahead_, sizeof ahead_);
  if (got > 0) ahead_size_ = static_cast<size_t>(got);
}

size_t StreamLine::ReceiveSome(uint8_t* bytes, size_t max) {
  size_t taken = 0;
  if (ahead_size_ > 0) {
    taken = std::min(max, ahead_size_);
    std::memcpy(bytes, ahead_, taken);
    std::memmove(ahead_, ahead_ + taken, ahead_size_ - taken);
    ahead_size_ -= taken;
    Wipe(ahead_ + ahead_size_, taken);  // a password typed is kept nowhere
  }
  if (taken < max) {
    const long got = ReadInput(bytes + taken, max - taken);
    if (got > 0) taken += static_cast<size_t>(got);
  }
  return taken;
}

bool StreamLine::Receive(uint8_t& byte) { return ReceiveSome(&byte, 1) == 1; }

bool StreamLine::HasInput() {
  if (ahead_size_ > 0) return true;
  if (lost_ || closed_) return false;
  pollfd fd{in_.fd, POLLIN, 0};
  return poll(&fd, 1, 0) == 1 && (fd.revents & POLLIN) != 0;
}

bool StreamLine::Carrier() {
  if (lost_ || StopSignalled()) return false;
  if (closed_) return true;
  // Asked of the descriptors at most every few milliseconds (a display
  // file asks once a line); the first ask of a visit always is.
  const auto now = SteadyClock::now();
  if (now >= next_peer_look_) {
    next_peer_look_ = now + kPeerLookEvery;
    if (PeerGone(in_.fd, out_.fd)) {
      LoseCarrier();
      return false;
    }
    if (read_to_look_) LookAhead();
  }
  return !lost_;
}

bool StreamLine::TransmitReady() {
  if (closed_ || lost_) return false;
  pollfd fd{out_.fd, POLLOUT, 0};
  return poll(&fd, 1, 0) == 1 && (fd.revents & POLLOUT) != 0;
}

bool StreamLine::WaitForRoom(SteadyClock::time_point last_progress) {
  pollfd fds[3] = {{out_.fd, POLLOUT, 0},
                   {in_.fd, static_cast<short>(in_.socket ? POLLRDHUP : 0), 0},
                   {StopSignalFd(), POLLIN, 0}};
  const int ready = poll(fds, 3, kOutputLookMs);
  if (ready < 0 && errno != EINTR) {
    LoseCarrier();
    return false;
  }
  const short gone = POLLERR | POLLHUP | POLLNVAL;
  if (StopSignalled() || (fds[0].revents & gone) || (fds[1].revents & (gone | POLLRDHUP))) {
    LoseCarrier();
    return false;
  }
  if (ready <= 0) {
    const int64_t stalled = std::chrono::duration_cast<std::chrono::milliseconds>(
                                SteadyClock::now() - last_progress)
                                .count();
    const bool go_on = output_wait_ ? output_wait_(stalled) : stalled < kDefaultStallMs;
    if (!go_on) {
      LoseCarrier();
      return false;
    }
  }
  return !lost_;
}

bool StreamLine::Send(std::string_view bytes) {
  // A stop signal ends the visit as a hang-up does: nothing more leaves.
  if (StopSignalled()) LoseCarrier();
  if (closed_ || lost_) return false;
  const char* data = bytes.data();
  size_t left = bytes.size();
  auto last_progress = SteadyClock::now();
  while (left > 0) {
    const ssize_t wrote = out_.socket ? send(out_.fd, data, left, MSG_DONTWAIT | MSG_NOSIGNAL)
                                      : write(out_.fd, data, left);
    if (wrote > 0) {
      data += wrote;
      left -= static_cast<size_t>(wrote);
      last_progress = SteadyClock::now();
      continue;
    }
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitForRoom(last_progress)) return false;
      continue;
    }
    LoseCarrier();  // EPIPE, EIO or another failure: the caller is gone
    return false;
  }
  return true;
}

void StreamLine::Close() {
  if (closed_) return;
  closed_ = true;
  restorer_->Run();
  for (Channel* channel : {&in_, &out_}) {
    if (channel->owned && channel->fd >= 0) close(channel->fd);
    channel->owned = false;
    channel->fd = -1;
  }
  Wipe(ahead_, sizeof ahead_);
  ahead_size_ = 0;
}

std::unique_ptr<Line> OpenStdioLine() {
  if (!DescriptorIsOpen(0) || !DescriptorIsOpen(1)) return nullptr;
  StreamLineSetup setup;
  setup.in_fd = 0;
  setup.out_fd = 1;
  setup.restore = RawTerminal(0);
  return StreamLine::Start(std::move(setup));
}

std::unique_ptr<Line> OpenDescriptorLine(int fd) {
  if (!DescriptorIsOpen(fd)) return nullptr;
  StreamLineSetup setup;
  setup.in_fd = fd;
  setup.out_fd = fd;
  setup.restore = RawTerminal(fd);
  return StreamLine::Start(std::move(setup));
}

}  // namespace kavro
