// tmux as the sysop's terminal: each operation is one tmux client command
// on the session's private socket, run with a clean environment and a
// deadline, so that a stuck tmux fails the test instead of hanging it.
#include "tmux_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>

namespace kavro_e2e {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr char kTmux[] = "/usr/bin/tmux";
constexpr char kSession[] = "kavro";
constexpr auto kCommandLimit = 5s;
constexpr auto kPollInterval = 30ms;

// Gone, or a zombie nobody has reaped yet.
bool ProcessGone(int pid) {
  if (kill(pid, 0) != 0) return errno == ESRCH;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t paren = line.rfind(')');
  return paren == std::string::npos || line.substr(paren + 2, 1) == "Z";
}

}  // namespace

bool TmuxSession::Available() { return access(kTmux, X_OK) == 0; }

std::string Row(const ScreenRows& rows, size_t index) {
  return index < rows.size() ? rows[index] : std::string();
}

std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  return quoted + "'";
}

TmuxSession::TmuxSession(const std::string& dir, const std::string& command, int cols, int rows)
    : socket_(dir + "/tmux.sock"),
      config_(dir + "/tmux.conf"),
      dir_(dir),
      pid_file_(dir + "/pane.pid"),
      status_file_(dir + "/pane.status") {
  // No status line, so the pane is the whole 80 x 25; a terminal type every
  // terminfo knows; the pane's last screen kept for failure reports; and a
  // little history, for what scrolled off the top after the program ended.
  std::ofstream(config_) << "set -g status off\n"
                            "set -g default-terminal screen\n"
                            "set -g default-shell /bin/sh\n"
                            "set -g remain-on-exit on\n"
                            "set -g history-limit 100\n";
  // The status file is written whole under another name and renamed, so a
  // reader never finds it half written.
  const std::string wrapped = "(" + command + ") & echo $! >" + ShellQuote(pid_file_) +
                              "; wait $!; echo $? >" + ShellQuote(status_file_ + ".new") + "; mv " +
                              ShellQuote(status_file_ + ".new") + " " + ShellQuote(status_file_);
  if (!Tmux({"new-session", "-d", "-s", kSession, "-c", dir, "-x", std::to_string(cols), "-y",
             std::to_string(rows), wrapped}))
    return;
  const auto deadline = Clock::now() + kCommandLimit;
  while (Clock::now() < deadline) {
    std::ifstream in(pid_file_);
    std::string line;
    if (std::getline(in, line) && !line.empty()) {
      try {
        pid_ = std::stoi(line);
      } catch (const std::exception&) {
        pid_ = -1;
      }
      break;
    }
    std::this_thread::sleep_for(5ms);
  }
}

TmuxSession::~TmuxSession() {
  Tmux({"kill-server"});
  if (pid_ <= 0) return;
  // The command gets its terminal's hang-up and ends on its own; what
  // outlives a generous wait is stopped.
  const auto deadline = Clock::now() + 5s;
  while (!ProcessGone(pid_) && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
  if (!ProcessGone(pid_)) kill(pid_, SIGKILL);
}

std::optional<std::string> TmuxSession::Tmux(const std::vector<std::string>& args) {
  std::vector<std::string> argv_strings = {kTmux, "-S", socket_, "-f", config_};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_strings = {"PATH=/usr/bin:/bin", "HOME=" + dir_, "LANG=C.UTF-8",
                                          "TERM=xterm", "SHELL=/bin/sh"};
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid < 0) {
    close(out[0]);
    close(out[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    dup2(out[1], 1);
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, 0);
    dup2(null_fd, 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(out[1]);
  // Read until the client has exited: the server that new-session leaves
  // behind may hold the pipe open far longer.
  std::string text;
  const auto deadline = Clock::now() + kCommandLimit;
  int status = 0;
  bool exited = false, timed_out = false, eof = false;
  char buf[4096];
  while (!exited) {
    if (waitpid(pid, &status, WNOHANG) == pid) exited = true;
    if (!exited && Clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      timed_out = true;
      break;
    }
    if (eof) {
      std::this_thread::sleep_for(2ms);
      continue;
    }
    pollfd p{out[0], POLLIN, 0};
    while (poll(&p, 1, exited ? 0 : 10) > 0) {
      const ssize_t n = read(out[0], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        eof = true;
        break;
      }
      text.append(buf, static_cast<size_t>(n));
    }
  }
  close(out[0]);
  if (timed_out || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", kSession};
  args.insert(args.end(), keys.begin(), keys.end());
  Tmux(args);
}

void TmuxSession::SendLiteral(const std::string& text) {
  Tmux({"send-keys", "-t", kSession, "-l", text});
}

ScreenRows TmuxSession::Capture() {
  ScreenRows rows;
  std::istringstream text(Tmux({"capture-pane", "-p", "-t", kSession}).value_or(""));
  for (std::string row; std::getline(text, row);) rows.push_back(row);
  return rows;
}

ScreenRows TmuxSession::CaptureWithHistory() {
  ScreenRows rows;
  std::istringstream text(
      Tmux({"capture-pane", "-p", "-J", "-S", "-", "-t", kSession}).value_or(""));
  for (std::string row; std::getline(text, row);) rows.push_back(row);
  return rows;
}

std::string TmuxSession::CaptureText() {
  std::string text;
  for (const std::string& row : Capture()) text += row + "\n";
  return text;
}

bool TmuxSession::WaitForScreen(const std::function<bool(const ScreenRows&)>& ready,
                                std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (ready(Capture())) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

std::optional<int> TmuxSession::ExitStatus() {
  std::ifstream in(status_file_);
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  try {
    return std::stoi(line);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<int> TmuxSession::WaitForExit(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (auto status = ExitStatus()) return status;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kPollInterval);
  }
}

}  // namespace kavro_e2e
