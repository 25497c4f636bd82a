// Lines over descriptors against real sockets and pseudo-terminals: bytes
// both ways, Delete and XON/XOFF as data, carrier loss, raw mode on a
// cooked terminal and its restoration, and one write per text sent.
#include "term/fd_line.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "term/caller_line.h"
#include "term/com_ports.h"
#include "testing/line_peer.h"
#include "util/program_end.h"

namespace kavro {
namespace {

bool WaitCarrierLost(Line& line) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (line.Carrier()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Readable(line.WaitFd(), 100);
    uint8_t byte;
    while (line.Receive(byte)) {
    }
  }
  return true;
}

class SocketLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);  // as the door's main does
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    line_ = OpenDescriptorLine(fds_[0]);
    ASSERT_NE(line_, nullptr);
  }
  void TearDown() override {
    line_.reset();
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  void PeerSends(std::string_view bytes) {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  int fds_[2] = {-1, -1};
  std::unique_ptr<Line> line_;
};

TEST_F(SocketLineTest, BytesGoBothWays) {
  PeerSends("hello");
  EXPECT_EQ(ReceiveLine(*line_, 5), "hello");
  ASSERT_TRUE(line_->Send("Welcome\n\r"));
  EXPECT_EQ(ReadPeer(fds_[1], 9), "Welcome\n\r");
  EXPECT_TRUE(line_->Carrier());
  EXPECT_TRUE(line_->TransmitReady());
}

// On a socket XON and XOFF are data: TCP paces the caller, and telnet's
// binary mode may carry any byte. Delete stays itself here: the raw bytes
// still hold telnet's commands, and it becomes Backspace only as a key.
TEST_F(SocketLineTest, DeleteAndXonXoffAreData) {
  PeerSends(
      "a\x7f"
      "b\x11"
      "c\x13"
      "d\x08");
  EXPECT_EQ(ReceiveLine(*line_, 8),
            "a\x7f"
            "b\x11"
            "c\x13"
            "d\x08");
  EXPECT_FALSE(line_->HasInput());
}

// A window 127 columns wide is sent as a 127 inside telnet's
// subnegotiation, which must reach telnet as it came; the caller's Delete
// still comes out as Backspace.
TEST_F(SocketLineTest, ADeleteInsideTelnetsWindowSizeIsNoBackspace) {
  CallerLine caller(std::move(line_), TelnetUse::kActive, [] { return int64_t{0}; });
  static constexpr char kWindowAndKeys[] = "\xFF\xFA\x1F\x00\x7F\x00\x18\xFF\xF0" "a\x7f";
  PeerSends(std::string_view(kWindowAndKeys, sizeof kWindowAndKeys - 1));
  std::string keys;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (keys.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    Readable(caller.WaitFd(), 100);
    uint8_t byte;
    while (caller.Receive(byte)) keys += static_cast<char>(byte);
  }
  EXPECT_EQ(keys, "a\b");
  ASSERT_NE(caller.input().telnet(), nullptr);
  EXPECT_EQ(caller.input().telnet()->columns(), 127);
}

TEST_F(SocketLineTest, TheWaitDescriptorIsQuietOnceTheInputIsTaken) {
  PeerSends("x");
  ASSERT_TRUE(Readable(line_->WaitFd(), kPatienceMs));
  EXPECT_EQ(ReceiveLine(*line_, 1), "x");
  uint8_t byte;
  EXPECT_FALSE(line_->Receive(byte));
  // An idle line must let poll() sleep.
  EXPECT_FALSE(Readable(line_->WaitFd(), 200));
}

TEST_F(SocketLineTest, EndOfInputDropsTheCarrierAndWakesTheWait) {
  close(fds_[1]);
  fds_[1] = -1;
  EXPECT_TRUE(Readable(line_->WaitFd(), kPatienceMs));
  EXPECT_TRUE(WaitCarrierLost(*line_));
  EXPECT_FALSE(line_->Send("anyone?"));
}

TEST_F(SocketLineTest, AFailedWriteDropsTheCarrier) {
  shutdown(fds_[1], SHUT_RD);
  EXPECT_FALSE(line_->Send("into the void"));
  EXPECT_FALSE(line_->Carrier());
}

TEST_F(SocketLineTest, AFillingRingSendsNoFlowControl) {
  PeerSends(std::string(RingBuffer::kXoffMark, 'k'));
  EXPECT_EQ(ReceiveLine(*line_, RingBuffer::kXoffMark), std::string(RingBuffer::kXoffMark, 'k'));
  EXPECT_FALSE(Readable(fds_[1], 200));
}

TEST_F(SocketLineTest, CloseLeavesTheConnectionOpen) {
  line_->Close();
  EXPECT_NE(fcntl(fds_[0], F_GETFD), -1);
  ASSERT_EQ(write(fds_[0], "still here", 10), 10);
  EXPECT_EQ(ReadPeer(fds_[1], 10), "still here");
  EXPECT_FALSE(line_->Send("after close"));
}

TEST(FdLineTest, OneWritePerText) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
  int size = 1 << 16;
  setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  {
    std::unique_ptr<Line> line = OpenDescriptorLine(fds[0]);
    ASSERT_NE(line, nullptr);
    const std::string screen(4000, '#');
    ASSERT_TRUE(line->Send(screen));
    ASSERT_TRUE(line->Send("\x1b[2J"));
    // A packet socket keeps each write() apart: two texts, two packets.
    char buffer[8192];
    ASSERT_TRUE(Readable(fds[1], kPatienceMs));
    EXPECT_EQ(recv(fds[1], buffer, sizeof buffer, 0), 4000);
    EXPECT_EQ(recv(fds[1], buffer, sizeof buffer, 0), 4);
    EXPECT_EQ(recv(fds[1], buffer, sizeof buffer, MSG_DONTWAIT), -1);
  }
  close(fds[0]);
  close(fds[1]);
}

