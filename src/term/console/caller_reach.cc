// Whether a descriptor reaches the caller. Files, pipes and sockets are the
// same when their inodes are; terminals are compared by the device the
// terminal driver reports, so that /dev/tty, /dev/pts/N and a pseudo-
// terminal's master side are seen as the one terminal they are.
#include "term/console/caller_reach.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

#include "util/unique_fd.h"

namespace kavro {
namespace {

// Unix98 pseudo-terminals: slave n is the device (136 + n / 256, n % 256).
constexpr unsigned kPtySlaveMajor = 136;

// The terminals a descriptor stands for: its own device and, for a pseudo-
// terminal's master side, the slave's.
std::array<dev_t, 2> TerminalsOf(int fd) {
  std::array<dev_t, 2> terminals = {TerminalDevice(fd), 0};
  unsigned int n = 0;
  if (ioctl(fd, TIOCGPTN, &n) == 0) terminals[1] = makedev(kPtySlaveMajor + n / 256, n % 256);
  return terminals;
}

bool Shares(const std::array<dev_t, 2>& a, const std::array<dev_t, 2>& b) {
  for (dev_t x : a) {
    for (dev_t y : b) {
      if (x != 0 && x == y) return true;
    }
  }
  return false;
}

bool SameTarget(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
  if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) return true;
  return Shares(TerminalsOf(a), TerminalsOf(b));
}

bool IsControllingTerminal(int fd) {
  if (isatty(fd) && tcgetsid(fd) == getsid(0)) return true;
  UniqueFd tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  if (!tty.ok()) return false;
  return Shares(TerminalsOf(fd), {TerminalDevice(tty.get()), 0});
}

}  // namespace

dev_t TerminalDevice(int fd) {
  // Asked of the terminal driver first, because a descriptor opened through
  // /dev/tty reports the /dev/tty node itself to fstat.
  unsigned int dev = 0;
  if (isatty(fd) && ioctl(fd, TIOCGDEV, &dev) == 0) {
    return makedev((dev >> 8) & 0xFFF, (dev & 0xFF) | ((dev >> 12) & 0xFFF00));
  }
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISCHR(st.st_mode)) return st.st_rdev;
  return 0;
}

bool ReachesCaller(int fd, const CallerReach& caller) {
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) return false;
  for (int caller_fd : caller.fds) {
    if (caller_fd >= 0 && SameTarget(fd, caller_fd)) return true;
  }
  if (!caller.device.empty()) {
    struct stat device {};
    if (stat(caller.device.c_str(), &device) == 0) {
      if (device.st_dev == st.st_dev && device.st_ino == st.st_ino) return true;
      if (S_ISCHR(device.st_mode) && Shares(TerminalsOf(fd), {device.st_rdev, 0})) return true;
    }
  }
  return caller.stdio && IsControllingTerminal(fd);
}

CallerReach CallerOnStandardIo() {
  CallerReach reach;
  reach.fds = {STDIN_FILENO, STDOUT_FILENO};
  reach.stdio = true;
  // Synchronet names its control directory in every door's environment;
  // until the drop file says how the caller is connected, its standard
  // I/O (which relays standard error to the caller) is the likelier.
  reach.stderr_relayed = std::getenv("SBBSCTRL") != nullptr;
  return reach;
}

}  // namespace kavro
