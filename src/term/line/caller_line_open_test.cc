// Where a caller's line came from, told by its device text and what the
// descriptors named are, and the line opened for a caller.
#include "term/line/caller_line_open.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "testing/fake_line.h"

namespace kavro {
namespace {

TEST(CallerLineOpenTest, ASocketOrAPseudoTerminalNamedByItsDescriptorIsKnown) {
  int sockets[2] = {-1, -1};
  int pipe_fds[2] = {-1, -1};
  int master = -1, slave = -1;
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  ASSERT_EQ(pipe(pipe_fds), 0);
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const std::string socket_device = "FD:" + std::to_string(sockets[0]);
  const std::string pipe_device = "FD:" + std::to_string(pipe_fds[0]);
  const std::string pty_device = "FD:" + std::to_string(slave);
  const struct {
    std::string device;
    bool from_door_file;
    LineOrigin origin;
    bool socket;
  } cases[] = {
      {.device = socket_device, .from_door_file = false, .origin = LineOrigin::kConfiguredSocket, .socket = true},
      {.device = socket_device, .from_door_file = true, .origin = LineOrigin::kHostSocket, .socket = true},
      {.device = pipe_device, .from_door_file = false, .origin = LineOrigin::kOther, .socket = false},
      {.device = pty_device, .from_door_file = true, .origin = LineOrigin::kPseudoTerminal, .socket = false},
      {.device = "FD:x", .from_door_file = false, .origin = LineOrigin::kOther, .socket = false},
      {.device = "/dev/ttyS0", .from_door_file = false, .origin = LineOrigin::kOther, .socket = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device + (c.from_door_file ? " from the door file" : ""));
    const LineFacts facts = FactsOfDevice(c.device, c.from_door_file);
    EXPECT_EQ(facts.origin, c.origin);
    EXPECT_EQ(facts.socket, c.socket);
    // "FD:x" names no descriptor, so it opens as a device path.
    EXPECT_EQ(facts.serial, c.device == "/dev/ttyS0" || c.device == "FD:x");
  }
  for (int fd : {sockets[0], sockets[1], pipe_fds[0], pipe_fds[1], master, slave}) close(fd);
}

// Standard I/O as inetd hands it over (one socket) and as socat's pty
// leaves it: each is known for what it is, in a child that owns fds 0, 1.
TEST(CallerLineOpenTest, StandardIoIsASocketOrAPseudoTerminal) {
  int sockets[2] = {-1, -1};
  int master = -1, slave = -1;
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  for (const int fd : {sockets[1], slave}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(fd, 0);
      dup2(fd, 1);
      const LineFacts facts = FactsOfDevice("STDIO", false);
      const bool socket = fd == sockets[1];
      const LineOrigin want = socket ? LineOrigin::kStdioSocket : LineOrigin::kPseudoTerminal;
      _exit(facts.origin == want && facts.socket == socket ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "descriptor " << fd;
  }
  for (int fd : {sockets[0], sockets[1], master, slave}) close(fd);
}

// A serial device: no probe, no telnet, code page 437, nothing sent at
// all, and the keys as they always were (no line end is dropped).
TEST(CallerLineOpenTest, ASerialLineIsNeitherProbedNorOfferedTelnet) {
  auto fake = std::make_unique<FakeLine>();
  FakeLine* raw = fake.get();
  CallerLineChoice choice;
  choice.device = "/dev/ttyS0";
  std::unique_ptr<CallerLine> line = OpenForCaller(std::move(fake), choice);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->charset(), Charset::kCp437);
  EXPECT_EQ(line->input().telnet(), nullptr);
  line->Flush();
  EXPECT_EQ(raw->sent(), "");
  raw->Type("n\r");
  uint8_t key = 0;
  ASSERT_TRUE(line->Receive(key));
  ASSERT_TRUE(line->Receive(key));
  EXPECT_EQ(key, '\r');
  EXPECT_FALSE(line->GapBeforeLastKeyMs().has_value());
}

TEST(CallerLineOpenTest, TheSettingsOverrideTheLine) {
  auto fake = std::make_unique<FakeLine>();
  CallerLineChoice choice;
  choice.device = "/dev/ttyS0";
  choice.telnet = TelnetSetting::kOn;
  choice.charset = CharsetSetting::kUtf8;
  std::unique_ptr<CallerLine> line = OpenForCaller(std::move(fake), choice);
  EXPECT_EQ(line->charset(), Charset::kUtf8);
  EXPECT_NE(line->input().telnet(), nullptr);
}

}  // namespace
}  // namespace kavro
