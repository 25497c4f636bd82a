// The port table and ComOpen's choice of port and line kind.
#include "term/line/com_ports.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace kavro {
namespace {

// No port stands for a device until KAVRO.CFG says which.
TEST(ComPortsTest, DefaultTable) {
  const PortTable table = DefaultPortTable();
  const PortEntry expected[] = {
      {.base = 0x3F8, .irq = 4, .bios_low = 0xF8, .device = ""},
      {.base = 0x2F8, .irq = 3, .bios_low = 0xF8, .device = ""},
      {.base = 0x3E8, .irq = 4, .bios_low = 0xE8, .device = ""},
      {.base = 0x2E8, .irq = 3, .bios_low = 0xE8, .device = ""},
  };
  for (int port = 1; port <= 4; ++port) {
    SCOPED_TRACE(testing::Message() << "COM" << port);
    const PortEntry entry = ComGetPort(table, port);
    // Ports count from 1 and the array from 0, so COM4 is compared with expected[3].
    const PortEntry& want = expected[port - 1];
    EXPECT_EQ(entry.base, want.base);
    EXPECT_EQ(entry.irq, want.irq);
    EXPECT_EQ(entry.bios_low, want.bios_low);
    EXPECT_EQ(entry.device, want.device);
  }
}

// Each setter is aimed at a different port, so a write that spills into a neighbouring column or
// row shows up in the checks.
TEST(ComPortsTest, SettersChangeOneColumnOfOnePort) {
  PortTable table = DefaultPortTable();
  ComSetIrq(table, 3, 5);
  ComSetDevice(table, 4, "FD:7");
  // 0x12 is not the low byte of 0x100, so the check on bios_low below holds only if the value is
  // stored as given, not worked out from the base.
  ComSetPort(table, 1, 0x100, 11, 0x12);
  EXPECT_EQ(ComGetPort(table, 3).irq, 5);
  EXPECT_EQ(ComGetPort(table, 3).base, 0x3E8);
  EXPECT_EQ(ComGetPort(table, 3).bios_low, 0xE8);
  EXPECT_EQ(ComGetPort(table, 4).device, "FD:7");
  EXPECT_EQ(ComGetPort(table, 4).irq, 3);
  const PortEntry first = ComGetPort(table, 1);
  EXPECT_EQ(first.base, 0x100);
  EXPECT_EQ(first.irq, 11);
  EXPECT_EQ(first.bios_low, 0x12);
  EXPECT_EQ(first.device, "");
}

// The setters and ComGetPort don't clamp as ComOpen does: a write to port 0 or 5 is dropped, and a
// read gives an entry with base 0 and no device.
TEST(ComPortsTest, PortsOutsideOneToFourAreIgnored) {
  PortTable table = DefaultPortTable();
  for (int port : {0, 5, -1}) {
    ComSetIrq(table, port, 9);
    ComSetDevice(table, port, "STDIO");
    ComSetPort(table, port, 1, 2, 3);
    EXPECT_EQ(ComGetPort(table, port).base, 0) << port;
    EXPECT_EQ(ComGetPort(table, port).device, "") << port;
  }
  const PortTable defaults = DefaultPortTable();
  for (int port = 1; port <= 4; ++port) {
    EXPECT_EQ(ComGetPort(table, port).base, ComGetPort(defaults, port).base);
    EXPECT_EQ(ComGetPort(table, port).irq, ComGetPort(defaults, port).irq);
    EXPECT_EQ(ComGetPort(table, port).device, ComGetPort(defaults, port).device);
  }
}

// COM1 and COM4 stand for two different connections; which one a port
// number opens shows on the far end.
TEST(ComPortsTest, PortZeroOpensCom1AndPortNineOpensCom4) {
  // What is written to end 0 of a pair is read at end 1, so the test gives the ports the 0 ends
  // and listens on the 1 ends.
  int first[2], fourth[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, first), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fourth), 0);
  PortTable table = DefaultPortTable();
  ComSetDevice(table, 1, "FD:" + std::to_string(first[0]));
  ComSetDevice(table, 4, "FD:" + std::to_string(fourth[0]));
  struct Case {
    int port;
    int far_end;
    int other_end;
  };
  const Case cases[] = {
      {.port = 0, .far_end = first[1], .other_end = fourth[1]},
      {.port = 9, .far_end = fourth[1], .other_end = first[1]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.port);
    std::unique_ptr<Line> line = ComOpen(table, c.port, 2400);
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(line->Send("!"));
    pollfd fds[2] = {{c.far_end, POLLIN, 0}, {c.other_end, POLLIN, 0}};
    // A result of exactly 1 means that only one far end got data; the revents check then says it
    // was the expected one. The wait is at most five seconds, so a lost byte fails the test
    // instead of hanging it.
    ASSERT_EQ(poll(fds, 2, 5000), 1);
    EXPECT_TRUE(fds[0].revents & POLLIN);
    char byte;
    // Reading the byte empties this far end for the next pass. Left there, the first case's "!"
    // would still be waiting on COM1's end when port 9 is tried, and poll() would count two ready
    // descriptors.
    ASSERT_EQ(read(c.far_end, &byte, 1), 1);
  }
  for (int fd : {first[0], first[1], fourth[0], fourth[1]}) close(fd);
}

// What a host that runs doors on standard I/O hands them can carry a
// caller; what a board whose modem is on COM1 leaves there cannot.
TEST(ComPortsTest, ATerminalSocketOrPipeCanCarryACaller) {
  int pipe_fds[2], sockets[2], master = -1, slave = -1;
  ASSERT_EQ(pipe(pipe_fds), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  char file_name[] = "/tmp/kavro-carry-XXXXXX";
  // mkstemp() writes the chosen name back over the X's, so file_name must be a writable array, and
  // the unlink() below needs the changed text.
  const int file = mkstemp(file_name);
  const int null_fd = open("/dev/null", O_RDONLY);
  EXPECT_TRUE(CanCarryCaller(pipe_fds[0]));
  EXPECT_TRUE(CanCarryCaller(sockets[0]));
  EXPECT_TRUE(CanCarryCaller(slave));
  // /dev/null is a character device just as the pseudo-terminal is, so the file type alone can't
  // separate these two cases.
  EXPECT_FALSE(CanCarryCaller(null_fd));
  EXPECT_FALSE(CanCarryCaller(file));
  for (int fd : {pipe_fds[0], pipe_fds[1], sockets[0], sockets[1], master, slave, file, null_fd})
    close(fd);
  unlink(file_name);
  // No descriptor has been opened since the loop closed this one, so the number can't have been
  // given to something else.
  EXPECT_FALSE(CanCarryCaller(null_fd));  // closed
}

TEST(ComPortsTest, APortWithoutADeviceOpensNothing) {
  EXPECT_EQ(ComOpen(DefaultPortTable(), 1, 2400), nullptr);
}

TEST(ComPortsTest, MalformedDescriptorEntriesAreNoDescriptor) {
  PortTable table = DefaultPortTable();
  // In turn: no digits, a letter, a sign, a digit with something after it, and the prefix in lower
  // case.
  for (const char* device : {"FD:", "FD:x", "FD:-1", "FD:3x", "fd:3"}) {
    ComSetDevice(table, 2, device);
    // Taken as a device path, which does not exist.
    EXPECT_EQ(ComOpen(table, 2, 2400), nullptr) << device;
  }
}

}  // namespace
}  // namespace kavro
