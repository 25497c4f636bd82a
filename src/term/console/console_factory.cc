// The real binary's console: headless from the start, so that start-up
// failures reach the sysop and not the screen, and drawn on a terminal only
// where the sysop is. For a caller on the line that is the terminal
// KAVRO.CFG names (CONSL), never one that reaches the caller; for a visit
// at the local console it is the controlling terminal, where the caller
// sits, and there the keys that change the caller's figures or reach the
// system are the sysop's only when CONSL names that terminal too.
#include "term/console/console_factory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "term/console/caller_reach.h"
#include "term/console/curses_console.h"
#include "term/console/curses_library.h"
#include "term/console/headless_console.h"
#include "term/console/terminal_hold.h"
#include "util/program_end.h"
#include "util/unique_fd.h"

namespace kavro {
namespace {

constexpr char kControllingTerminal[] = "/dev/tty";

// A terminal opened without becoming the door's controlling terminal and
// without waiting for a modem's carrier; its writes block again once open.
int OpenTerminal(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

ConsoleUse Headless(const std::string& why) { return {false, false, "SC: No sysop console: " + why}; }

// Headless until attached; then every call goes to the terminal.
class SysopTerminalConsole : public HeadlessConsole {
 public:
  ~SysopTerminalConsole() override { failures_->router = nullptr; }

  bool KeyReady() override { return terminal_ != nullptr && terminal_->KeyReady(); }
  int ReadKey() override { return terminal_ != nullptr ? terminal_->ReadKey() : 0; }
  int WaitFd() const override { return terminal_ != nullptr ? terminal_->WaitFd() : -1; }
  void Present() override {
    if (terminal_ != nullptr) terminal_->Present();
  }
  void LocalOnlyLine(std::string_view line, LocalKind kind) override {
    // On the terminal the line is already on the screen model; the answer
    // to the command line is never drawn there.
    if (terminal_ == nullptr || kind == LocalKind::kAnswer) {
      HeadlessConsole::LocalOnlyLine(line, kind);
    } else if (kind == LocalKind::kFailure) {
      // The screen it is drawn on goes when the program ends: the line
      // waits for standard error until the terminal is given back.
      router_.FailureToLog(line);
      failures_->lines.emplace_back(line);
    }
  }
  void Suspend() override {
    if (terminal_ != nullptr) terminal_->Suspend();
  }
  void Resume() override {
    if (terminal_ != nullptr) terminal_->Resume();
  }
  bool Interactive() const override { return terminal_ != nullptr; }
  // Until the terminal is decided it may still come and draw the model.
  bool ScreenWatched() const override { return terminal_ != nullptr || !attached_; }
  int TerminalFd() const override { return terminal_ != nullptr ? terminal_->TerminalFd() : -1; }
  bool SysopKeys() const override { return terminal_ != nullptr && sysop_keys_; }

  ConsoleUse AttachTerminal(const ConsoleRequest& request) override {
    KnowCaller(request.caller);
    if (attached_) return use_;  // once per visit
    attached_ = true;
    if (!failures_registered_) {
      // Registered before the terminal's own restorer, so it runs after it.
      failures_registered_ = true;
      AtProgramEnd([failures = failures_] {
        if (failures->router == nullptr) return;
        for (const std::string& line : failures->lines) failures->router->FailureToStandardError(line);
        failures->lines.clear();
      });
    }
    use_ = request.local ? AttachLocal(request) : AttachNamed(request);
    sysop_keys_ = use_.drawn && use_.sysop_keys;
    return use_;
  }

 private:
  // The terminal CONSL names, for a caller on the line.
  ConsoleUse AttachNamed(const ConsoleRequest& request) {
    const std::string& path = request.named;
    if (path.empty()) return Headless("CONSL is not set in KAVRO.CFG.");
    UniqueFd fd(OpenTerminal(path));
    if (!fd.ok()) return Headless(path + " cannot be opened (" + std::strerror(errno) + ").");
    if (!isatty(fd.get())) return Headless(path + " is not a terminal.");
    if (ReachesCaller(fd.get(), request.caller)) return Headless(path + " is the caller's line.");
    if (std::optional<ConsoleUse> refused = Take(std::move(fd), path)) return *refused;
    return {true, true, "SC: Sysop console on " + path + "."};
  }

  // The controlling terminal, where a local caller sits.
  ConsoleUse AttachLocal(const ConsoleRequest& request) {
    UniqueFd fd(OpenTerminal(kControllingTerminal));
    if (!fd.ok()) return Headless("the door has no controlling terminal.");
    const bool named = NamesTerminal(request.named, fd.get());
    if (std::optional<ConsoleUse> refused = Take(std::move(fd), "the controlling terminal"))
      return *refused;
    if (named) return {true, true, "SC: Local console on " + request.named + ", every key on."};
    return {true, false,
            "SC: Local console on the controlling terminal; F6, F7, Alt-S and Alt-J are off, as "
            "CONSL does not name it."};
  }

  // True when path is the controlling terminal behind fd: /dev/tty itself,
  // or its device's node. Told without opening path, which for a serial
  // device would raise its lines.
  static bool NamesTerminal(const std::string& path, int fd) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    if (path == kControllingTerminal) return true;
    return st.st_rdev == TerminalDevice(fd);
  }

  // Holds the terminal and draws on it; why not, when another node holds
  // it or it cannot be drawn on.
  std::optional<ConsoleUse> Take(UniqueFd fd, const std::string& what) {
    UniqueFd hold = HoldTerminal(fd.get());
    if (!hold.ok()) {
      if (errno == EAGAIN || errno == EACCES) return Headless(what + " is held by another node.");
      return Headless(what + " cannot be held (" + std::strerror(errno) + ").");
    }
    // ncursesw is loaded only now that a terminal is there to draw on;
    // without it the visit goes on headless and the sysop learns why.
    std::string why;
    if (LoadCurses(&why) == nullptr) return Headless(what + " cannot be drawn on (" + why + ").");
    // Drawn from this console's own screen model, so that everything
    // written before now shows at the first Present.
    terminal_ = CursesConsole::Open(fd.Release(), &screen_);
    if (terminal_ == nullptr) {
      const char* term = std::getenv("TERM");
      return Headless(what + " cannot be drawn on (TERM=" + (term != nullptr ? term : "") + ").");
    }
    hold_ = std::move(hold);
    return std::nullopt;
  }

  // Failure lines drawn on the terminal, for standard error at the end.
  struct Failures {
    LocalLineRouter* router = nullptr;
    std::vector<std::string> lines;
  };
  std::shared_ptr<Failures> failures_ = std::make_shared<Failures>(Failures{&router_, {}});
  bool failures_registered_ = false;
  std::unique_ptr<CursesConsole> terminal_;
  UniqueFd hold_;
  ConsoleUse use_;
  bool attached_ = false;  // the terminal was decided, with or without one
  bool sysop_keys_ = false;
};

}  // namespace

std::unique_ptr<LocalConsole> MakeSysopConsole() {
  return std::make_unique<SysopTerminalConsole>();
}

}  // namespace kavro
