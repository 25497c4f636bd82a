// The carrier asked of the descriptor: every kind of connection a BBS hands
// a door, with its caller there and gone.
#include "util/peer_gone.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include "testing/temp_dir.h"

namespace kavro {
namespace {

// Each test opens a real pipe, socket pair, pseudo-terminal or file, asks PeerGone about the
// door's end, and mostly compares the answer before and after the other end goes. No reading is
// needed in between, since the state comes from poll on the descriptor itself.
TEST(PeerGoneTest, PipesAndSocketsTellAGoneCallerAtOnce) {
  const struct {
    const char* name;
    bool socket;
    int close_how;  // 0: stay, 1: the peer closes, 2: the peer shuts its sending side down
    bool unread;    // keys still waiting when the peer goes
    bool gone;
  } cases[] = {
      {.name = "pipe, caller there", .socket = false, .close_how = 0, .unread = false, .gone = false},
      {.name = "pipe, keys waiting", .socket = false, .close_how = 0, .unread = true, .gone = false},
      {.name = "pipe closed", .socket = false, .close_how = 1, .unread = false, .gone = true},
      {.name = "pipe closed, keys unread", .socket = false, .close_how = 1, .unread = true, .gone = true},
      {.name = "socket, caller there", .socket = true, .close_how = 0, .unread = false, .gone = false},
      {.name = "socket closed", .socket = true, .close_how = 1, .unread = false, .gone = true},
      {.name = "socket shut down", .socket = true, .close_how = 2, .unread = true, .gone = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(c.socket ? socketpair(AF_UNIX, SOCK_STREAM, 0, fds) : pipe(fds), 0);
    const int door = fds[0];
    const int caller = fds[1];
    // The waiting byte makes the descriptor readable, which alone must not count as gone, nor may
    // it hide the hang-up that follows.
    if (c.unread) {
      ASSERT_EQ(write(caller, "x", 1), 1);
    }
    if (c.close_how == 1) close(caller);
    if (c.close_how == 2) shutdown(caller, SHUT_WR);
    // A socket carries both directions on one descriptor; a pipe's read end has no output side, so
    // -1 skips that check.
    EXPECT_EQ(PeerGone(door, c.socket ? door : -1), c.gone);
    close(door);
    // A caller closed above must not be closed twice.
    if (c.close_how != 1) close(caller);
  }
}

TEST(PeerGoneTest, AnOutputPipeNobodyReadsIsAGoneCaller) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  EXPECT_FALSE(PeerGone(in[0], out[1]));
  // The input pipe still has its writer, so the answer now comes from the output side: a pipe
  // without a reader reports an error to poll.
  close(out[0]);
  EXPECT_TRUE(PeerGone(in[0], out[1]));
  for (int fd : {in[0], in[1], out[1]}) close(fd);
}

TEST(PeerGoneTest, APseudoTerminalWhoseMasterHungUpIsAGoneCaller) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  EXPECT_FALSE(PeerGone(slave, slave));
  close(master);
  EXPECT_TRUE(PeerGone(slave, slave));
  close(slave);
}

TEST(PeerGoneTest, ARegularFileOrAClosedDescriptor) {
  TempDir dir;
  dir.Write("KEYS", "abc");
  int file = open(dir.File("KEYS").c_str(), O_RDONLY);
  ASSERT_GE(file, 0);
  EXPECT_FALSE(PeerGone(file, -1)) << "keys read from a file never hang up";
  close(file);
  // The number no longer names an open descriptor, which poll reports as POLLNVAL.
  EXPECT_TRUE(PeerGone(file, -1)) << "a descriptor that is no longer open";
}

}  // namespace
}  // namespace kavro
