// The sysop's console end to end: the real binary in a tmux pane that plays
// the sysop's terminal (CONSL=/dev/tty), the caller on an inherited
// pseudo-terminal (FD:3).
// The status window, the hot keys that reach the door file, the help line,
// the chat both ways and the quick exit, as the sysop and the caller see them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "bbs_dir.h"
#include "caller_end.h"
#include "tmux_session.h"

namespace kavro_e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr char kHelpRow1[] =
    " Alt-C..Chat with user    F6..Take 5 Minutes from user    Alt-S..Sysop Next";
constexpr char kHelpRow2[] =
    " Alt-J..Jump to Dos       F7..Give 5 Minutes to user      Alt-X..Quick Exit";

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

bool AnyRowHas(const ScreenRows& rows, const std::string& part) {
  return std::any_of(rows.begin(), rows.end(), [&](const std::string& r) { return Has(r, part); });
}

// The status window as rows 1-4 show it for the sample caller.
bool StatusWindowShown(const ScreenRows& rows) {
  return Row(rows, 0).starts_with(" Name: JOHN DOE") && Has(Row(rows, 1), "Time Left:") &&
         Has(Row(rows, 2), "BPS: 14400") && Has(Row(rows, 3), "[ KAVRO (2.10/RIP) ]");
}

// The minutes after "Time Left:" on row 2, or -1.
int TimeLeft(const ScreenRows& rows) {
  const std::string row = Row(rows, 1);
  const std::string label = "Time Left:";
  size_t at = row.find(label);
  if (at == std::string::npos) return -1;
  size_t digits = row.find_first_not_of(' ', at + label.size());
  if (digits == std::string::npos || !isdigit(static_cast<unsigned char>(row[digits]))) return -1;
  return std::stoi(row.substr(digits));
}

class SysopConsoleTest : public ::testing::Test {
 protected:
  BbsDir bbs;
  std::vector<std::string> lines = SampleDoorLines();
  std::unique_ptr<CallerEnd> caller;
  std::unique_ptr<TmuxSession> console;  // ended first: the door goes before the caller's line

  void SetUp() override {
    if (!TmuxSession::Available()) GTEST_SKIP() << "tmux is not installed";
    lines[8] = bbs.path() + "/";
    // Logged on a few seconds ago, so the minutes left do not tick over
    // from 60 to 59 in the middle of a test.
    lines[14] = std::to_string(std::max(0, SecondsOfDayNow() - 10));
    // The sysop watches at the door's own terminal, and says so.
    bbs.Write("KAVRO.CFG", "PORT1=FD:3\r\nCONSL=/dev/tty\r\n");
  }

  // The BBS hands the door its caller's line as descriptor 3, and the
  // door's own terminal is the sysop's.
  void StartDoor(int rows = 25) {
    bbs.WriteDoorFile(lines);
    caller = CallerEnd::OnNewPty();
    const std::string command =
        "exec 3<>" + ShellQuote(caller->device()) + "; exec " + ShellQuote(KAVRO_BINARY) + " " +
        ShellQuote(bbs.File("SFDOORS.DAT")) + " 2>" + ShellQuote(bbs.File("door.err"));
    console = std::make_unique<TmuxSession>(bbs.path(), command, 80, rows);
    ASSERT_TRUE(console->started()) << "tmux did not start";
  }

  std::string Report() {
    return "\n-- sysop's screen:\n" + console->CaptureText() + "-- caller received:\n" +
           WithoutAnsi(caller->received().substr(caller->cursor())) + "\n-- door's stderr:\n" +
           bbs.Read("door.err");
  }

  // Greeting answered; the caller waits at the main menu.
  void EnterMenu() {
    ASSERT_TRUE(caller->Expect("[y/N]")) << Report();
    ASSERT_TRUE(console->WaitForScreen(StatusWindowShown)) << Report();
    caller->Type("n");
    // The first visit of the day offers the daily lotto.
    ASSERT_TRUE(caller->Expect("Daily Lotto? ")) << Report();
    caller->Type("n");
    ASSERT_TRUE(caller->Expect("[KAVRO] MAIN MENU >")) << Report();
    ASSERT_TRUE(console->WaitForScreen([](const ScreenRows& rows) {
      return AnyRowHas(rows, "[KAVRO] MAIN MENU >");
    })) << Report();
  }

  void QuitAtMenu() {
    caller->Type("q");
    ASSERT_TRUE(caller->Expect("Thank you John, and come again!")) << Report();
    ASSERT_EQ(console->WaitForExit(), 0) << Report();
  }
};

