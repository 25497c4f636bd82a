// The door's TCP listener for real clients.
#include "door_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#ifndef KAVRO_BINARY
#error "KAVRO_BINARY must name the door binary"
#endif

namespace kavro_e2e {

using Clock = std::chrono::steady_clock;

// The child waits for one client, then turns into the door with that connection as descriptor 3;
// the parent gets the port and returns without waiting.
DoorListener::DoorListener(const std::string& cwd, const std::vector<std::string>& args,
                           const std::string& stderr_path) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port in `address` is still 0, so bind picks a free one and getsockname reads it back.
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error(std::string("listen: ") + std::strerror(errno));
  }
  port_ = ntohs(address.sin_port);

  std::vector<std::string> arg_strings = {KAVRO_BINARY};
  arg_strings.insert(arg_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : arg_strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::string path = "PATH=/usr/bin:/bin", term = "TERM=xterm";
  char* envp[] = {path.data(), term.data(), nullptr};

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid_ == 0) {
    setsid();
    const int caller = accept(listener, nullptr, nullptr);
    // 125, 126 and 127 tell a failed accept, chdir or execve apart in what Wait returns.
    if (caller < 0) _exit(125);
    const int null_fd = open("/dev/null", O_RDWR);
    const int err = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(null_fd, 0);
    dup2(null_fd, 1);
    dup2(err >= 0 ? err : null_fd, 2);
    dup2(caller, 3);
    // The copy made by dup2 stays open across execve. If accept already returned 3, closing it
    // would cut the caller off, so just a different number is closed.
    if (caller != 3) close(caller);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp);
    _exit(127);
  }
  // The child has its own copy, so the port goes on listening.
  close(listener);
}

DoorListener::~DoorListener() {
  // Once Wait has reaped the child its pid may belong to another process, so done_ stops the kill.
  if (!done_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

int DoorListener::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      done_ = true;
      // Death by signal 9 comes back as 128 + 9 = 137, while -1 below is left for a timeout.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (Clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      done_ = true;
      return -1;
    }
    usleep(20'000);
  }
}

}  // namespace kavro_e2e
