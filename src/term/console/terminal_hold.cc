// Finding the terminal's own device node and locking it. A lock on
// /dev/tty itself would be one lock for every process's own terminal, so a
// terminal opened through such an alias is found again by its device.
#include "term/console/terminal_hold.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "term/console/caller_reach.h"

namespace kavro {
namespace {

// Unix98 pseudo-terminal slaves: majors 136-143, /dev/pts/<n>.
constexpr unsigned kPtyMajorFirst = 136;
constexpr unsigned kPtyMajorLast = 143;

// The node under /dev that stands for the device, skipping the aliases
// that stand for whichever terminal the opener has; empty if none.
std::string DeviceNode(dev_t dev) {
  const unsigned maj = major(dev);
  if (maj >= kPtyMajorFirst && maj <= kPtyMajorLast)
    return "/dev/pts/" + std::to_string((maj - kPtyMajorFirst) * 256 + minor(dev));
  DIR* dir = opendir("/dev");
  if (dir == nullptr) return "";
  std::string found;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "tty" || name == "console") continue;
    struct stat st {};
    const std::string path = "/dev/" + name;
    if (lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == dev) {
      found = path;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace

UniqueFd HoldTerminal(int tty_fd) {
  const dev_t dev = TerminalDevice(tty_fd);
  struct stat st {};
  if (dev == 0 || fstat(tty_fd, &st) != 0) {
    errno = ENOTTY;
    return UniqueFd();
  }
  UniqueFd hold;
  if (S_ISCHR(st.st_mode) && st.st_rdev == dev) {
    // Opened by its own node: the lock goes on that description.
    hold.Reset(fcntl(tty_fd, F_DUPFD_CLOEXEC, 3));
  } else {
    const std::string node = DeviceNode(dev);
    if (!node.empty())
      hold.Reset(::open(node.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    // Without its node (no /dev entry, or not ours to open) the alias's
    // own description is what can be locked.
    if (!hold.ok()) hold.Reset(fcntl(tty_fd, F_DUPFD_CLOEXEC, 3));
  }
  if (!hold.ok()) return UniqueFd();
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (fcntl(hold.get(), F_OFD_SETLK, &whole) != 0) {
    const int why = errno;
    hold.Reset();
    errno = why;
  }
  return hold;
}

}  // namespace kavro