TEST(FdLineTest, ANonBlockingDescriptorStillGetsTheWholeText) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  std::unique_ptr<Line> line = OpenDescriptorLine(fds[0]);
  ASSERT_NE(line, nullptr);
  std::string text;
  for (int i = 0; i < 1 << 20; ++i) text.push_back(static_cast<char>('A' + i % 23));
  std::string got;
  std::thread peer([&] { got = ReadPeer(fds[1], text.size()); });
  EXPECT_TRUE(line->Send(text));
  peer.join();
  EXPECT_TRUE(got == text);
  line.reset();
  close(fds[0]);
  close(fds[1]);
}

class PtyLineTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0); }
  void TearDown() override {
    if (master_ >= 0) close(master_);
    close(slave_);
  }
  termios Mode() {
    termios mode{};
    EXPECT_EQ(tcgetattr(slave_, &mode), 0);
    return mode;
  }

  int master_ = -1;
  int slave_ = -1;
};

TEST_F(PtyLineTest, ACookedTerminalRunsRawAndIsRestoredAtClose) {
  const termios cooked = Mode();
  ASSERT_TRUE(cooked.c_lflag & ICANON);
  std::unique_ptr<Line> line = OpenDescriptorLine(slave_);
  ASSERT_NE(line, nullptr);

  const termios raw = Mode();
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  EXPECT_EQ(raw.c_iflag & (IXON | IXOFF | ICRNL), 0u);

  // Raw both ways: no echo, no line editing, no LF to CR LF.
  ASSERT_EQ(write(master_, "ab\x7f", 3), 3);
  EXPECT_EQ(ReceiveLine(*line, 3), "ab\x7f");
  ASSERT_TRUE(line->Send("\n"));
  EXPECT_EQ(ReadPeer(master_, 1), "\n");

  line->Close();
  const termios restored = Mode();
  EXPECT_EQ(restored.c_lflag, cooked.c_lflag);
  EXPECT_EQ(restored.c_iflag, cooked.c_iflag);
  EXPECT_EQ(restored.c_oflag, cooked.c_oflag);
  EXPECT_EQ(restored.c_cflag, cooked.c_cflag);
}

