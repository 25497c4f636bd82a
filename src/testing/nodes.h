// Several BBS nodes at once: forks processes that start together (held at a
// barrier until all exist) and collects their exit codes. Each node runs
// the body with its number and ends with the code it returns; nothing of
// the test framework runs in a node.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <vector>

namespace kavro {

inline std::vector<int> RunNodes(int count, const std::function<int(int node)>& body) {
  int barrier[2];
  if (pipe(barrier) != 0) return {};
  std::vector<pid_t> pids;
  for (int node = 0; node < count; ++node) {
    pid_t pid = fork();
    if (pid == 0) {
      close(barrier[1]);
      char byte;
      while (read(barrier[0], &byte, 1) < 0 && errno == EINTR) {
      }
      _exit(body(node));
    }
    pids.push_back(pid);
  }
  close(barrier[0]);
  close(barrier[1]);  // end of file at the barrier: every node starts now
  std::vector<int> codes;
  for (pid_t pid : pids) {
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
      codes.push_back(-1);
      continue;
    }
    codes.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }
  return codes;
}

}  // namespace kavro
