// The serial device's line. The reader thread is the only code that
// reads the caller's descriptor; the door's main thread takes bytes from
// the ring, so a slow screen never loses typed-ahead keys before the
// ring's own flow control steps in. Carrier is lost on end of input, EIO,
// a hang-up (POLLHUP), a stop signal (SIGTERM, SIGHUP, SIGINT, SIGQUIT), a
// failed write, or an output wait given up (CTS held low, say).
#include "term/line/fd_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>
#include <utility>

#include "util/peer_gone.h"
#include "util/program_end.h"
#include "util/safe_open.h"
#include "util/stop_signals.h"
#include "util/wipe.h"

namespace kavro {
namespace {

constexpr std::chrono::milliseconds kPeerLookEvery{5};

// While an XOFF waits for CTS or DSR, how often the modem lines are read
// again (a serial device reports no change of them to poll()).
constexpr int kModemRecheckMs = 50;

// How long one poll() of the door's output that finds no room lasts before
// the output wait is asked again; without an output wait, how long no
// byte may leave (the inactivity limit of a prompt).
constexpr int kOutputLookMs = 1000;
constexpr int64_t kDefaultStallMs = 120'000;

}  // namespace

// Shared with the program-end list, which may outlive the line.
struct FdLine::Restorer {
  std::once_flag once;
  std::function<void()> restore;
  void Run() {
    std::call_once(once, [this] {
      if (restore) restore();
    });
  }
};

FdLine::FdLine(FdLineSetup setup)
    : setup_(std::move(setup)),
      restorer_(std::make_shared<Restorer>()),
      ring_([this](uint8_t byte) { WriteAll(&byte, 1, false); }) {
  restorer_->restore = std::move(setup_.restore);
}

std::unique_ptr<FdLine> FdLine::Start(FdLineSetup setup) {
  // Normally installed by main already; a line is never without it.
  WatchStopSignals();
  std::unique_ptr<FdLine> line(new FdLine(std::move(setup)));
  // From here on the device is back as found however the program ends.
  AtProgramEnd([restorer = line->restorer_] { restorer->Run(); });
  line->wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  line->stop_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  line->lost_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (line->wake_fd_ < 0 || line->stop_fd_ < 0 || line->lost_fd_ < 0) return nullptr;
  try {
    line->reader_ = std::thread([raw = line.get()] { raw->ReaderLoop(); });
  } catch (const std::system_error&) {
    return nullptr;
  }
  return line;
}

FdLine::~FdLine() {
  Close();
  for (int fd : {wake_fd_, stop_fd_, lost_fd_}) {
    if (fd >= 0) close(fd);
  }
}

void FdLine::Signal(int fd) {
  const uint64_t one = 1;
  (void)!write(fd, &one, sizeof one);
}

void FdLine::DrainWake() {
  uint64_t count;
  (void)!read(wake_fd_, &count, sizeof count);
}

void FdLine::LoseCarrier() {
  if (lost_.exchange(true)) return;
  Signal(lost_fd_);
  Signal(wake_fd_);
}

void FdLine::RefreshModemStatus() {
  if (!setup_.modem) return;
  if (std::optional<ModemLines> lines = setup_.modem()) {
    ring_.ModemStatus(lines->clear_to_send, lines->data_set_ready);
  }
}

void FdLine::ReaderLoop() {
  RefreshModemStatus();
  uint8_t buffer[512];
  for (;;) {
    pollfd fds[3] = {{setup_.in_fd, POLLIN, 0}, {stop_fd_, POLLIN, 0}, {StopSignalFd(), POLLIN, 0}};
    const int timeout = setup_.modem && ring_.XoffPending() ? kModemRecheckMs : -1;
    const int ready = poll(fds, 3, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      LoseCarrier();
      return;
    }
    if (fds[1].revents != 0) return;
    if (StopSignalled()) {
      LoseCarrier();
      return;
    }
    if (ready == 0) {
      RefreshModemStatus();
      continue;
    }
    if (fds[0].revents & POLLIN) {
      const ssize_t got = read(setup_.in_fd, buffer, sizeof buffer);
      if (got > 0) {
        for (ssize_t i = 0; i < got; ++i) ring_.Put(buffer[i]);
        Wipe(buffer, static_cast<size_t>(got));  // a password typed is kept nowhere
        RefreshModemStatus();
        Signal(wake_fd_);
        continue;
      }
      if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      LoseCarrier();  // end of input, EIO after a hang-up, or a dead descriptor
      return;
    }
    if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
      LoseCarrier();
      return;
    }
  }
}

