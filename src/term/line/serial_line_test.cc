// The serial line end to end over a pseudo-terminal pair joined by socat,
// standing in for a null-modem cable: settings on the device, bytes both
// ways, carrier loss when the far end goes, and devices that are no
// serial port.
#include "term/line/serial_line.h"

// Kernel termios, to read back rates that have no B constant.
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "term/line/com_ports.h"
#include "term/line/ring_buffer.h"
#include "testing/line_peer.h"

namespace kavro {
namespace {

// Terminal settings belong to the device and not to a descriptor, so a second open sees what the
// door has set. O_NONBLOCK keeps the open from waiting for a carrier, and O_NOCTTY keeps the
// device from becoming the controlling terminal.
termios2 ModeOf(const std::string& path) {
  termios2 mode{};
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  EXPECT_GE(fd, 0) << path;
  EXPECT_EQ(ioctl(fd, TCGETS2, &mode), 0);
  close(fd);
  return mode;
}

class NullModemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A write to a closed pipe or socket then fails with EPIPE instead of ending the test program.
    signal(SIGPIPE, SIG_IGN);
    // A writable array, because mkdtemp replaces the X's in place.
    char dir[] = "/tmp/kavro-null-modem-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    door_end_ = dir_ + "/a";
    caller_end_ = dir_ + "/b";
    socat_ = fork();
    ASSERT_GE(socat_, 0);
    if (socat_ == 0) {
      const int null_fd = open("/dev/null", O_WRONLY);
      dup2(null_fd, 2);
      const std::string a = "pty,raw,echo=0,link=" + door_end_;
      // wait-slave: socat keeps no descriptor of the caller's end open, so
      // closing that end ends socat and hangs up the door's end.
      const std::string b = "pty,raw,echo=0,wait-slave,link=" + caller_end_;
      // The second "socat" is the program's own argv[0]. The cast makes the end of the variadic
      // list a real null pointer.
      execlp("socat", "socat", a.c_str(), b.c_str(), static_cast<char*>(nullptr));
      // Reached only when exec fails. _exit skips the exit handlers and buffered output copied
      // from the parent, whose wait for the links then runs out.
      _exit(127);
    }
    // socat makes the links once both pseudo-terminals exist.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    struct stat st;
    // stat follows the links, so it succeeds only once a link and the terminal behind it both
    // exist.
    while (stat(door_end_.c_str(), &st) != 0 || stat(caller_end_.c_str(), &st) != 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "socat made no pty pair";
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Runs after a failed SetUp too, hence the guards; kill with -1 would signal every process it
  // may reach.
  void TearDown() override {
    if (caller_ >= 0) close(caller_);
    if (socat_ > 0) {
      kill(socat_, SIGKILL);
      waitpid(socat_, nullptr, 0);
    }
    // SIGKILL gives socat no chance to remove its links, and rmdir needs an empty directory. Links
    // already gone do no harm.
    unlink(door_end_.c_str());
    unlink(caller_end_.c_str());
    rmdir(dir_.c_str());
  }
  void OpenCaller() {
    caller_ = open(caller_end_.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(caller_, 0);
  }
  // Goes through a fresh port table, so the tests also cover the way from a COM number to the
  // device.
  std::unique_ptr<Line> OpenDoor(int32_t rate) {
    PortTable table = DefaultPortTable();
    ComSetDevice(table, 2, door_end_);
    return ComOpen(table, 2, rate);
  }
  void CallerSends(std::string_view bytes) {
    ASSERT_EQ(write(caller_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  std::string dir_, door_end_, caller_end_;
  pid_t socat_ = -1;
  int caller_ = -1;
};

TEST_F(NullModemTest, BytesCrossTheCableBothWays) {
  std::unique_ptr<Line> line = OpenDoor(2400);
  ASSERT_NE(line, nullptr);
  OpenCaller();
  ASSERT_TRUE(line->Send("Welcome to the bank\n\r"));
  EXPECT_EQ(ReadPeer(caller_, 21), "Welcome to the bank\n\r");
  // Seven bytes go out and six arrive: the ring takes out \x11, which is XON. DEL and the carriage
  // return pass unchanged because the device is raw.
  CallerSends("D100\x7f\x11\r");
  EXPECT_EQ(ReceiveLine(*line, 6), "D100\x7f\r");
  // A pseudo-terminal has no modem lines to read, yet an open line still reports carrier and CTS.
  EXPECT_TRUE(line->Carrier());
  EXPECT_TRUE(line->ClearToSend());
}

TEST_F(NullModemTest, HangingUpTheFarEndDropsTheCarrier) {
  std::unique_ptr<Line> line = OpenDoor(9600);
  ASSERT_NE(line, nullptr);
  OpenCaller();
  CallerSends("x");
  // Receiving a byte first shows that the cable was carrying data before it is cut.
  EXPECT_EQ(ReceiveLine(*line, 1), "x");
  close(caller_);
  // Keeps TearDown from closing the same descriptor number a second time.
  caller_ = -1;
  // socat ends with its far end, and the door's end hangs up.
  EXPECT_TRUE(Readable(line->WaitFd(), kPatienceMs));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (line->Carrier() && std::chrono::steady_clock::now() < deadline) {
    Readable(line->WaitFd(), 100);
    line->HasInput();
  }
  EXPECT_FALSE(line->Carrier());
  EXPECT_FALSE(line->Send("hello?"));
}

// A caller whose end takes nothing (CTS held back, a modem stuck): the
// door's write waits as long as the output wait allows, then the line is
// gone, instead of holding the door for ever.
TEST_F(NullModemTest, AWriteTheFarEndNeverTakesEndsWhenTheOutputWaitSaysSo) {
  std::unique_ptr<Line> line = OpenDoor(115200);
  ASSERT_NE(line, nullptr);
  OpenCaller();  // and never read
  int asked = 0;
  // Agrees to the first wait and refuses the second, so exactly two questions are expected.
  line->SetOutputWait([&](int64_t) { return ++asked < 2; });
  const auto start = std::chrono::steady_clock::now();
  // Four MiB is far more than the terminals and socat buffer between them, so the write must
  // stall.
  EXPECT_FALSE(line->Send(std::string(1 << 22, '#')));
  EXPECT_EQ(asked, 2);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  EXPECT_FALSE(line->Carrier());
}

TEST_F(NullModemTest, TheDeviceRunsRaw8N1WithoutHangupOnCloseOrKernelXonXoff) {
  std::unique_ptr<Line> line = OpenDoor(2400);
  ASSERT_NE(line, nullptr);
  // Read while the line is open, since closing it puts the old settings back.
  const termios2 mode = ModeOf(door_end_);
  // CSIZE masks a field of several bits, so the whole field is compared. CRTSCTS is not checked
  // here: OpenSerialLine goes on without it on a device that refuses it.
  EXPECT_EQ(mode.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(mode.c_cflag & (PARENB | CSTOPB | HUPCL | CLOCAL), 0u);
  EXPECT_NE(mode.c_cflag & CREAD, 0u);
  EXPECT_EQ(mode.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
  EXPECT_EQ(mode.c_lflag & (ECHO | ICANON | ISIG), 0u);
  EXPECT_EQ(mode.c_oflag & OPOST, 0u);
}

// The rate asked for, and the rate the device should then report.
struct SpeedCase {
  int32_t rate;
  speed_t on_line;
};

class NullModemSpeedTest : public NullModemTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(NullModemSpeedTest, TheRateOnTheLineIsTheOneTheUartWouldRun) {
  std::unique_ptr<Line> line = OpenDoor(GetParam().rate);
  ASSERT_NE(line, nullptr);
  const termios2 mode = ModeOf(door_end_);
  // termios2 holds the speed as a plain number, so rates without a B constant can be compared as
  // well.
  EXPECT_EQ(mode.c_ospeed, GetParam().on_line);
  EXPECT_EQ(mode.c_ispeed, GetParam().on_line);
}

// 14400 and 28800 are missing from the speed table and go through BOTHER. 50 is raised to 110 and
// 230400 lowered to 115200, while 7200 and 33600 become 9600 and 38400.
INSTANTIATE_TEST_SUITE_P(Rates, NullModemSpeedTest,
                         ::testing::Values(SpeedCase{.rate = 2400, .on_line = 2400},
                                           SpeedCase{.rate = 7200, .on_line = 9600},
                                           SpeedCase{.rate = 50, .on_line = 110},
                                           SpeedCase{.rate = 14400, .on_line = 14400},
                                           SpeedCase{.rate = 19200, .on_line = 19200},
                                           SpeedCase{.rate = 28800, .on_line = 28800},
                                           SpeedCase{.rate = 33600, .on_line = 38400},
                                           SpeedCase{.rate = 230400, .on_line = 115200}));

TEST_F(NullModemTest, CloseRestoresTheSettingsAndLeavesTheDeviceToOthers) {
  const termios2 before = ModeOf(door_end_);
  std::unique_ptr<Line> line = OpenDoor(57600);
  ASSERT_NE(line, nullptr);
  OpenCaller();
  ASSERT_TRUE(line->Send("bye"));
  line->Close();
  // Read only after Close: output still queued is given time to leave before the settings change,
  // so nothing sent is lost.
  EXPECT_EQ(ReadPeer(caller_, 3), "bye");
  const termios2 after = ModeOf(door_end_);
  // Every control flag comes back as it was except HUPCL, which stays off so that the last close
  // does not drop DTR.
  EXPECT_EQ(after.c_cflag, before.c_cflag & ~static_cast<tcflag_t>(HUPCL));
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_ospeed, before.c_ospeed);
  // The cable still works for whoever opens the port next.
  std::unique_ptr<Line> again = OpenDoor(57600);
  ASSERT_NE(again, nullptr);
  CallerSends("!");
  EXPECT_EQ(ReceiveLine(*again, 1), "!");
}

TEST_F(NullModemTest, AFullRingTellsTheCallerToStopAndToGoOn) {
  std::unique_ptr<Line> line = OpenDoor(115200);
  ASSERT_NE(line, nullptr);
  OpenCaller();
  // Exactly the XOFF mark, 3069 characters, with none read yet. The stop must be seen before
  // draining, or the count might never reach the mark.
  CallerSends(std::string(RingBuffer::kXoffMark, 'u'));
  EXPECT_EQ(ReadPeer(caller_, 1), "\x13");
  // 3069 - 1023 = 2046 characters, the fewest that bring the ring down to the XON mark.
  const size_t drain = RingBuffer::kXoffMark - RingBuffer::kXonMark;
  EXPECT_EQ(ReceiveLine(*line, drain), std::string(drain, 'u'));
  EXPECT_EQ(ReadPeer(caller_, 1), "\x11");
}

TEST(SerialLineTest, WhatIsNoSerialPortOpensNothing) {
  char path[] = "/tmp/kavro-not-a-port-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  PortTable table = DefaultPortTable();
  // The plain file and /dev/null can be opened but are no terminals, so they are turned away after
  // the open; the missing path fails at the open itself.
  for (const std::string& device : {std::string(path), std::string("/dev/null"),
                                    std::string("/nonexistent/ttyS9"), std::string("")}) {
    ComSetDevice(table, 3, device);
    EXPECT_EQ(ComOpen(table, 3, 2400), nullptr) << device;
  }
  unlink(path);
}

}  // namespace
}  // namespace kavro
