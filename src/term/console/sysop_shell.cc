// The sysop's shell, run on the sysop's terminal: the program KAVRO.CFG
// names, never the caller's line, and stopped with the door.
#include "term/console/sysop_shell.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "util/stop_signals.h"
#include "util/wait_tick.h"

namespace kavro {
namespace {

// How long a shell has to end after the hang-up it is sent when the door
// is stopped, before it is killed.
constexpr int kShellHangUpMs = 1000;
constexpr int kShellTickMs = 1000;

bool ShellEnded(int pidfd, int timeout_ms) {
  pollfd ended{pidfd, POLLIN, 0};
  int n;
  while ((n = poll(&ended, 1, timeout_ms)) < 0 && errno == EINTR) {
  }
  return n > 0;
}

// Waits for the shell, or for a stop signal: a BBS stopping the door must
// see the visit end within its bound, so the shell is hung up as a closed
// terminal would hang it up, and killed if it will not go. Without pidfds
// (kernels before 5.3) the wait is for the shell alone.
void WaitForShell(pid_t pid) {
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0 && StopSignalFd() >= 0) {
    pollfd waits[2] = {{pidfd, POLLIN, 0}, {StopSignalFd(), POLLIN, 0}};
    // Woken each second for what the visit keeps up while it waits (its
    // journal's lease); a failure there ends the visit after the shell.
    int ready;
    while ((ready = poll(waits, 2, kShellTickMs)) == 0 || (ready < 0 && errno == EINTR)) {
      if (ready == 0) (void)WhileWaiting();
    }
    if (!(waits[0].revents & POLLIN) && StopSignalled()) {
      kill(pid, SIGHUP);
      kill(pid, SIGCONT);
      if (!ShellEnded(pidfd, kShellHangUpMs)) kill(pid, SIGKILL);
    }
  }
  if (pidfd >= 0) close(pidfd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

// Runs the sysop's shell on the sysop's terminal and waits for it: the
// program KAVRO.CFG names (SHELL), never one from the environment, started
// directly, never through another shell, with no arguments. A failure to
// start it is silent: the door simply goes on.
void RunSysopShell(Terminal& term) {
  const std::string& program = term.settings.SHELL;
  // The shell talks to the sysop, never to the caller: on the sysop's
  // terminal, and without one it does not run. Standard input and output
  // may be the caller's connection.
  if (program.empty() || term.console.TerminalFd() < 0) return;
  const int tty = fcntl(term.console.TerminalFd(), F_DUPFD_CLOEXEC, 3);
  if (tty < 0) return;

  // As system() does: the keyboard's interrupt keys are the shell's, not the door's.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction old_int {};
  struct sigaction old_quit {};
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);

  char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = fork();
  if (pid == 0) {
    // The door's stop-signal handlers and ignored SIGPIPE are not the shell's.
    DefaultSignalsInChild();
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    dup2(tty, 0);
    dup2(tty, 1);
    dup2(tty, 2);
    // Neither the caller's line nor the record files go with the shell.
    close_range(3, ~0U, 0);
    execv(argv[0], argv);
    _exit(127);
  }
  if (pid > 0) WaitForShell(pid);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  close(tty);
}

}  // namespace kavro
