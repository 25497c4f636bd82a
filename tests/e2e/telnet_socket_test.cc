// Callers on a TCP socket, as a telnet BBS hands them over: a raw client
// and a telnet client on the door's "FD:n" line. The door speaks telnet
// there, reads the caller's keys whole and asks the caller's terminal for
// its character set.
#include <gtest/gtest.h>

#include <filesystem>

#include <thread>

#include "bbs_dir.h"
#include "socket_caller.h"

namespace kavro_e2e {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using namespace telnet_bytes;

class TelnetSocketTest : public ::testing::Test {
 protected:
  BbsDir bbs;
  std::vector<std::string> lines = SampleDoorLines();

  void SetUp() override {
    lines[8] = bbs.path() + "/";
    bbs.WriteDoorFile(lines);
    // A host that reads the door file back (HOSTB=OTHER, XFERS=ON): SFDOORS.DAT
    // alone names one that cannot take a time deposit.
    bbs.Write("KAVRO.CFG", "PORT1=FD:3\r\nHOSTB=OTHER\r\nXFERS=ON\r\n");
  }
  SocketDoorOptions Options(const TelnetClientSetup& client) {
    SocketDoorOptions options;
    options.cwd = bbs.path();
    options.args = {bbs.File("SFDOORS.DAT")};
    options.client = client;
    return options;
  }
  static TelnetClientSetup RawClient() {
    TelnetClientSetup raw;
    raw.answers = false;
    return raw;
  }
  // A time deposit of five minutes, each amount ended with `enter`.
  static void DepositFive(SocketCaller& caller, EnterStyle enter) {
    ASSERT_TRUE(caller.Expect("[y/N]")) << caller.data() << caller.stderr_text();
    caller.Type("n");
    // The first visit of the day offers the daily lotto.
    ASSERT_TRUE(caller.Expect("Daily Lotto? ")) << caller.data() << caller.stderr_text();
    caller.Type("n");
    ASSERT_TRUE(caller.Expect("MAIN MENU >")) << caller.data();
    caller.Type("t");
    ASSERT_TRUE(caller.Expect("(D)eposit or (W)ithdraw: ")) << caller.data();
    caller.Type("d");
    ASSERT_TRUE(caller.Expect("Amount: ")) << caller.data();
    caller.Type("5");
    caller.Enter(enter);
    ASSERT_TRUE(caller.Expect("< ENTER >")) << caller.data();
  }
};

TEST_F(TelnetSocketTest, ARawClientOnATcpSocketBanksAndQuits) {
  SocketCaller caller(Options(RawClient()));
  DepositFive(caller, EnterStyle::kCr);
  caller.Enter(EnterStyle::kCr);
  ASSERT_TRUE(caller.Expect("MAIN MENU >")) << caller.data();
  caller.Type("q");
  ASSERT_EQ(caller.Wait(), 0) << caller.stderr_text();
  EXPECT_NE(caller.data().find("Thank you John, and come again!"), std::string::npos)
      << caller.data();
  EXPECT_EQ(bbs.ReadLines("SFDOORS.DAT")[15], "-300");
  EXPECT_GT(caller.reads(), 0);
}

// Each way a client ends a line finishes the amount, and its second byte
// does not answer the pause that follows.
TEST_F(TelnetSocketTest, EveryEnterFinishesAnAmountAndSkipsNoPause) {
  for (EnterStyle enter :
       {EnterStyle::kCr, EnterStyle::kCrNul, EnterStyle::kCrLf, EnterStyle::kLf}) {
    SCOPED_TRACE(static_cast<int>(enter));
    // Each visit the first of the day, so each is offered the daily lotto.
    std::filesystem::remove(bbs.File("KAVRO.USR"));
    bbs.WriteDoorFile(lines);
    SocketCaller caller(Options(TelnetClientSetup{}));
    DepositFive(caller, enter);
    const size_t mark = caller.data().size();
    caller.Collect(1s);
    EXPECT_EQ(caller.data().find("MAIN MENU >", mark), std::string::npos) << caller.data();
    caller.Enter(enter);
    ASSERT_TRUE(caller.Expect("MAIN MENU >")) << caller.data();
    caller.Type("q");
    EXPECT_EQ(caller.Wait(), 0);
  }
}

// A client that opens with every option (as the telnet client does on the
// telnet port) gets its answers, and no option byte reaches a prompt: the
// news screen's pause waits for the caller.
TEST_F(TelnetSocketTest, OptionBytesNeverReachAPrompt) {
  bbs.Write("KAVRO.ANS", "\xC9\xCD\xCD\xBB News \xFF\r\n");
  SocketCaller caller(Options(TelnetClientSetup{}));
  caller.SendCommand(kDo, kEcho);
  caller.SendCommand(kDo, kSuppressGoAhead);
  caller.SendCommand(kWill, kTerminalType);
  caller.SendCommand(kWill, kWindowSize);
  caller.SendWindowSize(80, 24);
  ASSERT_TRUE(caller.Expect("< ENTER >")) << caller.data() << caller.stderr_text();
  const size_t mark = caller.data().size();
  caller.Collect(1s);
  EXPECT_EQ(caller.data().find("[y/N]", mark), std::string::npos) << caller.data();
  EXPECT_TRUE(caller.DoorDoes(kEcho));
  EXPECT_TRUE(caller.DoorDoes(kSuppressGoAhead));
  // The display file's 0xFF arrives doubled on the wire and as one byte of data.
  EXPECT_NE(caller.raw().find("News \xFF\xFF"s), std::string::npos);
  caller.Enter(EnterStyle::kCrNul);
  ASSERT_TRUE(caller.Expect("[y/N]"));
  caller.Type("n");
  // The first visit of the day offers the daily lotto.
  ASSERT_TRUE(caller.Expect("Daily Lotto? "));
  caller.Type("n");
  ASSERT_TRUE(caller.Expect("MAIN MENU >"));
  caller.Type("q");
  EXPECT_EQ(caller.Wait(), 0);
}

// Cursor keys are one key each: nothing at the menu or a prompt, one key
// at a pause.
TEST_F(TelnetSocketTest, CursorKeysAreOneKeyAndNeverLetters) {
  SocketCaller caller(Options(RawClient()));
  ASSERT_TRUE(caller.Expect("[y/N]")) << caller.stderr_text();
  caller.Type("n");
  // The first visit of the day offers the daily lotto.
  ASSERT_TRUE(caller.Expect("Daily Lotto? ")) << caller.stderr_text();
  caller.Type("n");
  ASSERT_TRUE(caller.Expect("MAIN MENU >"));
  const size_t mark = caller.data().size();
  caller.SendRaw(SocketCaller::kDown);  // its "B" would open the byte transaction
  caller.SendRaw(SocketCaller::kLeft);
  caller.Collect(1s);
  EXPECT_EQ(caller.data().find("Deposit", mark), std::string::npos) << caller.data();
  caller.Type("?");
  ASSERT_TRUE(caller.Expect("< ENTER >"));
  caller.SendRaw(SocketCaller::kUp);  // any key goes on
  ASSERT_TRUE(caller.Expect("MAIN MENU >"));
  caller.Type("q");
  EXPECT_EQ(caller.Wait(), 0);
}

// The character-set probe: a UTF-8 terminal gets the news screen's box
// drawing as UTF-8, one that never answers gets code page 437 after half
// a second. The probe's answer never reaches the pause.
TEST_F(TelnetSocketTest, AutoChoosesTheCharacterSetFromTheCursorReport) {
  const struct {
    CursorReports reports;
    std::string rule;
  } cases[] = {{CursorReports::kUtf8, "╔══╗ News"},
               {CursorReports::kCp437, "\xC9\xCD\xCD\xBB News"},
               {CursorReports::kNever, "\xC9\xCD\xCD\xBB News"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.reports));
    BbsDir dir;
    std::vector<std::string> door_lines = lines;
    door_lines[8] = dir.path() + "/";
    dir.WriteDoorFile(door_lines);
    dir.Write("KAVRO.CFG", "PORT1=FD:3\r\nHOSTB=OTHER\r\nXFERS=ON\r\n");
    dir.Write("KAVRO.ANS", "\xC9\xCD\xCD\xBB News\r\n");
    TelnetClientSetup client = RawClient();
    client.cursor_reports = c.reports;
    SocketDoorOptions options;
    options.cwd = dir.path();
    options.args = {dir.File("SFDOORS.DAT")};
    options.client = client;
    SocketCaller caller(options);
    ASSERT_TRUE(caller.Expect("< ENTER >")) << caller.data() << caller.stderr_text();
    EXPECT_NE(caller.data().find(c.rule), std::string::npos) << caller.data();
    const size_t mark = caller.data().size();
    caller.Collect(1s);
    EXPECT_EQ(caller.data().find("[y/N]", mark), std::string::npos);
    caller.Enter(EnterStyle::kCr);
    ASSERT_TRUE(caller.Expect("[y/N]"));
    caller.Type("n");
    // The first visit of the day offers the daily lotto.
    ASSERT_TRUE(caller.Expect("Daily Lotto? "));
    caller.Type("n");
    ASSERT_TRUE(caller.Expect("MAIN MENU >"));
    caller.Type("q");
    EXPECT_EQ(caller.Wait(), 0);
  }
}

