// Lines over descriptors against real sockets, pseudo-terminals and pipes:
// bytes both ways, Delete and XON/XOFF as data, input read only as far as
// asked, writes that find no room waiting under the rules handed in,
// carrier loss, raw mode on a cooked terminal and its restoration, and one
// write per text sent.
#include "term/line/stream_line.h"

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

#include <sys/ioctl.h>

#include <atomic>
#include <thread>

#include "term/line/caller_line.h"
#include "term/line/com_ports.h"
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

// Input is read only as far as the door asks: the rest waits in the
// kernel, where it slows the client, and none of it is lost.
TEST_F(SocketLineTest, InputIsReadOnlyAsFarAsAskedAndNoneIsLost) {
  std::string sent;
  for (int i = 0; i < 20000; ++i) sent += static_cast<char>('a' + i % 26);
  PeerSends(sent);
  uint8_t buffer[100];
  ASSERT_TRUE(Readable(line_->WaitFd(), kPatienceMs));
  ASSERT_EQ(line_->ReceiveSome(buffer, sizeof buffer), sizeof buffer);
  int waiting = 0;
  ASSERT_EQ(ioctl(fds_[0], FIONREAD, &waiting), 0);
  EXPECT_EQ(waiting, 20000 - 100);
  std::string got(reinterpret_cast<char*>(buffer), sizeof buffer);
  got += ReceiveLine(*line_, sent.size() - got.size());
  EXPECT_TRUE(got == sent);
  // No flow control went back.
  EXPECT_FALSE(Readable(fds_[1], 100));
}

// A caller who reads nothing: each write that finds no room waits in
// poll(), asking the output wait about once a second how long it may go
// on; when it says no more, the caller is gone.
TEST_F(SocketLineTest, AWriteThatFindsNoRoomWaitsAsLongAsTheOutputWaitAllows) {
  std::vector<int64_t> asked;
  line_->SetOutputWait([&](int64_t stalled_ms) {
    asked.push_back(stalled_ms);
    return asked.size() < 2;
  });
  const std::string screen(1 << 20, '#');
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(line_->Send(screen));
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_GE(asked[0], StreamLine::kOutputLookMs - 50);
  EXPECT_GT(asked[1], asked[0]);
  EXPECT_LT(took, std::chrono::milliseconds(3 * StreamLine::kOutputLookMs));
  EXPECT_FALSE(line_->Carrier());
  EXPECT_TRUE(Readable(line_->WaitFd(), 0));
  EXPECT_FALSE(line_->Send("more"));
  // The host's socket itself was never made non-blocking.
  EXPECT_EQ(fcntl(fds_[0], F_GETFL) & O_NONBLOCK, 0);
}

