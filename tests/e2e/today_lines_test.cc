// Today's callers on every line a host hands the door, end to end: a raw
// client's telnet bytes on a pty, on a socket as standard I/O, on FD:3 and
// on DOOR32.SYS's socket; clients in line mode; the character set found
// late or from the client's environment; a client that stops reading; and
// floods that must neither grow the door nor reach a prompt.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bbs_dir.h"
#include "door_process.h"
#include "records.h"

namespace kavro_e2e {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using Clock = std::chrono::steady_clock;

constexpr char kIac = '\xFF', kSb = '\xFA', kSe = '\xF0', kWill = '\xFB', kDo = '\xFD',
               kDont = '\xFE';
constexpr char kWindowSize = 31, kTerminalType = 24, kNewEnviron = 39;

std::string Cmd(char verb, char option) { return {kIac, verb, option}; }

// A subnegotiation, its 0xFF doubled inside.
std::string Sub(char option, std::string_view body) {
  std::string out = {kIac, kSb, option};
  for (char c : body) {
    out += c;
    if (c == kIac) out += c;
  }
  return out + std::string{kIac, kSe};
}

std::string Naws(int columns, int rows) {
  const std::string body = {static_cast<char>(columns >> 8), static_cast<char>(columns & 0xFF),
                            static_cast<char>(rows >> 8), static_cast<char>(rows & 0xFF)};
  return Sub(kWindowSize, body);
}

// Every window width from 1 to 255: among them 66 ("B"), 81 ("Q") and 84
// ("T"), each a main-menu key were it taken for one.
std::string EveryWidth() {
  std::string out;
  for (int columns = 1; columns <= 255; ++columns) out += Naws(columns, 24);
  return out;
}

// PuTTY's telnet opening, sent before the door says anything.
const std::string kPuttyOpening = Cmd(kWill, kWindowSize) + Cmd(kWill, 32) +
                                  Cmd(kWill, kTerminalType) + Cmd(kWill, kNewEnviron) +
                                  Cmd(kDo, 1) + Cmd(kWill, 3) + Cmd(kDo, 3);

// What a telnet client shows of the door's bytes: commands and
// subnegotiations taken out, IAC IAC as one 0xFF.
std::string WithoutTelnet(std::string_view bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != kIac) {
      out += bytes[i];
      continue;
    }
    if (++i >= bytes.size()) break;
    const char verb = bytes[i];
    if (verb == kIac) {
      out += kIac;
    } else if (verb == kSb) {
      while (i + 1 < bytes.size() && !(bytes[i] == kIac && bytes[i + 1] == kSe)) ++i;
      ++i;
    } else if (static_cast<uint8_t>(verb) >= 251) {
      ++i;
    }
  }
  return out;
}

// Where what followed the last `text` the door sent begins: what came in
// the same read as the text counts as after it.
size_t After(const DoorProcess& door, std::string_view text) {
  const size_t at = door.received().rfind(text);
  return at == std::string::npos ? door.received().size() : at + text.size();
}

// Reads what the door sends for a while (a text that never comes).
void Collect(DoorProcess& door, std::chrono::milliseconds span) {
  door.WaitFor("\x01never\x01", span, door.received().size());
}

struct Wiring {
  const char* name;
  CallerLink link;
  const char* config;  // KAVRO.CFG
  bool door32 = false;  // DOOR32.SYS hands the socket over as descriptor 3
};

class TodayLines : public ::testing::Test {
 protected:
  BbsDir bbs;
  std::vector<std::string> lines = SampleDoorLines();

  std::unique_ptr<DoorProcess> Start(const Wiring& wiring, std::optional<std::string> faketime = {}) {
    lines[8] = bbs.path() + "/";
    bbs.Write("KAVRO.CFG", wiring.config);
    DoorOptions options;
    options.cwd = bbs.path();
    options.link = wiring.link;
    options.faketime = faketime;
    if (wiring.door32) {
      // Telnet (2) on handle 3, 60 minutes, ANSI, node 2.
      bbs.Write("DOOR32.SYS",
                "2\r\n3\r\n38400\r\nTest BBS\r\n1\r\nJohn Doe\r\nJOHN DOE\r\n20\r\n60\r\n1\r\n2\r\n");
      options.args = {bbs.File("DOOR32.SYS")};
    } else {
      bbs.WriteDoorFile(lines);
      options.args = {bbs.File("SFDOORS.DAT")};
    }
    return std::make_unique<DoorProcess>(options);
  }
  std::string Report(DoorProcess& door) { return "\n" + door.received() + door.stderr_text(); }
};