// A caller on the line gets no sysop's console unless KAVRO.CFG names its
// terminal: the door's own terminal stays as it was, its keys unread, and
// standard error says why.
TEST_F(SysopConsoleTest, WithoutConslTheDoorsOwnTerminalIsNotTheSysopsConsole) {
  bbs.Write("KAVRO.CFG", "PORT1=FD:3\r\n");
  StartDoor();
  ASSERT_TRUE(caller->Expect("[y/N]")) << Report();
  caller->Type("n");
  ASSERT_TRUE(caller->Expect("Daily Lotto? ")) << Report();
  caller->Type("n");
  ASSERT_TRUE(caller->Expect("[KAVRO] MAIN MENU >")) << Report();
  console->SendKeys({"F7", "M-s"});
  QuitAtMenu();
  EXPECT_FALSE(AnyRowHas(console->Capture(), "Name:")) << Report();
  // Standard error is not the caller's here: it gets every local line.
  const std::string err = bbs.Read("door.err");
  EXPECT_TRUE(err.starts_with("kavro: node 2: SC: No sysop console: CONSL is not set in "
                              "KAVRO.CFG.\nkavro: node 2: [*]\nkavro: node 2: Transfering "))
      << err;
  const std::vector<std::string> written = bbs.ReadLines("SFDOORS.DAT");
  ASSERT_EQ(written.size(), lines.size());
  EXPECT_EQ(written[15], lines[15]);
  EXPECT_EQ(written[16], lines[16]);
}

// On an 80 x 24 terminal the screen's 25th row, where the menu's prompt
// ends up, is still shown: the view follows the cursor, and the terminal
// is said, once, to be smaller than the door's screen.
TEST_F(SysopConsoleTest, ASmallTerminalKeepsThePromptInViewAndSaysItIsSmall) {
  StartDoor(24);
  ASSERT_TRUE(console->WaitForScreen([](const ScreenRows& rows) {
    return AnyRowHas(rows, "is smaller than 80 x 25");
  })) << Report();
  ASSERT_TRUE(caller->Expect("[y/N]")) << Report();
  caller->Type("n");
  ASSERT_TRUE(caller->Expect("Daily Lotto? ")) << Report();
  caller->Type("n");
  ASSERT_TRUE(caller->Expect("[KAVRO] MAIN MENU >")) << Report();
  ASSERT_TRUE(console->WaitForScreen([](const ScreenRows& rows) {
    return AnyRowHas(rows, "[KAVRO] MAIN MENU >");
  })) << Report();
  // The prompt is on the screen's 25th row: the terminal's last row shows
  // it, the view having moved down by one.
  const ScreenRows rows = console->Capture();
  ASSERT_EQ(rows.size(), 24u) << Report();
  EXPECT_TRUE(Has(Row(rows, 23), "[KAVRO] MAIN MENU >")) << Report();
  EXPECT_TRUE(Has(Row(rows, 2), "[ KAVRO (2.10/RIP) ]")) << Report();
  QuitAtMenu();
}

TEST_F(SysopConsoleTest, StatusWindowShowsTheCallerAndTimeAndSysopNextReachTheDoorFile) {
  StartDoor();
  ASSERT_TRUE(caller->Expect("Active at 14,400 bps on Node 2.")) << Report();
  ASSERT_TRUE(console->WaitForScreen(StatusWindowShown)) << Report();
  const ScreenRows first = console->Capture();
  EXPECT_TRUE(Has(Row(first, 0), "Security: 20")) << Report();
  EXPECT_TRUE(Has(Row(first, 1), " From: Springfield")) << Report();
  EXPECT_TRUE(Has(Row(first, 1), "DTE Lock: None")) << Report();
  EXPECT_TRUE(Has(Row(first, 3), "[ ANSI Used ]")) << Report();
  EXPECT_TRUE(Has(Row(first, 3), "[ Regular ]")) << Report();
  EXPECT_FALSE(Has(Row(first, 3), "[ SYSOP NEXT ]"));
  // The door's output window starts below the status window, after the
  // line that tells which console the visit uses.
  EXPECT_EQ(Row(first, 4), "SC: Sysop console on /dev/tty.") << Report();
  EXPECT_TRUE(Row(first, 5).starts_with("Active at 14,400 bps on Node 2.")) << Report();
  // The sysop's screen never reaches the caller.
  EXPECT_FALSE(Has(caller->received(), "Name:"));

  EnterMenu();
  const int before = TimeLeft(console->Capture());
  ASSERT_GT(before, 0) << Report();
  console->SendKeys({"F7", "F7", "F7"});
  EXPECT_TRUE(console->WaitForScreen([before](const ScreenRows& rows) {
    return TimeLeft(rows) == before + 15;
  })) << "Time Left was "
      << before << Report();
  // Alt-S shows at the status window's next refresh, which follows the
  // next key of the prompt: here one the menu ignores.
  console->SendKeys({"M-s"});
  caller->Type("x");
  EXPECT_TRUE(console->WaitForScreen([](const ScreenRows& rows) {
    return Has(Row(rows, 3), "[ SYSOP NEXT ]");
  })) << Report();
  QuitAtMenu();

  std::vector<std::string> written = bbs.ReadLines("SFDOORS.DAT");
  ASSERT_EQ(written.size(), lines.size());
  EXPECT_EQ(written[15], "900");
  EXPECT_EQ(written[16], "TRUE");
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i != 15 && i != 16) {
      EXPECT_EQ(written[i], lines[i]) << "line " << i + 1;
    }
  }
}

