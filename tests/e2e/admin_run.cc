// kavro-admin in a child process, its two outputs read together so that
// neither pipe fills while the other is read.
#include "admin_run.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "door_process.h"

namespace kavro_e2e {
namespace {

// Forks and runs argv[0] with exactly env as its environment. execve does not search PATH, so
// argv[0] must be a path. The child reports its own failures by exit code: 126 when cwd cannot be
// entered, 127 when the program cannot be started. If a pipe cannot be made, the result keeps its
// default code of -1.
AdminResult Spawn(const std::vector<std::string>& argv, const std::string& cwd,
                  const std::vector<std::string>& env) {
  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[0]);
    close(err[0]);
    if (chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  // The parent must drop its copies of the write ends, or read would never see end of file after
  // the child exits.
  close(out[1]);
  close(err[1]);
  AdminResult result;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&result.out, &result.err};
  int open_fds = 2;
  while (open_fds > 0) {
    // The 60 seconds limit one silence on both pipes, not the whole run; output on either starts
    // the wait afresh.
    if (poll(fds, 2, 60000) <= 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[65536];
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        into[i]->append(buf, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        // poll skips a negative descriptor, so the other pipe can still be read to its end.
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  for (pollfd& p : fds) {
    if (p.fd >= 0) close(p.fd);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by signal 9 gives 137.
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// Built from nothing, so other variables of the test's environment don't reach the child.
std::vector<std::string> BaseEnv(bool faketime = false) {
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
  if (const char* tz = getenv("TZ")) env.push_back(std::string("TZ=") + tz);
  for (const char* keep : {"UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
    if (const char* v = getenv(keep)) env.push_back(std::string(keep) + "=" + v);
  }
  std::string asan = getenv("ASAN_OPTIONS") ? getenv("ASAN_OPTIONS") : "";
  // libfaketime is preloaded ahead of a sanitizer build's runtime.
  if (faketime) asan += (asan.empty() ? "" : ":") + std::string("verify_asan_link_order=0");
  // With faketime, "detect_leaks=0" becomes "detect_leaks=0:verify_asan_link_order=0"; an empty
  // value is not passed.
  if (!asan.empty()) env.push_back("ASAN_OPTIONS=" + asan);
  return env;
}

}  // namespace

AdminResult RunKavroAdmin(const std::vector<std::string>& args, const std::string& cwd,
                          const std::optional<std::string>& faketime) {
  std::vector<std::string> argv = {KAVRO_ADMIN_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env = BaseEnv(faketime.has_value());
  if (faketime) {
    // Set only in the child's environment, so the test itself keeps the real clock.
    env.push_back("LD_PRELOAD=" + FakeTimeLibrary());
    env.push_back("FAKETIME=" + *faketime);
    env.push_back("FAKETIME_DONT_RESET=1");
  }
  return Spawn(argv, cwd, env);
}

AdminResult RunProgram(const std::vector<std::string>& argv, const std::string& cwd) {
  return Spawn(argv, cwd, BaseEnv());
}

}  // namespace kavro_e2e