class LineSetupTest : public TodayLines, public ::testing::WithParamInterface<Wiring> {};

// Window sizes of every width at a pause and at the main menu, and PuTTY's
// opening at the news screen's pause: no key for any prompt, nothing the
// caller would see. The door then takes the caller's own keys as ever.
TEST_P(LineSetupTest, TelnetsBytesAreNoKeysAtAPauseOrTheMenu) {
  bbs.Write("KAVRO.ANS", "Today's news\r\n");
  auto door = Start(GetParam());
  ASSERT_TRUE(door->Expect("< ENTER >")) << Report(*door);
  size_t mark = After(*door, "< ENTER >");
  door->Type(kPuttyOpening);
  door->Type(EveryWidth());
  Collect(*door, 1s);
  EXPECT_EQ(WithoutTelnet(door->received().substr(mark)), "") << Report(*door);
  door->Type("\r");
  ASSERT_TRUE(door->Expect("[y/N]")) << Report(*door);
  door->Type("n");
  ASSERT_TRUE(door->Expect("Daily Lotto? ")) << Report(*door);
  door->Type("n");
  // The menu's prompt, and the colour its answer is echoed in.
  ASSERT_TRUE(door->Expect("MAIN MENU >\x1b[1;33m")) << Report(*door);
  mark = After(*door, "MAIN MENU >\x1b[1;33m");
  door->Type(EveryWidth());
  Collect(*door, 1s);
  EXPECT_EQ(WithoutTelnet(door->received().substr(mark)), "") << Report(*door);
  door->Type("?");
  ASSERT_TRUE(door->Expect("< ENTER >")) << Report(*door);
  door->Type("\r");
  ASSERT_TRUE(door->Expect("MAIN MENU >")) << Report(*door);
  door->Type("q");
  ASSERT_EQ(door->Wait(), 0) << Report(*door);
  EXPECT_NE(door->received().find(", and come again!"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Setups, LineSetupTest,
    ::testing::Values(Wiring{"Pty", CallerLink::kPty, "PORT1=STDIO\r\nHOSTB=OTHER\r\n"},
                      Wiring{"PtyTelnetOn", CallerLink::kPty, "PORT1=STDIO\r\nTELNT=ON\r\n"},
                      Wiring{"SocketOnStdio", CallerLink::kSocketStdio, "PORT1=STDIO\r\nHOSTB=OTHER\r\n"},
                      Wiring{"SocketOnStdioTelnetOn", CallerLink::kSocketStdio,
                            "PORT1=STDIO\r\nTELNT=ON\r\n"},
                      Wiring{"SocketNamedFd3", CallerLink::kSocketFd3, "PORT1=FD:3\r\nHOSTB=OTHER\r\n"},
                      Wiring{"Door32SysSocket", CallerLink::kSocketFd3, "", true}),
    [](const auto& info) { return std::string(info.param.name); });

// A client in line mode (nc, socat, the telnet client when nobody
// negotiates) sends each line with its line end when the caller presses
// Enter; the caller types ahead.
class LineModeTest : public TodayLines, public ::testing::WithParamInterface<Wiring> {
 protected:
  std::unique_ptr<DoorProcess> Greeted(const char* config) {
    Wiring wiring = GetParam();
    wiring.config = config;
    auto door = Start(wiring);
    EXPECT_TRUE(door->Expect("[y/N]")) << Report(*door);
    door->Type("n\r\n");
    EXPECT_TRUE(door->Expect("Daily Lotto? ")) << Report(*door);
    door->Type("n\r\n");
    EXPECT_TRUE(door->Expect("MAIN MENU >")) << Report(*door);
    return door;
  }
};

TEST_P(LineModeTest, EachOfTheFirstTwoQuestionsTakesItsOwnAnswer) {
  auto door = Start(GetParam());
  ASSERT_TRUE(door->Expect("Do you want Special Effects? ")) << Report(*door);
  ASSERT_TRUE(door->Expect("[y/N]")) << Report(*door);
  door->Type("n\r\n");
  ASSERT_TRUE(door->Expect("No! ")) << Report(*door);
  ASSERT_TRUE(door->Expect("Daily Lotto? ")) << Report(*door);
  door->Type("y\r\n");
  ASSERT_TRUE(door->Expect("Yes!")) << Report(*door);
  door->HangUp();
  EXPECT_EQ(door->Wait(), 0);
}

// Where the host takes no time back, the refusal's pause waits.
TEST_P(LineModeTest, ARefusalsPauseWaitsForTheCaller) {
  auto door = Greeted("PORT1=STDIO\r\n");
  door->Type("td\n");
  ASSERT_TRUE(door->Expect("< ENTER >")) << Report(*door);
  const size_t mark = After(*door, "< ENTER >");
  Collect(*door, 1s);
  EXPECT_EQ(door->received().find("MAIN MENU >", mark), std::string::npos) << Report(*door);
  door->Type("\n");
  ASSERT_TRUE(door->Expect("MAIN MENU >")) << Report(*door);
  door->Type("q\n");
  EXPECT_EQ(door->Wait(), 0);
}

TEST_P(LineModeTest, TheGroupsNameIsTheLineTypedForIt) {
  auto door = Greeted("PORT1=STDIO\r\n");
  door->Type("g\n");
  ASSERT_TRUE(door->Expect("Enter Group Name ")) << Report(*door);
  const size_t mark = After(*door, "Enter Group Name ");
  Collect(*door, 500ms);
  EXPECT_EQ(door->received().find("MAIN MENU >", mark), std::string::npos) << Report(*door);
  door->Type("alpha\n");
  ASSERT_TRUE(door->Expect("Unable to find \"ALPHA\".")) << Report(*door);
  door->Type("yes\n");
  ASSERT_TRUE(door->Expect("Enter new password  ")) << Report(*door);
  door->Type("secret\n");
  ASSERT_TRUE(door->Expect("Verify new password ")) << Report(*door);
  door->Type("secret\n");
  ASSERT_TRUE(door->Expect("Enter Group Password ")) << Report(*door);
  door->Type("secret\n");
  ASSERT_TRUE(door->Expect("GROUP OPTIONS ")) << Report(*door);
  door->Type("qp\n");
  ASSERT_TRUE(door->Expect("MAIN MENU >")) << Report(*door);
  door->Type("q\n");
  EXPECT_EQ(door->Wait(), 0);
}

// A host that reads the door file back: the deposit typed ahead in one
// line is made, and the pause after it waits.
TEST_P(LineModeTest, ADepositTypedAheadIsMadeAndThePauseWaits) {
  auto door = Greeted("PORT1=STDIO\r\nHOSTB=OTHER\r\nXFERS=ON\r\n");
  door->Type("td5\r\n");
  ASSERT_TRUE(door->Expect("< ENTER >")) << Report(*door);
  const size_t mark = After(*door, "< ENTER >");
  Collect(*door, 1s);
  EXPECT_EQ(door->received().find("MAIN MENU >", mark), std::string::npos) << Report(*door);
  door->Type("\r\n");
  ASSERT_TRUE(door->Expect("Minutes: \x1b[1;33m5\n\r")) << Report(*door);
  ASSERT_TRUE(door->Expect("MAIN MENU >")) << Report(*door);
  door->Type("q\r\n");
  ASSERT_EQ(door->Wait(), 0);
  EXPECT_EQ(bbs.ReadLines("SFDOORS.DAT")[15], "-300");
  EXPECT_EQ(MinutesOf(bbs.Read("KAVRO.USR")), 5);
}

INSTANTIATE_TEST_SUITE_P(
    Setups, LineModeTest,
    ::testing::Values(Wiring{"Pty", CallerLink::kPty, "PORT1=STDIO\r\n"},
                      Wiring{"SocketOnStdio", CallerLink::kSocketStdio, "PORT1=STDIO\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// The character set: a report that comes a second late (a client in line
// mode sends it with the caller's Enter) changes the output from the next
// screen on; the greeting's first line had left long before.
TEST_F(TodayLines, ALateUtf8ReportSwitchesTheNextScreen) {
  bbs.Write("KAVRO.ANS", "\xC9\xCD\xCD\xBB News\r\n");
  bbs.Write("SUPPORT.BBS", "\xC9\xCD\xBB Sponsor\r\n");
  auto door = Start({"SocketOnStdio", CallerLink::kSocketStdio, "PORT1=STDIO\r\n"});
  ASSERT_TRUE(door->Expect("\x1b[6n")) << Report(*door);
  const auto asked = Clock::now();
  ASSERT_TRUE(door->Expect("< ENTER >")) << Report(*door);
  std::this_thread::sleep_until(asked + 1s);
  const std::string before = door->received();
  door->Type("\x1b[7;2R\r\n");
  ASSERT_TRUE(door->Expect("[y/N]")) << Report(*door);
  const std::string after = door->received().substr(before.size());
  // What left before the answer: the greeting's first line, then the
  // news as code page 437 once the half second had passed.
  const size_t first_line = before.find("Active at 14,400 bps on Node 2.\n\r");
  ASSERT_NE(first_line, std::string::npos) << before;
  EXPECT_GT(before.find("\xC9\xCD\xCD\xBB News"), first_line) << before;
  EXPECT_NE(after.find("╔═╗ Sponsor"), std::string::npos) << after;
  door->Type("n\r\n");
  ASSERT_TRUE(door->Expect("Daily Lotto? ")) << Report(*door);
  door->Type("n\r\n");
  ASSERT_TRUE(door->Expect("MAIN MENU >")) << Report(*door);
  door->Type("q\r\n");
  ASSERT_EQ(door->Wait(), 0);
  const std::string log = bbs.Read("CALLERS.TMP");
  EXPECT_NE(log.find("CL: UTF-8 from the next screen on (the terminal's cursor report came late)."),
            std::string::npos)
      << log;
}

// A client on a pty that offers its environment and names UTF-8 there is
// sent UTF-8, its terminal silent; the visit's log says why.
TEST_F(TodayLines, APtyClientWhoseEnvironmentNamesUtf8GetsUtf8) {
  bbs.Write("KAVRO.ANS", "\xC9\xCD\xCD\xBB News\r\n");
  auto door = Start({"Pty", CallerLink::kPty, "PORT1=STDIO\r\nHOSTB=OTHER\r\n"});
  door->Type(Cmd(kWill, kNewEnviron));
  ASSERT_TRUE(door->Expect(Sub(kNewEnviron, "\x01"))) << Report(*door);  // SEND
  door->Type(Sub(kNewEnviron, "\x00\x03LANG\x01"s "C.UTF-8"));
  ASSERT_TRUE(door->Expect("< ENTER >")) << Report(*door);
  EXPECT_NE(door->received().find("╔══╗ News"), std::string::npos) << Report(*door);
  door->HangUp();
  ASSERT_EQ(door->Wait(), 0);
  const std::string log = bbs.Read("CALLERS.TMP");
  EXPECT_NE(log.find("UTF-8 (no cursor report in half a second; the client's environment has "
                     "LANG=C.UTF-8)."),
            std::string::npos)
      << log;
}

// A client that reads nothing more once it has banked: the door's output
// fills the connection and waits, and the visit still ends, at the
// caller's time limit and at a stop signal, with the deposit on both sides.
class StalledClientTest : public TodayLines {
 protected:
  // The deposit of five minutes, then help screens asked for and never read.
  std::unique_ptr<DoorProcess> DepositThenStopReading(std::optional<std::string> faketime) {
    auto door = Start({"SocketOnStdio", CallerLink::kSocketStdio,
                       "PORT1=STDIO\r\nHOSTB=OTHER\r\nXFERS=ON\r\n"},
                      faketime);
    EXPECT_TRUE(door->Expect("[y/N]")) << Report(*door);
    door->Type("n\r\n");
    EXPECT_TRUE(door->Expect("Daily Lotto? ")) << Report(*door);
    door->Type("n\r\n");
    EXPECT_TRUE(door->Expect("MAIN MENU >")) << Report(*door);
    door->Type("td5\r\n");
    EXPECT_TRUE(door->Expect("< ENTER >")) << Report(*door);
    door->Type("\r\n");
    EXPECT_TRUE(door->Expect("MAIN MENU >")) << Report(*door);
    // Each "?" a help screen or the key that ends its pause.
    door->Type(std::string(4000, '?'));
    return door;
  }
  void ExpectTheDepositOnBothSides() {
    EXPECT_EQ(bbs.ReadLines("SFDOORS.DAT")[15], "-300");
    EXPECT_EQ(MinutesOf(bbs.Read("KAVRO.USR")), 5);
  }
};

TEST_F(StalledClientTest, TheVisitEndsAtTheTimeLimit) {
  if (FakeTimeLibrary().empty()) GTEST_SKIP() << "faketime is not installed";
  // Seven minutes, five of them banked: the last minute comes a minute (3 s
  // here) after the deposit.
  lines[13] = "7";
  auto door = DepositThenStopReading("+0 x20");
  const auto stalled = Clock::now();
  ASSERT_EQ(door->Wait(20s, /*reading=*/false), 0) << door->stderr_text();
  EXPECT_LT(Clock::now() - stalled, 10s);
  ExpectTheDepositOnBothSides();
  const std::string log = bbs.Read("CALLERS.TMP");
  EXPECT_NE(log.find("CL: Taken for gone (the caller's time ran out while the door's output "
                     "waited for them to read it)."),
            std::string::npos)
      << log;
}

TEST_F(StalledClientTest, AStopSignalEndsTheVisitWithinTwoSeconds) {
  auto door = DepositThenStopReading(std::nullopt);
  std::this_thread::sleep_for(1s);  // the output has filled the connection
  const auto stopped = Clock::now();
  kill(door->pid(), SIGTERM);
  ASSERT_EQ(door->Wait(5s, /*reading=*/false), 0) << door->stderr_text();
  EXPECT_LT(Clock::now() - stopped, 2s);
  ExpectTheDepositOnBothSides();
}

// Floods at an amount prompt: however much comes, the door stays small,
// takes nothing of telnet's for a key, and the amount typed after the flood
// is the deposit.
struct Flood {
  const char* name;
  CallerLink link;
  std::string (*bytes)();
};

// A sanitizer's build of the door is several times bigger and slower: it
// gets a tenth of each flood, within the tests' time limit, and its peak
// memory, the sanitizer's more than the door's, is not held to the bound.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
constexpr size_t Sized(size_t bytes) { return kSanitized ? bytes / 10 : bytes; }

std::string Paste40Mb() {
  const std::string text = "The quick brown fox jumps over the lazy dog; pack my box. ";
  std::string out;
  out.reserve(Sized(40u << 20));
  while (out.size() < Sized(40u << 20)) out += text;
  return out;
}
std::string TenMbOfFf() { return std::string(Sized(10u << 20), kIac); }
// A million negotiations, window sizes among them whose width and height
// bytes are digits ("51" wide, "49" high), terminal types and commands that
// ask for nothing.
std::string MillionNegotiations() {
  const std::string one[] = {Cmd(kWill, kWindowSize), Naws(0x35, 0x31), Cmd(kDo, 1),
                             Cmd(kDont, 1), Cmd(kWill, kTerminalType),
                             Sub(kTerminalType, "\x00xterm-256color"s), "\xFF\xF6"s, "\xFF\xF4"s,
                             Naws(0x39, 0x38), Cmd(kWill, kNewEnviron)};
  std::string out;
  for (int i = 0; i < 1'000'000; ++i) out += one[i % 10];
  return out;
}

class FloodTest : public TodayLines, public ::testing::WithParamInterface<Flood> {};

TEST_P(FloodTest, StaysSmallAndTheAmountAfterItIsTheDeposit) {
  const Wiring wiring{"flood", GetParam().link, "PORT1=STDIO\r\nHOSTB=OTHER\r\nXFERS=ON\r\n"};
  auto door = Start(wiring);
  ASSERT_TRUE(door->Expect("[y/N]")) << Report(*door);
  door->Type("n");
  ASSERT_TRUE(door->Expect("Daily Lotto? ")) << Report(*door);
  door->Type("n");
  ASSERT_TRUE(door->Expect("MAIN MENU >")) << Report(*door);
  door->Type("td");
  ASSERT_TRUE(door->Expect("Amount: ")) << Report(*door);
  const std::string flood = GetParam().bytes();
  // Written beside the reads, so that the door's answers never fill up
  // while the flood waits for the door.
  std::thread writer([&] { door->Type(flood + "5\r"); });
  const bool paused = door->Expect("< ENTER >", 100s);
  writer.join();
  ASSERT_TRUE(paused) << door->stderr_text();
  door->Type("\r");
  ASSERT_TRUE(door->Expect("MAIN MENU >")) << door->stderr_text();
  const long peak_kb = door->PeakRssKb();
  ASSERT_GT(peak_kb, 0);
  if (!kSanitized) {
    EXPECT_LT(peak_kb, 16 * 1024);
  }
  door->Type("q");
  ASSERT_EQ(door->Wait(), 0) << door->stderr_text();
  EXPECT_EQ(MinutesOf(bbs.Read("KAVRO.USR")), 5);
  EXPECT_EQ(bbs.ReadLines("SFDOORS.DAT")[15], "-300");
  // No flow control went back, however much came.
  EXPECT_EQ(WithoutTelnet(door->received()).find('\x13'), std::string::npos);
  RecordProperty("peak_rss_kb", std::to_string(peak_kb));
}

INSTANTIATE_TEST_SUITE_P(
    Floods, FloodTest,
    ::testing::Values(Flood{"Paste40MbOnASocket", CallerLink::kSocketStdio, Paste40Mb},
                      Flood{"Paste40MbOnAPty", CallerLink::kPty, Paste40Mb},
                      Flood{"TenMbOfFf", CallerLink::kSocketStdio, TenMbOfFf},
                      Flood{"AMillionNegotiations", CallerLink::kSocketStdio, MillionNegotiations}),
    [](const auto& info) { return std::string(info.param.name); });

// Synchronet speaks telnet with the caller itself and hands a door the
// caller's bytes, a client's IAC IAC undoubled to one 0xFF (and, in its raw
// TCP mode, a client's negotiation passed through as bytes). A 0xFF is then
// the caller's own byte: the key after it is a key, and the door never
// starts telnet of its own.
TEST_F(TodayLines, OnSynchronetsLineA0xFfIsTheCallersByteAndNoTelnet) {
  auto door = Start({"Pty", CallerLink::kPty, "PORT1=STDIO\r\n"});
  ASSERT_TRUE(door->Expect("[y/N]")) << Report(*door);
  door->Type("n");
  ASSERT_TRUE(door->Expect("Daily Lotto? ")) << Report(*door);
  door->Type("n");
  ASSERT_TRUE(door->Expect("MAIN MENU >")) << Report(*door);
  door->Type(Cmd(kDo, 1) + Cmd(kWill, 3));
  door->Type("\xFF" "t");
  ASSERT_TRUE(door->Expect("(D)eposit or (W)ithdraw: ")) << Report(*door);
  door->HangUp();
  ASSERT_EQ(door->Wait(), 0) << Report(*door);
  EXPECT_EQ(door->received().find(kIac), std::string::npos) << Report(*door);
  const std::string log = bbs.Read("CALLERS.TMP");
  EXPECT_NE(log.find("CL: No telnet (the host speaks telnet with the caller and hands the door the "
                     "caller's bytes)"),
            std::string::npos)
      << log;
}

// PORT1=STDIO with standard input at its end: a caller gone before the
// greeting, found by the first carrier test every time. The drop file is
// Synchronet's, whose standard I/O relays standard error to the caller, so
// the sysop's line is in the log the visit leaves, one for each visit.
TEST_F(TodayLines, StandardInputAtItsEndIsALostCallerAtStartUp) {
  for (int visit = 0; visit < 16; ++visit) {
    SCOPED_TRACE(visit);
    auto door = Start({"NoCaller", CallerLink::kNoCaller, "PORT1=STDIO\r\n"});
    ASSERT_EQ(door->Wait(), 0) << door->stderr_text();
    const std::string log = bbs.Read("CALLERS.TMP");
    size_t lost = 0;
    for (size_t at = log.find("Sorry, we lost the user"); at != std::string::npos;
         at = log.find("Sorry, we lost the user", at + 1))
      ++lost;
    EXPECT_EQ(lost, static_cast<size_t>(visit + 1)) << log;
    EXPECT_EQ(door->received(), "");
    EXPECT_FALSE(bbs.Exists("KAVRO.USR"));
  }
}

}  // namespace
}  // namespace kavro_e2e