bool FdLine::WriteAll(const uint8_t* data, size_t size, bool door_output) {
  size_t done = 0;
  auto last_progress = std::chrono::steady_clock::now();
  while (done < size) {
    if (lost_.load()) return false;
    const ssize_t wrote = write(setup_.out_fd, data + done, size - done);
    if (wrote > 0) {
      done += static_cast<size_t>(wrote);
      last_progress = std::chrono::steady_clock::now();
      continue;
    }
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd fds[3] = {{setup_.out_fd, POLLOUT, 0}, {lost_fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
      const int ready = poll(fds, 3, door_output ? kOutputLookMs : -1);
      if (ready < 0 && errno != EINTR) break;
      // A line being closed gives up a flow-control byte that has no room.
      if (fds[2].revents != 0) return false;
      if (ready == 0 && door_output) {
        const int64_t stalled = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - last_progress)
                                    .count();
        if (output_wait_ ? !output_wait_(stalled) : stalled >= kDefaultStallMs) break;
      }
      continue;
    }
    break;  // EPIPE, EIO or another failure: the caller is gone
  }
  if (done == size) return true;
  LoseCarrier();
  return false;
}

bool FdLine::Send(std::string_view bytes) {
  if (closed_.load() || lost_.load()) return false;
  return WriteAll(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), true);
}

bool FdLine::Receive(uint8_t& byte) {
  if (!ring_.Take(byte)) {
    DrainWake();
    // Input that arrived between the first look and the drain.
    if (!ring_.Take(byte)) return false;
  }
  return true;
}

bool FdLine::HasInput() {
  if (ring_.HasInput()) return true;
  DrainWake();
  return ring_.HasInput();
}

bool FdLine::Carrier() {
  if (lost_.load() || StopSignalled()) return false;
  if (closed_.load()) return true;
  // Asked of the descriptors now: the reader thread may not have read the
  // end of input yet. A display file asks once a line, so the ask is made
  // at most every few milliseconds; the first ask of a visit always is.
  const auto now = std::chrono::steady_clock::now();
  if (now >= next_peer_look_) {
    next_peer_look_ = now + kPeerLookEvery;
    if (PeerGone(setup_.in_fd, setup_.out_fd)) {
      LoseCarrier();
      return false;
    }
  }
  if (!setup_.modem) return true;
  std::optional<ModemLines> lines = setup_.modem();
  return !lines || lines->carrier;
}

bool FdLine::TransmitReady() {
  if (closed_.load() || lost_.load()) return false;
  pollfd fd{setup_.out_fd, POLLOUT, 0};
  return poll(&fd, 1, 0) == 1 && (fd.revents & POLLOUT) != 0;
}

bool FdLine::ClearToSend() {
  if (closed_.load() || !setup_.modem) return true;
  std::optional<ModemLines> lines = setup_.modem();
  return !lines || lines->clear_to_send;
}

void FdLine::Close() {
  if (closed_.exchange(true)) return;
  if (stop_fd_ >= 0) Signal(stop_fd_);
  if (reader_.joinable()) reader_.join();
  ring_.ClearFlowControl();
  restorer_->Run();
  if (setup_.owns_fd && setup_.in_fd >= 0) close(setup_.in_fd);
}

}  // namespace kavro
