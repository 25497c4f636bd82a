// Process plumbing for the end-to-end tests: fork, new session, the caller's
// link, exec of the real binary, and a poll loop that collects its output.
#include "door_process.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#ifndef KAVRO_BINARY
#error "KAVRO_BINARY must name the door binary"
#endif

namespace kavro_e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The message is built from errno, so call this directly on the result of the failing call, before
// anything else can change errno.
void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// The door binary for a run as another user. The build tree may sit where
// only its owner can enter (a clone in a 0700 directory), so that user gets
// a copy in a directory of its own that anyone may enter and only the test
// may write. Made at the first such run, removed when the test program that
// made it ends (not by a forked child).
class BinaryForOtherUsers {
 public:
  BinaryForOtherUsers() : owner_(getpid()) {
    char dir[] = "/tmp/kavro-e2e-bin-XXXXXX";
    Check(mkdtemp(dir) != nullptr, "mkdtemp");
    dir_ = dir;
    path_ = dir_ + "/kavro";
    std::filesystem::copy_file(KAVRO_BINARY, path_);
    Check(chmod(path_.c_str(), 0755) == 0 && chmod(dir_.c_str(), 0755) == 0, "chmod");
  }
  ~BinaryForOtherUsers() {
    std::error_code ec;
    if (getpid() == owner_) std::filesystem::remove_all(dir_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  pid_t owner_;
  std::string dir_;
  std::string path_;
};

}  // namespace

const std::string& DoorBinary(bool other_user) {
  static const std::string own = KAVRO_BINARY;
  if (!other_user) return own;
  static const BinaryForOtherUsers copy;
  return copy.path();
}

// The candidates are tried in order and the first this process can read wins. Tests that need a
// moved clock ask here first and skip themselves if none is found.
std::string FakeTimeLibrary() {
  for (const char* path : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                           "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                           "/usr/lib/faketime/libfaketime.so.1"}) {
    if (access(path, R_OK) == 0) return path;
  }
  return "";
}

std::string DoorUser(std::optional<unsigned> uid) {
  const uid_t id = uid ? static_cast<uid_t>(*uid) : geteuid();
  if (const struct passwd* entry = getpwuid(id); entry != nullptr && entry->pw_name[0] != '\0')
    return entry->pw_name;
  return "uid " + std::to_string(id);
}

DoorProcess::DoorProcess(const DoorOptions& options) {
  int err_pipe[2];
  Check(pipe2(err_pipe, O_CLOEXEC) == 0, "pipe");
  int door_in = -1, door_out = -1, door_fd3 = -1, pty_slave = -1;
  int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1};