// Whatever the output wait would allow, the caller hanging up ends it at once.
TEST_F(SocketLineTest, AHangUpEndsAWriteThatFindsNoRoomAtOnce) {
  line_->SetOutputWait([](int64_t) { return true; });
  std::thread peer([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    close(fds_[1]);
    fds_[1] = -1;
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(line_->Send(std::string(1 << 22, '#')));
  peer.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(StreamLine::kOutputLookMs));
  EXPECT_FALSE(line_->Carrier());
}

TEST_F(SocketLineTest, CloseLeavesTheConnectionOpen) {
  line_->Close();
  EXPECT_NE(fcntl(fds_[0], F_GETFD), -1);
  ASSERT_EQ(write(fds_[0], "still here", 10), 10);
  EXPECT_EQ(ReadPeer(fds_[1], 10), "still here");
  EXPECT_FALSE(line_->Send("after close"));
}

TEST(StreamLineTest, OneWritePerText) {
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

TEST(StreamLineTest, ANonBlockingDescriptorStillGetsTheWholeText) {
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

// On a terminal XON and XOFF are the caller's bytes too, and however much
// the caller types ahead, no flow control goes back.
TEST_F(PtyLineTest, XonAndXoffAreDataAndNoFlowControlGoesBack) {
  std::unique_ptr<Line> line = OpenDescriptorLine(slave_);
  ASSERT_NE(line, nullptr);
  ASSERT_EQ(write(master_, "b\x11" "c\x13" "d", 5), 5);
  EXPECT_EQ(ReceiveLine(*line, 5), "b\x11" "c\x13" "d");
  const std::string many(3000, 'k');
  ASSERT_EQ(write(master_, many.data(), many.size()), static_cast<ssize_t>(many.size()));
  EXPECT_FALSE(Readable(master_, 300));
  EXPECT_EQ(ReceiveLine(*line, many.size()), many);
  EXPECT_FALSE(Readable(master_, 100));
  // The host's open file keeps its flags; the line reads and writes
  // through a copy of its own.
  EXPECT_EQ(fcntl(slave_, F_GETFL) & O_NONBLOCK, 0);
  line->Close();
}

// A hang-up wakes the door's wait at once, as a socket's does.
TEST_F(PtyLineTest, AClosedMasterDropsTheCarrierAndWakesTheWaitAtOnce) {
  std::unique_ptr<Line> line = OpenDescriptorLine(slave_);
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->Carrier());
  EXPECT_FALSE(Readable(line->WaitFd(), 0));
  const auto start = std::chrono::steady_clock::now();
  close(master_);
  master_ = -1;
  EXPECT_TRUE(Readable(line->WaitFd(), kPatienceMs));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
  EXPECT_TRUE(WaitCarrierLost(*line));
}

// Standard input at its end (/dev/null) is a caller gone at the very first
// carrier test, every time.
TEST(StreamLineTest, AnInputAtItsEndIsFoundByTheFirstCarrierTest) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const int null_fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(null_fd, 0);
  for (int i = 0; i < 50; ++i) {
    StreamLineSetup setup;
    setup.in_fd = null_fd;
    setup.out_fd = out[1];
    std::unique_ptr<StreamLine> line = StreamLine::Start(setup);
    ASSERT_NE(line, nullptr);
    ASSERT_FALSE(line->Carrier()) << "at try " << i;
  }
  close(null_fd);
  close(out[0]);
  close(out[1]);
}

// Pipes as a host's standard I/O: the door's output leaves whole through a
// full pipe that is read slowly, and the host's pipe stays blocking.
TEST(StreamLineTest, PipesCarryEverythingAndKeepTheirFlags) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  StreamLineSetup setup;
  setup.in_fd = in[0];
  setup.out_fd = out[1];
  std::unique_ptr<StreamLine> line = StreamLine::Start(setup);
  ASSERT_NE(line, nullptr);
  const std::string text(1 << 20, 'p');
  std::string got;
  std::thread peer([&] { got = ReadPeer(out[0], text.size()); });
  EXPECT_TRUE(line->Send(text));
  peer.join();
  EXPECT_TRUE(got == text);
  ASSERT_EQ(write(in[1], "keys", 4), 4);
  EXPECT_EQ(ReceiveLine(*line, 4), "keys");
  EXPECT_EQ(fcntl(in[0], F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(fcntl(out[1], F_GETFL) & O_NONBLOCK, 0);
  line->Close();
  for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
}

TEST(StreamLineTest, AClosedDescriptorOpensNothing) {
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
TEST(StreamLineDeathTest, StopSignalsDropTheCarrier) {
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

// A stop signal ends a write that waits for room at once, whatever the
// output wait would allow.
TEST(StreamLineDeathTest, AStopSignalEndsAWriteThatFindsNoRoom) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) _exit(2);
        std::unique_ptr<Line> line = OpenDescriptorLine(fds[0]);
        if (!line) _exit(3);
        line->SetOutputWait([](int64_t) { return true; });
        std::thread stopper([] {
          std::this_thread::sleep_for(std::chrono::milliseconds(200));
          raise(SIGTERM);
        });
        const auto start = std::chrono::steady_clock::now();
        const bool sent = line->Send(std::string(1 << 22, '#'));
        const auto took = std::chrono::steady_clock::now() - start;
        stopper.join();
        _exit(sent ? 4 : took < std::chrono::milliseconds(800) ? 0 : 5);
      },
      ::testing::ExitedWithCode(0), "");
}

// The door's standard input and output as the caller's connection, with
// the port table pointing COM1 at them.
TEST(StreamLineTest, StdioLineUsesDescriptorsZeroAndOne) {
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
