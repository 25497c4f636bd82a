// The system's side of the file-system check. A command runs with
// /dev/null on its standard input, a fixed PATH and the C locale, and is
// killed at its deadline: a cluster's command-line tool can hang while its
// daemon is away, and the check must end all the same.
#include "seams/file_system_probe.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>

#include "util/unique_fd.h"

namespace kavro {
namespace {

constexpr std::size_t kOutputCap = 64 * 1024;
constexpr std::size_t kFileCap = 4 * 1024 * 1024;

// A file of /proc read whole, at most cap bytes.
std::string ReadProcFile(const std::string& path, std::size_t cap) {
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  std::string text;
  if (!fd.ok()) return text;
  char buffer[8192];
  while (text.size() < cap) {
    const ssize_t n = read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  if (text.size() > cap) text.resize(cap);
  return text;
}

std::string BaseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::optional<std::string> SystemFileSystemProbe::RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (realpath(path.c_str(), resolved) == nullptr) return std::nullopt;
  return std::string(resolved);
}

std::optional<uint64_t> SystemFileSystemProbe::FileSystemType(const std::string& path) {
  struct statfs st {};
  if (statfs(path.c_str(), &st) != 0) return std::nullopt;
  return static_cast<uint64_t>(st.f_type);
}

std::string SystemFileSystemProbe::MountInfo() {
  return ReadProcFile("/proc/self/mountinfo", kFileCap);
}

std::vector<std::vector<std::string>> SystemFileSystemProbe::CommandLines(
    const std::string& program) {
  std::vector<std::vector<std::string>> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (dirent* entry = readdir(proc)) {
    const std::string pid = entry->d_name;
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string text = ReadProcFile("/proc/" + pid + "/cmdline", kOutputCap);
    std::vector<std::string> argv;
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find('\0', at);
      if (end == std::string::npos) end = text.size();
      argv.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    if (!argv.empty() && BaseName(argv[0]) == program) found.push_back(std::move(argv));
  }
  closedir(proc);
  return found;
}

CommandResult SystemFileSystemProbe::Run(const std::vector<std::string>& programs,
                                         const std::vector<std::string>& arguments,
                                         int timeout_ms) {
  CommandResult result;
  std::string program;
  for (const std::string& candidate : programs) {
    if (access(candidate.c_str(), X_OK) == 0) {
      program = candidate;
      break;
    }
  }
  if (program.empty()) return result;
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return result;
  UniqueFd read_end(pipe_fds[0]);
  UniqueFd write_end(pipe_fds[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, write_end.get(), 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The child starts with no signal blocked and the stop signals at their
  // defaults, whatever the door has done with them.
  sigset_t none, stops;
  sigemptyset(&none);
  sigemptyset(&stops);
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE}) sigaddset(&stops, sig);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &stops);
  // A group of its own, so that whatever it starts is killed with it.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  std::vector<std::string> words = {program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::string path_env = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
  std::string locale_env = "LC_ALL=C";
  char* envp[] = {path_env.data(), locale_env.data(), nullptr};
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  write_end.Reset();
  if (spawned != 0) return result;
  result.ran = true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      result.timed_out = true;
      break;
    }
    pollfd p{read_end.get(), POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(read_end.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the command has closed its output: it is ending
    if (result.output.size() < kOutputCap)
      result.output.append(buffer, std::min<std::size_t>(static_cast<std::size_t>(n),
                                                         kOutputCap - result.output.size()));
  }
  if (result.timed_out) kill(-pid, SIGKILL);
  int status = 0;
  // A command that closed its output but goes on is given what is left of
  // its time, then killed.
  for (;;) {
    const pid_t done = waitpid(pid, &status, result.timed_out ? 0 : WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return result;
    if (done == 0) {
      if (std::chrono::steady_clock::now() >= deadline) {
        result.timed_out = true;
        kill(-pid, SIGKILL);
        continue;
      }
      usleep(10000);
    }
  }
  if (!result.timed_out && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

}  // namespace kavro