TEST_F(SysopConsoleTest, F8HidesAndShowsTheStatusWindowAndHomeShowsTheHotKeysForTwoSeconds) {
  StartDoor();
  EnterMenu();
  console->SendKeys({"F8"});
  // Hidden, the window stays on the screen until the door's output takes
  // the rows: the redrawn menu clears the whole screen and starts at the top.
  caller->Type("?");
  ASSERT_TRUE(caller->Expect("< ENTER >")) << Report();
  caller->Type("\r");
  ASSERT_TRUE(caller->Expect("[KAVRO] MAIN MENU >")) << Report();
  EXPECT_TRUE(console->WaitForScreen([](const ScreenRows& rows) {
    return Row(rows, 2).starts_with("Account Balance for: JOHN DOE") &&
           AnyRowHas(rows, "[KAVRO] MAIN MENU >") && !AnyRowHas(rows, "Name:") &&
           !AnyRowHas(rows, "[ KAVRO (2.10/RIP) ]");
  })) << Report();

  console->SendKeys({"F8"});
  EXPECT_TRUE(console->WaitForScreen(StatusWindowShown)) << Report();

  const auto pressed = Clock::now();
  console->SendKeys({"Home"});
  ASSERT_TRUE(console->WaitForScreen([](const ScreenRows& rows) {
    return Row(rows, 0) == kHelpRow1 && Row(rows, 1) == kHelpRow2;
  })) << Report();
  const auto help_seen = Clock::now();
  ASSERT_TRUE(console->WaitForScreen(StatusWindowShown, 6s)) << Report();
  const auto labels_back = Clock::now();
  EXPECT_GE(labels_back - pressed, 1900ms);
  EXPECT_LE(labels_back - help_seen, 3500ms);
  // The values come back with the labels.
  EXPECT_GT(TimeLeft(console->Capture()), 0) << Report();
  QuitAtMenu();
}

TEST_F(SysopConsoleTest, ChatBothWaysThenQuickExit) {
  StartDoor();
  EnterMenu();
  // Either side's Ctrl-X ends a chat.
  for (const bool sysop_ends : {true, false}) {
    SCOPED_TRACE(sysop_ends ? "the sysop ends the chat" : "the caller ends the chat");
    console->SendKeys({"M-c"});
    ASSERT_TRUE(caller->Expect("Entering Chat Mode...")) << Report();
    ASSERT_TRUE(caller->Expect("Hit Ctrl-X to exit.")) << Report();
    const size_t chat_start = caller->cursor();
    ASSERT_TRUE(console->WaitForScreen([](const ScreenRows& rows) {
      return AnyRowHas(rows, "Hit Ctrl-X to exit.");
    })) << Report();

    const std::string from_caller = sysop_ends ? "hello sysop" : "still there?";
    const std::string from_sysop = sysop_ends ? "hi caller" : "yes indeed";
    caller->Type(from_caller + "\r");
    EXPECT_TRUE(console->WaitForScreen([&](const ScreenRows& rows) {
      return AnyRowHas(rows, from_caller);
    })) << Report();
    console->SendLiteral(from_sysop);
    EXPECT_TRUE(caller->WaitUntil([&](const std::string& got) {
      return Has(WithoutAnsi(got.substr(chat_start)), from_sysop);
    })) << Report();
    EXPECT_TRUE(console->WaitForScreen([&](const ScreenRows& rows) {
      return AnyRowHas(rows, from_sysop);
    })) << Report();

    if (sysop_ends)
      console->SendKeys({"C-x"});
    else
      caller->Type("\x18");
    ASSERT_TRUE(caller->Expect("Thanks for the Chat!")) << Report();
    // The line the chat interrupted is sent again.
    ASSERT_TRUE(caller->Expect("\n\r[KAVRO] MAIN MENU >")) << Report();
  }
  // The menu still takes the caller's keys after the chats.
  caller->Type("?");
  ASSERT_TRUE(caller->Expect("< ENTER >")) << Report();
  caller->Type("\r");
  ASSERT_TRUE(caller->Expect("[KAVRO] MAIN MENU >")) << Report();

  const std::string door_file_before = bbs.Read("SFDOORS.DAT");
  console->SendKeys({"M-x"});
  ASSERT_TRUE(caller->Expect("Returning to BBS control.", 5s)) << Report();
  EXPECT_EQ(console->WaitForExit(), 0) << Report();
  EXPECT_TRUE(Has(caller->received(), "Thank you John, and come again!"));
  EXPECT_EQ(bbs.ReadLines("SFDOORS.DAT").size(), lines.size());
  EXPECT_EQ(bbs.Read("SFDOORS.DAT"), door_file_before);
}

}  // namespace
}  // namespace kavro_e2e
