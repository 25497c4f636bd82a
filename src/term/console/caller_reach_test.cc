// The one test of what reaches the caller, over the kinds of descriptor a
// host hands a door. The controlling terminal's part is tried where a
// child process has one (console_test.cc).
#include "term/console/caller_reach.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace kavro {
namespace {

// Opens real pipes, sockets and a pseudo-terminal, then runs pairs of descriptor and caller
// through ReachesCaller and compares each answer with the table's. Every row leaves the standard
// I/O flag false, so a match must come from the caller's descriptors or device name.
TEST(ReachesCaller, FilesPipesSocketsAndTerminalsAreTheSameWhateverTheDescriptor) {
  int pipe_fds[2], other_pipe[2], sockets[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  ASSERT_EQ(pipe(other_pipe), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string device = ttyname(slave);
  // A second open by name, not a dup, so it shares only the device with slave; O_NOCTTY keeps it
  // from becoming the test's controlling terminal.
  const int again = open(device.c_str(), O_RDWR | O_NOCTTY);
  const int null_fd = open("/dev/null", O_RDWR);
  // The copy has a different number, so comparing descriptor numbers alone would miss it.
  const int pipe_copy = dup(pipe_fds[1]);
  const int socket_copy = dup(sockets[0]);
  struct Case {
    const char* what;
    int fd;
    CallerReach caller;
    bool reaches;
  } cases[] = {
      {"a copy of the caller's pipe", pipe_copy, {{pipe_fds[1]}, "", false}, true},
      {"another pipe", other_pipe[1], {{pipe_fds[1]}, "", false}, false},
      {"a copy of the caller's socket", socket_copy, {{sockets[0]}, "", false}, true},
      {"the socket's far end", sockets[1], {{sockets[0]}, "", false}, false},
      {"the pseudo-terminal opened again", again, {{slave}, "", false}, true},
      {"the pseudo-terminal's master side", master, {{slave}, "", false}, true},
      {"the caller's device by its name", again, {{}, device, false}, true},
      {"another device", null_fd, {{slave}, device, false}, false},
      {"no caller", again, {{}, "", false}, false},
  };
  for (const Case& c : cases) {
    // Names the row in a failure, since the loop carries on after one.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReachesCaller(c.fd, c.caller), c.reaches);
  }
  // Closed only after the loop, because the rows hold bare descriptor numbers.
  for (int fd : {pipe_fds[0], pipe_fds[1], other_pipe[0], other_pipe[1], sockets[0], sockets[1],
                 master, slave, again, null_fd, pipe_copy, socket_copy})
    close(fd);
}

}  // namespace
}  // namespace kavro
