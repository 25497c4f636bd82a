// The serial line end to end: the real binary on a COM port whose device
// is one end of a socat pty pair standing in for a null-modem cable, with
// the caller at the other end. A visit at the locked and at the caller's
// rate, a caller who hangs up, and ports that cannot be opened.
#include <gtest/gtest.h>

// Kernel termios, to read the rate the door set on the device.
#include <asm/termbits.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "bbs_dir.h"
#include "caller_end.h"
#include "door_process.h"

namespace kavro_e2e {
namespace {

using namespace std::chrono_literals;

// The CP437 block that starts the locked-rate line, as the headless
// console writes it.
constexpr char kBlock[] = "\xE2\x96\xA0";

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

ino_t Inode(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_ino;
}

// Two pseudo-terminals joined by socat: the door's end and the caller's.
class NullModem {
 public:
  explicit NullModem(const std::string& dir)
      : door_end_(dir + "/door"), caller_end_(dir + "/caller") {
    pid_ = fork();
    if (pid_ == 0) {
      const int null_fd = open("/dev/null", O_RDWR);
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
      const std::string a = "pty,raw,echo=0,link=" + door_end_;
      // wait-slave: socat holds no descriptor of the caller's end, so the
      // caller closing it ends socat, which hangs up the door's end.
      const std::string b = "pty,raw,echo=0,wait-slave,link=" + caller_end_;
      execlp("socat", "socat", a.c_str(), b.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    struct stat st {};
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
      if (stat(door_end_.c_str(), &st) == 0 && stat(caller_end_.c_str(), &st) == 0) {
        ready_ = true;
        break;
      }
      std::this_thread::sleep_for(10ms);
    }
  }
  ~NullModem() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  NullModem(const NullModem&) = delete;
  NullModem& operator=(const NullModem&) = delete;

  bool ready() const { return ready_; }
  const std::string& door_end() const { return door_end_; }
  // The caller picks up their end of the cable.
  std::unique_ptr<CallerEnd> Caller() const {
    const int fd = open(caller_end_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    return fd >= 0 ? std::make_unique<CallerEnd>(fd) : nullptr;
  }
  // The rate the device runs at now.
  speed_t DoorEndRate() const {
    termios2 mode{};
    const int fd = open(door_end_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    if (ioctl(fd, TCGETS2, &mode) != 0) mode.c_ospeed = 0;
    close(fd);
    return mode.c_ospeed;
  }

 private:
  std::string door_end_, caller_end_;
  pid_t pid_ = -1;
  bool ready_ = false;
};

class SerialTest : public ::testing::Test {
 protected:
  BbsDir bbs;
  std::vector<std::string> lines = SampleDoorLines();

  void SetUp() override {
    lines[4] = "2400";  // the caller's connection
    lines[8] = bbs.path() + "/";
  }
  void UseRate(bool callers_rate) { lines[18] = callers_rate ? "TRUE" : "FALSE"; }
  std::unique_ptr<DoorProcess> Start() {
    bbs.WriteDoorFile(lines);
    DoorOptions options;
    options.cwd = bbs.path();
    options.args = {bbs.File("SFDOORS.DAT")};
    return std::make_unique<DoorProcess>(options);
  }
  static std::string Report(DoorProcess& door, const CallerEnd& caller) {
    return "\n-- caller received:\n" + caller.received() + "\n-- door's stderr:\n" +
           door.stderr_text();
  }
};

struct RateCase {
  bool callers_rate;  // CallerRateText
  speed_t on_line;
};

class SerialRateTest : public SerialTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(SerialRateTest, AVisitOverTheCable) {
  NullModem cable(bbs.path());
  ASSERT_TRUE(cable.ready()) << "socat made no pty pair";
  bbs.Write("KAVRO.CFG", "PORT1=" + cable.door_end() + "\r\n");
  UseRate(GetParam().callers_rate);
  auto caller = cable.Caller();
  ASSERT_NE(caller, nullptr);
  auto door = Start();

  ASSERT_TRUE(caller->Expect("Active at 2,400 bps on Node 2.\n\r")) << Report(*door, *caller);
  ASSERT_TRUE(caller->Expect("Welcome ")) << Report(*door, *caller);
  ASSERT_TRUE(caller->Expect("[y/N]")) << Report(*door, *caller);
  caller->Type("n");
  // The first visit of the day offers the daily lotto.
  ASSERT_TRUE(caller->Expect("Daily Lotto? ")) << Report(*door, *caller);
  caller->Type("n");
  ASSERT_TRUE(caller->Expect("No! ")) << Report(*door, *caller);
  ASSERT_TRUE(caller->Expect("[KAVRO] MAIN MENU >")) << Report(*door, *caller);
  EXPECT_EQ(cable.DoorEndRate(), GetParam().on_line);
  caller->Type("q");
  ASSERT_TRUE(caller->Expect("Thank you John, and come again!")) << Report(*door, *caller);
  ASSERT_EQ(door->Wait(), 0) << Report(*door, *caller);

  const std::string locked = std::string(kBlock) + " DTE Locked at 19,200 bps.  IRQ=4\n";
  EXPECT_EQ(Has(door->stderr_text(), locked), !GetParam().callers_rate) << door->stderr_text();
  // Local-screen lines never reach the caller, nor the door's standard output.
  EXPECT_FALSE(Has(caller->received(), "DTE Locked"));
  EXPECT_EQ(door->received(), "");
}

INSTANTIATE_TEST_SUITE_P(Rates, SerialRateTest,
                         ::testing::Values(RateCase{.callers_rate = false, .on_line = 19200},
                                           RateCase{.callers_rate = true, .on_line = 2400}),
                         [](const auto& info) {
                           return info.param.callers_rate ? "AtTheCallersRate" : "AtTheLockedRate";
                         });

// What a modem caller receives is unchanged, byte for byte: the whole
// transcript of a scripted visit (a refused deposit with its pause, the
// help screen with its pause, the quit) against the one recorded from the
// door before today's callers' lines were added beside the serial one.
TEST_F(SerialTest, AVisitsTranscriptIsUnchangedByteForByte) {
  NullModem cable(bbs.path());
  ASSERT_TRUE(cable.ready()) << "socat made no pty pair";
  bbs.Write("KAVRO.CFG", "PORT1=" + cable.door_end() + "\r\n");
  bbs.Write("KAVRO.ANS", "\x1b[2J\xC9\xCD\xCD\xBB News \xB0\xB1\xB2\r\n");
  UseRate(true);
  auto caller = cable.Caller();
  ASSERT_NE(caller, nullptr);
  auto door = Start();
  const std::vector<std::pair<std::string, std::string>> steps = {
      {"< ENTER >", "\r"},        {"[y/N]", "n"},
      {"Daily Lotto? ", "n"},     {"MAIN MENU >", "t"},
      {"(D)eposit or (W)ithdraw: ", "d"}, {"< ENTER >", "\r"},
      {"MAIN MENU >", "?"},       {"< ENTER >", "\r"},
      {"MAIN MENU >", "q"},       {"Thank you John, and come again!", ""}};
  for (const auto& [wait_for, type] : steps) {
    ASSERT_TRUE(caller->Expect(wait_for)) << Report(*door, *caller);
    caller->Type(type);
  }
  ASSERT_EQ(door->Wait(), 0) << Report(*door, *caller);
  caller->WaitFor("\x01never\x01", std::chrono::milliseconds(200));
  std::ifstream golden(std::string(KAVRO_SOURCE_DIR) + "/tests/e2e/transcripts/serial_visit.bin",
                       std::ios::binary);
  const std::string expected{std::istreambuf_iterator<char>(golden), {}};
  ASSERT_FALSE(expected.empty());
  EXPECT_TRUE(caller->received() == expected) << Report(*door, *caller);
}

TEST_F(SerialTest, ACallerWhoHangsUpIsALostCarrier) {
  NullModem cable(bbs.path());
  ASSERT_TRUE(cable.ready()) << "socat made no pty pair";
  bbs.Write("KAVRO.CFG", "PORT1=" + cable.door_end() + "\r\n");
  UseRate(false);
  auto caller = cable.Caller();
  ASSERT_NE(caller, nullptr);
  auto door = Start();
  const ino_t before = Inode(bbs.File("SFDOORS.DAT"));
  ASSERT_TRUE(caller->Expect("[y/N]")) << Report(*door, *caller);
  caller->Type("n");
  // The first visit of the day offers the daily lotto.
  ASSERT_TRUE(caller->Expect("Daily Lotto? ")) << Report(*door, *caller);
  caller->Type("n");
  ASSERT_TRUE(caller->Expect("[KAVRO] MAIN MENU >")) << Report(*door, *caller);

  caller->HangUp();
  ASSERT_EQ(door->Wait(), 0) << door->stderr_text();
  EXPECT_TRUE(Has(door->stderr_text(), "[USER HUNG-UP]\n")) << door->stderr_text();
  // The visit ended normally: the account is saved and the door file handed back.
  EXPECT_NE(Inode(bbs.File("SFDOORS.DAT")), before);
  EXPECT_EQ(bbs.ReadLines("SFDOORS.DAT"), lines);
  EXPECT_EQ(bbs.Read("KAVRO.USR").size(), 61u);
  EXPECT_EQ(door->received(), "");
}

struct OpenFailureCase {
  const char* name;
  bool callers_rate;
  std::string irq_line;  // a KAVRO.CFG line, or none
  std::string first, second;
};

class PortOpenFailureTest : public SerialTest,
                            public ::testing::WithParamInterface<OpenFailureCase> {};

TEST_P(PortOpenFailureTest, EndsWithCodeOneAndLeavesTheDoorFile) {
  const OpenFailureCase& c = GetParam();
  bbs.Write("NOTAPORT", "");
  bbs.Write("KAVRO.CFG", "PORT1=" + bbs.File("NOTAPORT") + "\r\n" + c.irq_line);
  UseRate(c.callers_rate);
  bbs.WriteDoorFile(lines);
  const std::string before = bbs.Read("SFDOORS.DAT");
  const ino_t inode = Inode(bbs.File("SFDOORS.DAT"));

  DoorOptions options;
  options.cwd = bbs.path();
  options.args = {bbs.File("SFDOORS.DAT")};
  DoorProcess door(options);
  ASSERT_EQ(door.Wait(), 1) << door.stderr_text();
  // Each on a line of its own on standard error, which is not the caller's.
  EXPECT_TRUE(Has(door.stderr_text(),
                  "kavro: node 2: " + c.first + "\nkavro: node 2: " + c.second + "\n"))
      << door.stderr_text();
  EXPECT_FALSE(Has(door.stderr_text(), "DTE Locked"));
  EXPECT_EQ(door.received(), "");
  EXPECT_EQ(bbs.Read("SFDOORS.DAT"), before);
  EXPECT_EQ(Inode(bbs.File("SFDOORS.DAT")), inode);
  EXPECT_EQ(bbs.Read("NOTAPORT"), "");
  EXPECT_FALSE(bbs.Exists("KAVRO.USR"));
}

INSTANTIATE_TEST_SUITE_P(
    Ports, PortOpenFailureTest,
    ::testing::Values(OpenFailureCase{.name = "LockedRate",
                                      .callers_rate = false,
                                      .irq_line = "",
                                      .first = "KAVRO: Unable to open port. (DTE=True)",
                                      .second = "COM1:19200N81 IRQ=4"},
                      OpenFailureCase{.name = "LockedRateOtherIrq",
                                      .callers_rate = false,
                                      .irq_line = "IRQC1=5\r\n",
                                      .first = "KAVRO: Unable to open port. (DTE=True)",
                                      .second = "COM1:19200N81 IRQ=5"},
                      OpenFailureCase{.name = "CallersRate",
                                      .callers_rate = true,
                                      .irq_line = "",
                                      .first = "KAVRO: Unable to open port. (DTE=False)",
                                      .second = "COM1:2400N81 IRQ=4"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kavro_e2e
