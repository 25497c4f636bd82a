// Real clients against the door served on a TCP port: the telnet client and
// nc, each in a terminal of its own (a tmux pane), bank five minutes with a
// Backspace on the way and quit.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "bbs_dir.h"
#include "door_listener.h"
#include "tmux_session.h"

namespace kavro_e2e {
namespace {

using namespace std::chrono_literals;

bool AnyRowHas(const ScreenRows& rows, const std::string& text) {
  for (const std::string& row : rows)
    if (row.find(text) != std::string::npos) return true;
  return false;
}

class RealClientsTest : public ::testing::Test {
 protected:
  BbsDir bbs;
  std::unique_ptr<DoorListener> door;
  std::unique_ptr<TmuxSession> client;

  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    std::vector<std::string> lines = SampleDoorLines();
    lines[8] = bbs.path() + "/";
    bbs.WriteDoorFile(lines);
    // A host that reads the door file back (HOSTB=OTHER, XFERS=ON): SFDOORS.DAT
    // alone names one that cannot take a time deposit.
    bbs.Write("KAVRO.CFG", "PORT1=FD:3\r\nHOSTB=OTHER\r\nXFERS=ON\r\n");
  }
  void TearDown() override {
    client.reset();
    door.reset();
  }
  // Starts the door's listener and `program` calling it from a terminal.
  void Call(const std::string& program) {
    door = std::make_unique<DoorListener>(
        bbs.path(), std::vector<std::string>{bbs.File("SFDOORS.DAT")}, bbs.File("door.err"));
    // The client reads the pane's terminal (a command the session starts in
    // the background would otherwise read nothing).
    client =
        std::make_unique<TmuxSession>(bbs.path(), "exec " + program + " 127.0.0.1 " +
                                                      std::to_string(door->port()) + " </dev/tty");
    ASSERT_TRUE(client->started());
  }
  bool See(const std::string& text, std::chrono::milliseconds timeout = 10s) {
    return client->WaitForScreen([&](const ScreenRows& rows) { return AnyRowHas(rows, text); },
                                 timeout);
  }
  std::string Report() { return "\n" + client->CaptureText() + "\n" + bbs.Read("door.err"); }
};

TEST_F(RealClientsTest, TheTelnetClientBanksAndQuits) {
  Call("telnet");
  ASSERT_TRUE(See("[y/N]")) << Report();
  client->SendLiteral("n");
  // The first visit of the day offers the daily lotto.
  ASSERT_TRUE(See("Daily Lotto?")) << Report();
  client->SendLiteral("n");
  ASSERT_TRUE(See("MAIN MENU >")) << Report();
  client->SendLiteral("t");
  ASSERT_TRUE(See("(D)eposit or (W)ithdraw")) << Report();
  client->SendLiteral("d");
  ASSERT_TRUE(See("Amount:")) << Report();
  client->SendLiteral("56");
  client->SendKeys({"BSpace", "Enter"});
  ASSERT_TRUE(See("< ENTER >")) << Report();
  // The Enter's second byte does not answer the pause.
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(AnyRowHas(client->Capture(), "< ENTER >")) << Report();
  client->SendKeys({"Enter"});
  ASSERT_TRUE(See("MAIN MENU >")) << Report();
  client->SendLiteral("q");
  ASSERT_TRUE(See("Thank you John, and come again!")) << Report();
  EXPECT_EQ(door->Wait(), 0) << Report();
  EXPECT_EQ(bbs.ReadLines("SFDOORS.DAT")[15], "-300");
}

// The telnet client in its default line mode, as it stays when the door
// does not negotiate (TELNT=OFF): the terminal edits the line and the
// client sends it with CR LF, which is one Enter. The caller types ahead.
TEST_F(RealClientsTest, TheTelnetClientInLineModeBanksAndQuits) {
  bbs.Write("KAVRO.CFG", "PORT1=FD:3\r\nTELNT=OFF\r\nHOSTB=OTHER\r\nXFERS=ON\r\n");
  Call("telnet");
  ASSERT_TRUE(See("[y/N]")) << Report();
  client->SendLiteral("nntd56");  // special effects, the daily lotto, then the deposit
  client->SendKeys({"BSpace", "Enter"});
  ASSERT_TRUE(See("< ENTER >")) << Report();
  // The LF after the CR does not answer the pause.
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(AnyRowHas(client->Capture(), "Minutes: 5")) << Report();
  client->SendKeys({"Enter"});
  ASSERT_TRUE(See("Minutes: 5")) << Report();
  client->SendLiteral("q");
  client->SendKeys({"Enter"});
  ASSERT_TRUE(See("Thank you John, and come again!")) << Report();
  EXPECT_EQ(door->Wait(), 0) << Report();
  EXPECT_EQ(bbs.ReadLines("SFDOORS.DAT")[15], "-300");
}

// The character set found by asking the terminal: tmux is a UTF-8 terminal,
// so the telnet client in it shows the news screen's box drawing as drawn.
TEST_F(RealClientsTest, AUtf8TerminalIsFoundAndShownTheGlyphs) {
  bbs.Write("KAVRO.ANS", "\xC9\xCD\xCD\xBB \xFE News \xB0\xB1\xB2\r\n");
  Call("telnet");
  ASSERT_TRUE(See("< ENTER >")) << Report();
  EXPECT_TRUE(AnyRowHas(client->Capture(), "╔══╗ ■ News ░▒▓")) << Report();
  client->SendKeys({"Enter"});
  ASSERT_TRUE(See("[y/N]")) << Report();
  client->SendLiteral("n");
  // The first visit of the day offers the daily lotto.
  ASSERT_TRUE(See("Daily Lotto?")) << Report();
  client->SendLiteral("n");
  ASSERT_TRUE(See("MAIN MENU >")) << Report();
  client->SendLiteral("q");
  ASSERT_TRUE(See("Thank you John, and come again!")) << Report();
  EXPECT_EQ(door->Wait(), 0) << Report();
}

// nc on a terminal in its ordinary (cooked) mode: the terminal edits the
// line and sends it, keys typed ahead included, when Enter ends it with a
// bare LF. The caller types ahead through the menus, as such a caller does.
TEST_F(RealClientsTest, NcBanksAndQuits) {
  Call("nc");
  ASSERT_TRUE(See("[y/N]")) << Report();
  client->SendLiteral("nntd56");  // special effects, the daily lotto, then the deposit
  client->SendKeys({"BSpace", "Enter"});
  ASSERT_TRUE(See("< ENTER >")) << Report();
  client->SendKeys({"Enter"});
  // The menu is drawn again with the new balance.
  ASSERT_TRUE(See("Minutes: 5")) << Report();
  client->SendLiteral("q");
  client->SendKeys({"Enter"});
  ASSERT_TRUE(See("Thank you John, and come again!")) << Report();
  EXPECT_EQ(door->Wait(), 0) << Report();
  EXPECT_EQ(bbs.ReadLines("SFDOORS.DAT")[15], "-300");
}

}  // namespace
}  // namespace kavro_e2e