// Whole transcripts, byte for byte, up to the news screen's pause: the
// display file's box drawing, shades and square as code page 437 bytes, and
// as their UTF-8 glyphs for a UTF-8 caller; the door's clear screen homes.
TEST_F(TelnetSocketTest, TranscriptsCarryEachCharacterSetsGlyphs) {
  const std::string news =
      "\x1b[2J\xC9\xCD\xCD\xBB \xFE News \xB0\xB1\xB2\r\n"
      "\xC8\xCD\xCD\xBC\r\n";
  const std::string before =
      "Active at 14,400 bps on Node 2.\n\r\x1b[1;32mPlease wait, accessing your account...\n\r"
      "\x1b[1;37mCreating new account for: \x1b[1;33mJOHN DOE\x1b[1;32m\n\r";
  const std::string after = "\x1b[1;37m< ENTER >";
  const struct {
    const char* chset;
    std::string shown;
  } cases[] = {
      {"CP437", "\x1b[2J\x1b[H\xC9\xCD\xCD\xBB \xFE News \xB0\xB1\xB2\n\r\xC8\xCD\xCD\xBC\n\r"},
      {"UTF8", "\x1b[2J\x1b[H╔══╗ ■ News ░▒▓\n\r╚══╝\n\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chset);
    BbsDir dir;
    std::vector<std::string> door_lines = lines;
    door_lines[8] = dir.path() + "/";
    dir.WriteDoorFile(door_lines);
    dir.Write("KAVRO.CFG", "PORT1=FD:3\r\nTELNT=OFF\r\nCHSET="s + c.chset + "\r\n");
    dir.Write("KAVRO.ANS", news);
    SocketDoorOptions options;
    options.cwd = dir.path();
    options.args = {dir.File("SFDOORS.DAT")};
    options.client = RawClient();
    SocketCaller caller(options);
    ASSERT_TRUE(caller.Expect("< ENTER >")) << caller.raw() << caller.stderr_text();
    EXPECT_EQ(caller.raw(), before + c.shown + after);
    caller.Enter(EnterStyle::kCr);
    ASSERT_TRUE(caller.Expect("[y/N]"));
    caller.Type("n");
    ASSERT_TRUE(caller.Expect("Daily Lotto? "));
    caller.Type("n");
    ASSERT_TRUE(caller.Expect("MAIN MENU >"));
    caller.Type("q");
    EXPECT_EQ(caller.Wait(), 0);
  }
}

}  // namespace
}  // namespace kavro_e2e
