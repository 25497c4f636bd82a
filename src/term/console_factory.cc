// The real binary's console: headless from the start, so that start-up
// failures reach standard error, and drawn on the controlling terminal once
// the visit knows that terminal is not where its caller is. A caller on
// standard input and output of a pseudo-terminal must never see the
// sysop's screen, nor have keys taken from the line by it.
#include "term/console_factory.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include "term/curses_console.h"
#include "term/headless_console.h"

namespace kavro {
namespace {

// The terminal device behind a descriptor (0 when it is none). Asked of the
// terminal driver first, because a descriptor opened through /dev/tty
// reports the /dev/tty node itself to fstat.
dev_t TerminalDevice(int fd) {
  unsigned int dev = 0;
  if (isatty(fd) && ioctl(fd, TIOCGDEV, &dev) == 0) {
    return makedev((dev >> 8) & 0xFFF, (dev & 0xFF) | ((dev >> 12) & 0xFFF00));
  }
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISCHR(st.st_mode)) return st.st_rdev;
  return 0;
}

bool IsCallersTerminal(int tty_fd, const int* caller_fds, int count) {
  const dev_t tty = TerminalDevice(tty_fd);
  for (int i = 0; i < count; ++i) {
    const int fd = caller_fds[i];
    if (fd < 0) continue;
    if (tty != 0 && TerminalDevice(fd) == tty) return true;
    // A terminal whose session is ours is our controlling terminal, however
    // it was reached.
    if (isatty(fd) && tcgetsid(fd) == getsid(0)) return true;
  }
  return false;
}

// Headless until attached; then every call goes to the terminal.
class SysopTerminalConsole : public HeadlessConsole {
 public:
  bool KeyReady() override { return terminal_ != nullptr && terminal_->KeyReady(); }
  int ReadKey() override { return terminal_ != nullptr ? terminal_->ReadKey() : 0; }
  int WaitFd() const override { return terminal_ != nullptr ? terminal_->WaitFd() : -1; }
  void Present() override {
    if (terminal_ != nullptr) terminal_->Present();
  }
  void LocalOnlyLine(std::string_view line) override {
    // On the terminal the line is already on the screen model.
    if (terminal_ == nullptr) HeadlessConsole::LocalOnlyLine(line);
  }
  void Suspend() override {
    if (terminal_ != nullptr) terminal_->Suspend();
  }
  void Resume() override {
    if (terminal_ != nullptr) terminal_->Resume();
  }
  bool Interactive() const override { return terminal_ != nullptr; }

  bool AttachTerminal(const int* caller_fds, int count) override {
    if (terminal_ != nullptr) return true;
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;  // no controlling terminal
    if (IsCallersTerminal(fd, caller_fds, count)) {
      ::close(fd);
      return false;
    }
    // Drawn from this console's own screen model, so that everything
    // written before now shows at the first Present.
    terminal_ = CursesConsole::Open(fd, &screen_);
    return terminal_ != nullptr;
  }

 private:
  std::unique_ptr<CursesConsole> terminal_;
};

}  // namespace

std::unique_ptr<LocalConsole> MakeSysopConsole() {
  return std::make_unique<SysopTerminalConsole>();
}

}  // namespace kavro