// The program may end without the line being closed (a fatal error); the
// terminal still goes back to the BBS as it was. Run in a child of its own,
// so that only this line's restorer is registered.
int RestoreAtProgramEnd() {
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return 2;
  termios cooked{};
  termios now{};
  tcgetattr(slave, &cooked);
  std::unique_ptr<Line> line = OpenDescriptorLine(slave);
  if (!line) return 3;
  tcgetattr(slave, &now);
  if (now.c_lflag & ICANON) return 4;
  RunProgramEndRestorers();
  tcgetattr(slave, &now);
  const bool restored = now.c_lflag == cooked.c_lflag && now.c_iflag == cooked.c_iflag &&
                        now.c_oflag == cooked.c_oflag;
  return restored ? 0 : 5;
}

TEST(PtyLineDeathTest, ProgramEndRestoresTheTerminalOfALineLeftOpen) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(_exit(RestoreAtProgramEnd()), ::testing::ExitedWithCode(0), "");
}

// A terminal line keeps the door's own XON/XOFF flow control, as a serial
// line does.
TEST_F(PtyLineTest, XonXoffNeverComeOutAndAFullRingSendsXoffThenXon) {
  std::unique_ptr<Line> line = OpenDescriptorLine(slave_);
  ASSERT_NE(line, nullptr);
  ASSERT_EQ(write(master_, "b\x11" "c\x13" "d", 5), 5);
  EXPECT_EQ(ReceiveLine(*line, 3), "bcd");
  const std::string many(RingBuffer::kXoffMark, 'k');
  for (size_t done = 0; done < many.size();) {
    const ssize_t wrote = write(master_, many.data() + done, many.size() - done);
    ASSERT_GT(wrote, 0);
    done += static_cast<size_t>(wrote);
  }
  EXPECT_EQ(ReadPeer(master_, 1), "\x13");
  EXPECT_EQ(ReceiveLine(*line, RingBuffer::kXoffMark - RingBuffer::kXonMark),
            std::string(RingBuffer::kXoffMark - RingBuffer::kXonMark, 'k'));
  EXPECT_EQ(ReadPeer(master_, 1), "\x11");
  line->Close();
}

TEST_F(PtyLineTest, AClosedMasterDropsTheCarrier) {
  std::unique_ptr<Line> line = OpenDescriptorLine(slave_);
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->Carrier());
  close(master_);
  master_ = -1;
  EXPECT_TRUE(WaitCarrierLost(*line));
}

TEST(FdLineTest, AClosedDescriptorOpensNothing) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  close(fds[1]);
  PortTable table = DefaultPortTable();
  ComSetDevice(table, 1, "FD:" + std::to_string(fds[0]));
  EXPECT_EQ(ComOpen(table, 1, 2400), nullptr);
  ComSetDevice(table, 1, "FD:");
  EXPECT_EQ(ComOpen(table, 1, 2400), nullptr);
}

// Stop signals are process-wide, so each one runs in a child of its own:
// whichever the BBS sends, the line loses its caller the way a hang-up
// does, and a second one changes nothing.
TEST(FdLineDeathTest, StopSignalsDropTheCarrier) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int number : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(strsignal(number));
    EXPECT_EXIT(
        {
          int fds[2];
          if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) _exit(2);
          std::unique_ptr<Line> line = OpenDescriptorLine(fds[0]);
          if (!line || !line->Carrier()) _exit(3);
          raise(number);
          if (!Readable(line->WaitFd(), kPatienceMs)) _exit(4);
          raise(number);
          const int code = line->Carrier() || line->Send("x") ? 5 : 0;
          line.reset();
          _exit(code);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// The door's standard input and output as the caller's connection, with
// the port table pointing COM1 at them.
TEST(FdLineTest, StdioLineUsesDescriptorsZeroAndOne) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(fds[0], 0);
    dup2(fds[0], 1);
    PortTable table = DefaultPortTable();
    ComSetDevice(table, 1, "STDIO");
    std::unique_ptr<Line> line = ComOpen(table, 1, 19200);
    if (!line) _exit(2);
    std::string got = ReceiveLine(*line, 2);
    const int code = line->Send("got " + got) ? 0 : 3;
    line.reset();
    _exit(code);
  }
  ASSERT_EQ(write(fds[1], "hi", 2), 2);
  EXPECT_EQ(ReadPeer(fds[1], 6), "got hi");
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace kavro