  switch (options.link) {
    case CallerLink::kPty: {
      int master = -1;
      Check(openpty(&master, &pty_slave, nullptr, nullptr, nullptr) == 0, "openpty");
      fcntl(master, F_SETFD, FD_CLOEXEC);
      caller_fd_ = master;
      break;
    }
    case CallerLink::kPipes:
      Check(pipe2(in_pipe, O_CLOEXEC) == 0 && pipe2(out_pipe, O_CLOEXEC) == 0, "pipe");
      door_in = in_pipe[0];
      door_out = out_pipe[1];
      // One descriptor for the caller is enough for the tests: keep both ends.
      caller_fd_ = in_pipe[1];
      stderr_fd_ = -1;
      break;
    case CallerLink::kSocketStdio: {
      int sv[2];
      Check(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) == 0, "socketpair");
      caller_fd_ = sv[0];
      door_in = sv[1];
      door_out = fcntl(sv[1], F_DUPFD_CLOEXEC, 0);
      break;
    }
    case CallerLink::kNoCaller: {
      Check(pipe2(out_pipe, O_CLOEXEC) == 0, "pipe");
      door_in = open("/dev/null", O_RDONLY | O_CLOEXEC);
      Check(door_in >= 0, "/dev/null");
      door_out = out_pipe[1];
      break;
    }
    case CallerLink::kSocketFd3: {
      int sv[2];
      Check(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) == 0, "socketpair");
      caller_fd_ = sv[0];
      door_fd3 = sv[1];
      Check(pipe2(in_pipe, O_CLOEXEC) == 0 && pipe2(out_pipe, O_CLOEXEC) == 0, "pipe");
      door_in = in_pipe[0];
      door_out = out_pipe[1];
      break;
    }
  }

  std::vector<std::string> env_strings = {"PATH=/usr/bin:/bin", "TERM=xterm"};
  for (const auto& [key, value] : options.env) env_strings.push_back(key + "=" + value);
  // A sanitizer build of the door keeps the sanitizer settings of the run.
  std::string asan_options = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
  for (const char* name : {"UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = getenv(name)) env_strings.push_back(std::string(name) + "=" + value);
  if (options.faketime) {
    // libfaketime is preloaded ahead of the sanitizer runtime.
    asan_options += asan_options.empty() ? "" : ":";
    asan_options += "verify_asan_link_order=0";
    env_strings.push_back("LD_PRELOAD=" + FakeTimeLibrary());
    env_strings.push_back("FAKETIME=" + *options.faketime);
    env_strings.push_back("FAKETIME_DONT_RESET=1");
  }
  if (!asan_options.empty()) env_strings.push_back("ASAN_OPTIONS=" + asan_options);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_strings = {options.binary ? *options.binary
                                                          : DoorBinary(options.uid.has_value())};
  arg_strings.insert(arg_strings.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (auto& s : arg_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  pid_ = fork();
  Check(pid_ >= 0, "fork");
  if (pid_ == 0) {
    setsid();
    if (options.link == CallerLink::kPty) {
      ioctl(pty_slave, TIOCSCTTY, 0);
      dup2(pty_slave, 0);
      dup2(pty_slave, 1);
    } else {
      dup2(door_in, 0);
      dup2(door_out, 1);
      if (door_fd3 >= 0) dup2(door_fd3, 3);
    }
    dup2(options.stderr_on_line ? 1 : err_pipe[1], 2);
    if (options.uid) {
      // Permissions bind root not at all: a test of them runs the door as
      // another user.
      if (setgroups(0, nullptr) != 0 || setgid(*options.uid) != 0 || setuid(*options.uid) != 0)
        _exit(125);
    }
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(err_pipe[1]);
  stderr_fd_ = err_pipe[0];
  if (options.stderr_on_line) {
    close(stderr_fd_);
    stderr_fd_ = -1;
  }
  if (pty_slave >= 0) close(pty_slave);
  if (door_in >= 0) close(door_in);
  if (door_out >= 0) close(door_out);
  if (door_fd3 >= 0) close(door_fd3);
  if (options.link == CallerLink::kPipes || options.link == CallerLink::kNoCaller) {
    // The caller reads the door's output from the other pipe.
    output_fd_ = out_pipe[0];
  } else if (options.link == CallerLink::kSocketFd3) {
    close(in_pipe[1]);
    close(out_pipe[0]);
    output_fd_ = caller_fd_;
  } else {
    output_fd_ = caller_fd_;
  }
}

DoorProcess::~DoorProcess() {
  // A set exit_code_ means the child is already reaped, and its number may by now belong to
  // another process.
  if (!exit_code_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {caller_fd_, output_fd_, stderr_fd_})
    if (fd >= 0) close(fd);
}

void PaceEnter(std::string_view bytes, Clock::time_point& last) {
  if (!bytes.empty() && (bytes[0] == '\r' || bytes[0] == '\n')) {
    const auto since = Clock::now() - last;
    if (since < kEnterPause) std::this_thread::sleep_for(kEnterPause - since);
  }
  last = Clock::now();
}

void DoorProcess::Type(std::string_view bytes) {
  PaceEnter(bytes, last_typed_);
  // A door that has just ended (a step made to fail) leaves a pipe with no
  // reader: the write fails with EPIPE rather than killing the test.
  sigset_t pipe_signal, old;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &old);
  bool broken = false;
  while (!bytes.empty()) {
    ssize_t n = write(caller_fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    broken = n < 0 && errno == EPIPE;
    if (n <= 0) break;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (broken) {
    const timespec now{};
    (void)sigtimedwait(&pipe_signal, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void DoorProcess::HangUp() {
  // On a pty or socket both fields hold the same descriptor, so reading ends too. With pipes the
  // output stays open and the door's last words can still be read.
  if (output_fd_ == caller_fd_) output_fd_ = -1;
  close(caller_fd_);
  caller_fd_ = -1;
}

// One poll and at most one read per stream, so callers loop. With both streams closed it sleeps
// instead, which keeps those loops from spinning.
void DoorProcess::Pump(int timeout_ms) {
  pollfd fds[2];
  int count = 0;
  if (output_fd_ >= 0) fds[count++] = {output_fd_, POLLIN, 0};
  if (stderr_fd_ >= 0) fds[count++] = {stderr_fd_, POLLIN, 0};
  if (count == 0) {
    usleep(timeout_ms * 1000);
    return;
  }
  if (poll(fds, count, timeout_ms) <= 0) return;
  char buf[4096];
  for (int i = 0; i < count; ++i) {
    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    ssize_t n = read(fds[i].fd, buf, sizeof buf);
    std::string& into = fds[i].fd == stderr_fd_ ? stderr_ : received_;
    if (n > 0) {
      into.append(buf, static_cast<size_t>(n));
    } else if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
      // A pty master reports an error rather than end of file once the door's side is closed, so
      // both count as the end of the stream.
      if (fds[i].fd == stderr_fd_) {
        close(stderr_fd_);
        stderr_fd_ = -1;
      } else {
        // A descriptor shared with the caller's typing stays open here.
        if (output_fd_ != caller_fd_) close(output_fd_);
        output_fd_ = -1;
      }
    }
  }
}

bool DoorProcess::WaitFor(std::string_view text, std::chrono::milliseconds timeout, size_t from) {
  auto deadline = Clock::now() + timeout;
  // The search restarts at `from` each time, so text split across two reads is still found.
  while (received_.find(text, from) == std::string::npos) {
    if (Clock::now() >= deadline) return false;
    if (output_fd_ < 0 && stderr_fd_ < 0) return false;
    Pump(50);
  }
  return true;
}

bool DoorProcess::Expect(std::string_view text, std::chrono::milliseconds timeout) {
  if (!WaitFor(text, timeout, cursor_)) return false;
  // With "A > B >" received, Expect(">") matches at 2 and leaves the cursor at 3; the next one
  // matches at 6. A failed Expect leaves the cursor where it was.
  cursor_ = received_.find(text, cursor_) + text.size();
  return true;
}

int DoorProcess::Wait(std::chrono::milliseconds timeout, bool reading) {
  if (exit_code_) return *exit_code_;
  auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // Collect what is still in the pipes.
      for (int i = 0; i < 20 && (output_fd_ >= 0 || stderr_fd_ >= 0); ++i) Pump(10);
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return *exit_code_;
    }
    AnswerFailurePause();
    if (Clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      exit_code_ = -1;
      return -1;
    }
    if (reading) {
      Pump(20);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
}

long DoorProcess::PeakRssKb() const {
  if (exit_code_) return -1;
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// The failure's own pause: the caller has read the line and presses Enter.
void DoorProcess::AnswerFailurePause() {
  if (failure_answered_) return;
  const size_t told = received_.find(kFailureLine);
  if (told == std::string::npos) return;
  if (received_.find("< ENTER >", told) == std::string::npos) return;
  failure_answered_ = true;
  Type("\r");
}

std::string DoorProcess::stderr_text() {
  Pump(0);
  return stderr_;
}

}  // namespace kavro_e2e
