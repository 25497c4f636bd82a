// The sysop console against a fake console and line: the status window cell
// by cell, the hot keys as the keyboard delivers them, the chat's wrapping
// and colours, and the shell with the screen saved around it.
#include "term/sysop_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "term/input.h"
#include "term/output.h"
#include "testing/test_terminal.h"
#include "util/clock.h"
#include "util/text.h"

namespace kavro {
namespace {

// Colours as the caller receives them: 15, 11 and 10 given to SetColor arrive as bright white,
// bright cyan and bright green. The three below are built from kEsc when the program starts, so
// kEsc has to stay defined before them.
const std::string kEsc = "\x1b";
const std::string kWhite = kEsc + "[1;37m";
const std::string kLightCyan = kEsc + "[1;36m";
const std::string kLightGreen = kEsc + "[1;32m";

// An 80-column row with each text placed at its 1-based column, trailing
// blanks dropped.
std::string Row(std::vector<std::pair<int, std::string>> items) {
  std::string row(Screen::kCols, ' ');
  // As many characters are replaced as are put in, so later columns do not shift: {38, "42"}
  // overwrites indexes 37 and 38 only. Where two items overlap, the later one wins.
  for (const auto& [col, text] : items) row.replace(col - 1, text.size(), text);
  // On a row of blanks the search gives npos, and npos + 1 wraps to 0, so the whole row is erased
  // and the result is "".
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

// A screen row without its trailing blanks.
std::string RowOf(const Screen& screen, int row) {
  // Because trailing blanks go, a prompt sent as "Your choice: " is compared as "Your choice:" in
  // the screen checks, while the checks of sent bytes keep the blank.
  std::string text = screen.RowText(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The caller's bytes without the colour sequences.
std::string WithoutColours(const std::string& sent) {
  std::string plain;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] == '\x1b') {
      // Jumps to the 'm' that ends a colour sequence, and the loop's ++i then steps past it. An
      // escape sequence with another ending would swallow the text up to the next 'm'; with no 'm'
      // left, the copy stops there.
      i = sent.find('m', i);
      if (i == std::string::npos) break;
      continue;
    }
    plain += sent[i];
  }
  return plain;
}

int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  // The search resumes one character after each hit, so overlapping matches count too: "aa" is
  // found twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Base of the status, hot key and chat tests: one terminal with a caller whose figures are fixed,
// so that expected cells can be written out by hand. Derived fixtures change single fields before
// the window is shown.
class SysopConsoleTest : public ::testing::Test {
 protected:
  // The flag goes straight to TestTerminal. Tests that read t.line need the default; the ones
  // built with false look at the screen only.
  explicit SysopConsoleTest(bool remote = true) : t(remote) {}

  void SetUp() override {
    CallerInfo& c = v.caller;
    // Stored from zero: the status bar adds one, so 41 is shown as 42.
    c.RecordNumber = 41;
    c.FromText = "SPRINGFIELD, IL";
    c.SecurityLevel = 100;
    c.Uploads = 12;
    c.Downloads = 345;
    c.Line31Text = "12-22-26";
    // With this text the status bar shows LockedBps after "DTE Lock:"; with "TRUE" it shows "None"
    // and the 19200 below is not seen.
    c.CallerRateText = "FALSE";
    c.LockedBps = 19200;
  }

  Screen& screen() { return v.term.console.screen(); }
  // The minutes shown after a label at column 75 of a status row.
  int MinutesAt(int row) { return std::stoi(RowOf(screen(), row).substr(74)); }

  TestTerminal t;
  // A reference into t, so it has to be declared after it.
  TerminalParts& v = t.visit;
};

class LocalCallerTest : public SysopConsoleTest {
 protected:
  LocalCallerTest() : SysopConsoleTest(false) {}
};

TEST_F(LocalCallerTest, StatusWindowShowsEveryFieldAtItsPlace) {
  // Of the one-hour allowance 630 seconds are used and 2970 left; divided by 60 both round down,
  // to 10 and 49, which is why the two figures do not add up to 60.
  t.clock.SetTimeOfDay(12, 10, 30);  // 10 minutes used, 49 left
  ShowStatusLine(v.term);
  RefreshStatusBar(v.term);

  // The columns follow from the spacing of the label rows: " Name:" and 30 blanks fill 36 columns,
  // so "#" stands at 37 and the number, written on its own, at 38.
  EXPECT_EQ(RowOf(screen(), 1), Row({{1, " Name:"},
                                     {8, "JOHN DOE"},
                                     {37, "#"},
                                     {38, "42"},
                                     {48, "Security:"},
                                     {58, "100"},
                                     {66, "Time On:"},
                                     {75, "10"}}));
  EXPECT_EQ(RowOf(screen(), 2), Row({{1, " From:"},
                                     {8, "SPRINGFIELD, IL"},
                                     {48, "DTE Lock:"},
                                     {58, "19200"},
                                     {64, "Time Left:"},
                                     {75, "49"}}));
  // The rate reads "N/A" because CallerBps is 0 here.
  EXPECT_EQ(RowOf(screen(), 3), Row({{27, "BPS:"},
                                     {32, "N/A"},
                                     {49, "Uploads:"},
                                     {58, "12"},
                                     {64, "Downloads:"},
                                     {75, "345"}}));
  std::string frame = "\xD4" + std::string(78, '\xCD') + "\xBE";
  // Columns 3, 33 and 63 are indexes 2, 32 and 62. Each count equals the length of its text, so
  // the frame stays 80 characters long and its right corner stays in place.
  frame.replace(2, 20, "[ KAVRO (2.10/RIP) ]");
  frame.replace(32, 13, "[ ANSI Used ]");
  frame.replace(62, 12, "[ 12-22-26 ]");
  EXPECT_EQ(RowOf(screen(), 4), frame);

  // Labels, frame and blanks white on blue; the values yellow on blue.
  for (int row = 1; row <= 4; ++row) {
    // The value ranges include the blanks written after a figure. "100" is followed by three
    // blanks and so colours columns 58 to 63; the minutes are padded to six and colour 75 to 80.
    // This padding wipes old digits when a figure gets shorter, such as 100 becoming 99.
    for (int col = 1; col <= Screen::kCols; ++col) {
      const bool value =
          (row == 1 && ((col >= 8 && col < 16) || (col >= 38 && col < 40) ||
                        (col >= 58 && col < 64) || col >= 75)) ||
          (row == 2 && ((col >= 8 && col < 23) || (col >= 58 && col < 63) || col >= 75)) ||
          (row == 3 &&
           ((col >= 32 && col < 35) || (col >= 58 && col < 60) || (col >= 75 && col < 78)));
      EXPECT_EQ(screen().At(col, row).attr, value ? 0x1E : 0x1F) << "col " << col << " row " << row;
    }
  }
  // The door's output keeps its own colour below.
  EXPECT_EQ(screen().At(1, 5).attr, 0x07);
}

TEST_F(LocalCallerTest, ShowingTheWindowKeepsTheCursorAtItsPlaceOnTheScreen) {
  screen().GotoXY(7, 10);
  screen().SetAttr(0x0E);
  ShowStatusLine(v.term);
  EXPECT_EQ(screen().WindowTop(), 5);
  EXPECT_EQ(screen().WindowBottom(), 25);
  EXPECT_EQ(screen().WhereX(), 7);
  // WhereY counts from the top of the window. With the window starting at row 5 the cursor is on
  // its row 6, and 6 + 5 - 1 gives screen row 10 again.
  EXPECT_EQ(screen().WhereY() + screen().WindowTop() - 1, 10);
  EXPECT_EQ(screen().Attr(), 0x0E);

  RefreshStatusBar(v.term);
  EXPECT_EQ(screen().WhereX(), 7);
  EXPECT_EQ(screen().WhereY() + screen().WindowTop() - 1, 10);
  EXPECT_EQ(screen().Attr(), 0x0E);

  HideStatusLine(v.term);
  EXPECT_EQ(screen().WindowTop(), 1);
  EXPECT_EQ(screen().WhereX(), 7);
  // The window is the full screen once more, so the relative row and the screen row are the same
  // number.
  EXPECT_EQ(screen().WhereY(), 10);
  EXPECT_EQ(screen().Attr(), 0x0E);
}

// Screen row 2 lies within the four status rows, so there is no place to keep: the cursor goes to
// 1,1 of the output window, which is screen row 5.
TEST_F(LocalCallerTest, ACursorUnderTheWindowGoesToTheTopOfTheOutput) {
  screen().GotoXY(30, 2);
  ShowStatusLine(v.term);
  EXPECT_EQ(screen().WhereX(), 1);
  EXPECT_EQ(screen().WhereY(), 1);
  EXPECT_EQ(screen().WindowTop(), 5);
}

TEST_F(LocalCallerTest, ALongBottomRowTextNeverScrollsTheWindow) {
  v.caller.Line31Text = "A VERY LONG TEXT FROM THE BBS";
  ShowStatusLine(v.term);
  RefreshStatusBar(v.term);
  EXPECT_EQ(RowOf(screen(), 1).substr(0, 6), " Name:");
  // From column 63 there is room for 80 - 63 + 1 = 18 characters, and "[ A VERY LONG TEXT" is
  // exactly 18. The closing bracket is cut off with the rest. Row 1 still holding its label and
  // row 5 staying empty show that nothing scrolled or spilled over.
  EXPECT_EQ(RowOf(screen(), 4).substr(62), "[ A VERY LONG TEXT");
  EXPECT_EQ(RowOf(screen(), 5), "");
}

// One caller and the texts expected for it. The rate and error correction fields are strings, as
// the door file gives them, so an empty text can be tried as well as "TRUE" and "FALSE".
struct StatusCase {
  const char* name;
  int32_t caller_bps;
  const char* error_correct;
  const char* caller_rate;
  bool ansi;
  bool rip;
  const char* bps_text;
  const char* dte_text;
  const char* mode_text;
};

class StatusValuesTest : public SysopConsoleTest,
                         public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusValuesTest, RateLockAndModeFollowTheDoorFile) {
  const StatusCase& p = GetParam();
  v.caller.CallerBps = p.caller_bps;
  v.caller.ErrorCorrectText = p.error_correct;
  v.caller.CallerRateText = p.caller_rate;
  v.term.out.AnsiMode = p.ansi;
  v.term.out.RipMode = p.rip;
  ShowStatusLine(v.term);
  RefreshStatusBar(v.term);
  // The expected text is fitted to ten columns, so characters left behind after a short rate would
  // fail the check as well as a wrong rate.
  EXPECT_EQ(RowOf(screen(), 3).substr(31, 10), FitText(p.bps_text, 10));
  EXPECT_EQ(RowOf(screen(), 2).substr(57, 6), FitText(p.dte_text, 6));
  // The mode texts differ in length, from 12 characters for RIP to 14 for ASCII, so only as much
  // of the frame is compared as the text covers.
  EXPECT_EQ(RowOf(screen(), 4).substr(32, std::string(p.mode_text).size()), p.mode_text);
  EXPECT_EQ(screen().At(32, 3).attr, 0x1E);
  EXPECT_EQ(screen().At(33, 4).attr, 0x1F);
}

// "AsciiWithRipText" fixes the order of the choice: AnsiMode is looked at first, so a caller with
// RipMode on but AnsiMode off is shown as ASCII.
INSTANTIATE_TEST_SUITE_P(Callers, StatusValuesTest,
                         ::testing::Values(StatusCase{"AnsiLocked", 14400, "TRUE", "FALSE", true,
                                                      false, "14400/EC", "19200", "[ ANSI Used ]"},
                                           StatusCase{"AnsiUnlocked", 2400, "FALSE", "TRUE", true,
                                                      false, "2400", "None", "[ ANSI Used ]"},
                                           StatusCase{"Ascii", 9600, "", "FALSE", false, false,
                                                      "9600", "19200", "[ ASCII Used ]"},
                                           StatusCase{"AsciiWithRipText", 9600, "", "FALSE", false,
                                                      true, "9600", "19200", "[ ASCII Used ]"},
                                           StatusCase{"Rip", 28800, "TRUE", "FALSE", true, true,
                                                      "28800/EC", "19200", "[ RIP Used ]"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The refresh returns before it touches the window, the cursor or the carrier check, so the
// snapshot has to match cell for cell.
TEST_F(SysopConsoleTest, RefreshDoesNothingWhileTheWindowIsHidden) {
  const Screen::Cells before = screen().Snapshot();
  RefreshStatusBar(v.term);
  EXPECT_EQ(screen().Snapshot(), before);
}

TEST_F(SysopConsoleTest, F7ThreeTimesGivesFifteenMinutes) {
  ShowStatusLine(v.term);
  RefreshStatusBar(v.term);
  const int left_before = MinutesAt(2);
  for (int i = 0; i < 3; ++i) t.console.PressExtended(0x41);
  // GetKey runs the hot key's action itself and gives 0, so a prompt gets no character from it.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(GetKey(v.term), 0);
  EXPECT_EQ(v.caller.ExtraSeconds, 900);
  EXPECT_EQ(MinutesAt(2), left_before + 15);
  // Three times 300 seconds. The extra seconds reach the window length through ResetTimeWindow,
  // which runs after each change; without it the time left on the status bar would not move.
  EXPECT_EQ(v.term.window.WindowLength, 3600 + 900);
}

TEST_F(SysopConsoleTest, F6TakesFiveMinutesWithoutALowerLimit) {
  ShowStatusLine(v.term);
  RefreshStatusBar(v.term);
  const int left_before = MinutesAt(2);
  t.console.PressExtended(0x40);
  GetKey(v.term);
  EXPECT_EQ(v.caller.ExtraSeconds, -300);
  EXPECT_EQ(MinutesAt(2), left_before - 5);
  // With the press above this makes sixteen times -300, or -4800 seconds. The window length
  // becomes 3600 - 4800 = -1200, so the code must not stop at zero.
  for (int i = 0; i < 15; ++i) HandleSysopKey(v.term, 0x40);
  EXPECT_EQ(v.caller.ExtraSeconds, -4800);
  EXPECT_EQ(v.term.window.WindowLength, 3600 - 4800);
}

TEST_F(SysopConsoleTest, F8HidesAndShowsTheWindow) {
  ShowStatusLine(v.term);
  RefreshStatusBar(v.term);
  HandleSysopKey(v.term, 0x42);
  EXPECT_FALSE(v.term.StatusShown);
  EXPECT_EQ(screen().WindowTop(), 1);
  // The door's output now uses all 25 rows and scrolls over the old window.
  for (int i = 1; i <= 25; ++i) PrintLine(v.term, "line " + std::to_string(i));
  EXPECT_EQ(RowOf(screen(), 1), "line 2");

  HandleSysopKey(v.term, 0x42);
  EXPECT_TRUE(v.term.StatusShown);
  EXPECT_EQ(screen().WindowTop(), 5);
  // The toggle refreshes the values itself after painting the labels, so the name is back without
  // a further call.
  EXPECT_EQ(RowOf(screen(), 1).substr(0, 15), " Name: JOHN DOE");
  EXPECT_EQ(RowOf(screen(), 4).substr(2, 20), "[ KAVRO (2.10/RIP) ]");
}

// Keeps what the sysop saw at each moment the console was brought up to date.
class RecordingConsole : public FakeConsole {
 public:
  void Present() override {
    FakeConsole::Present();
    // Taken at the moment of Present, because the help is painted over again before the key
    // handler returns and could not be seen afterwards.
    seen.push_back({RowOf(screen(), 1), RowOf(screen(), 2), RowOf(screen(), 3)});
  }
  void Suspend() override {
    ++suspends;
    // Only the rows of the latest suspension are kept. Index 0 is screen row 1.
    suspended_rows.clear();
    for (int row = 1; row <= Screen::kRows; ++row) suspended_rows.push_back(RowOf(screen(), row));
  }
  void Resume() override { ++resumes; }

  std::vector<std::vector<std::string>> seen;
  std::vector<std::string> suspended_rows;
  int suspends = 0;
  int resumes = 0;
};

// A visit like the fixture's, but on a RecordingConsole. The terminal parts are built from the
// clock, console and random source, so these have to be declared before them.
struct RecordingVisit {
  FakeClock clock;
  RecordingConsole console;
  ScriptedRandom random;
  TerminalParts visit{clock, console, random};
  FakeLine* line = nullptr;

  RecordingVisit() {
    clock.Set(2026, 12, 22, 12, 0, 0);
    visit.caller.UserName = "JOHN DOE";
    visit.caller.TimeLimitMinutes = 60;
    // 12 * 3600 is noon in seconds of the day, the same moment the clock is set to, so the visit
    // starts with no time used.
    visit.caller.LogonSeconds = 12 * 3600;
    visit.caller.CallerBps = 14400;
    // Comes after the caller's fields are set, because the time window is worked out from them.
    ResetTimeWindow(visit.term);
    auto fake = std::make_unique<FakeLine>();
    // The plain pointer is taken before ownership moves to the terminal. It stays good as long as
    // the terminal keeps this line.
    line = fake.get();
    visit.term.line = std::move(fake);
  }
};

TEST(HotKeyHelpTest, HomeShowsTheHelpForTwoSecondsThenTheLabelsReturn) {
  RecordingVisit r;
  ShowStatusLine(r.visit.term);
  RefreshStatusBar(r.visit.term);
  r.console.PressExtended(0x47);
  EXPECT_EQ(GetKey(r.visit.term), 0);

  EXPECT_EQ(r.clock.slept_ms(), 2000);
  ASSERT_EQ(r.console.seen.size(), 1u);
  EXPECT_EQ(r.console.seen[0][0],
            " Alt-C..Chat with user    F6..Take 5 Minutes from user    Alt-S..Sysop Next");
  EXPECT_EQ(r.console.seen[0][1],
            " Alt-J..Jump to Dos       F7..Give 5 Minutes to user      Alt-X..Quick Exit");
  // The help is drawn in a window of three rows, so its second line end moves to a blank third row
  // instead of scrolling the first help row away.
  EXPECT_EQ(r.console.seen[0][2], "");
  EXPECT_EQ(RowOf(r.console.screen(), 1).substr(0, 15), " Name: JOHN DOE");
  EXPECT_EQ(RowOf(r.console.screen(), 3).substr(26, 4), "BPS:");
  EXPECT_EQ(r.console.screen().WindowTop(), 5);
}

// With no status window to draw in, only the refresh is left, and that returns at once: no
// two-second pause either.
TEST(HotKeyHelpTest, HomeWithTheWindowHiddenShowsNothing) {
  RecordingVisit r;
  const Screen::Cells before = r.console.screen().Snapshot();
  HandleSysopKey(r.visit.term, 0x47);
  EXPECT_EQ(r.clock.slept_ms(), 0);
  EXPECT_EQ(r.console.screen().Snapshot(), before);
}

TEST_F(SysopConsoleTest, AltSMarksTheSysopNextAtTheNextRefresh) {
  ShowStatusLine(v.term);
  RefreshStatusBar(v.term);
  t.console.PressExtended(0x1F);
  GetKey(v.term);
  EXPECT_EQ(v.caller.SysopNextText, "TRUE");
  // Alt-S only sets the flag and draws nothing itself, so the mark needs this refresh to appear.
  RefreshStatusBar(v.term);
  EXPECT_EQ(RowOf(screen(), 4).substr(47, 14), "[ SYSOP NEXT ]");
}

TEST_F(SysopConsoleTest, AltXEndsTheVisit) {
  t.console.PressExtended(0x2D);
  EXPECT_EQ(GetKey(v.term), 0);
  // The key only raises ExitNow. GetKey still returns 0, so whoever reads keys has to look at the
  // flag to end the visit.
  EXPECT_TRUE(v.term.ExitNow);
}

TEST_F(SysopConsoleTest, F1AndUnknownKeysDoNothing) {
  ShowStatusLine(v.term);
  RefreshStatusBar(v.term);
  const Screen::Cells before = screen().Snapshot();
  // F1 is in the key table with an action that does nothing; the other three codes match no entry
  // and fall out of the loop.
  for (uint8_t scan : {0x3B, 0x3C, 0x48, 0x10}) HandleSysopKey(v.term, scan);
  EXPECT_EQ(screen().Snapshot(), before);
  EXPECT_EQ(v.caller.ExtraSeconds, 0);
  EXPECT_EQ(v.caller.SysopNextText, "");
  EXPECT_FALSE(v.term.ExitNow);
  EXPECT_EQ(t.line->sent(), "");
}

// --- The chat ---

class ChatTest : public SysopConsoleTest {
 protected:
  void SetUp() override {
    SysopConsoleTest::SetUp();
    // This becomes LastOutputLine, which the chat saves on entry and sends again at its end.
    // Emptying the sent bytes afterwards leaves only what the chat itself sends.
    SendText(v.term, "Your choice: ");
    t.line->TakeSent();
  }
  // What the caller received after the chat's opening lines.
  std::string ChatBody() {
    const std::string sent = WithoutColours(t.line->sent());
    const std::string opening = "\n\r\n\rEntering Chat Mode...\n\rHit Ctrl-X to exit.\n\r";
    // An EXPECT rather than an ASSERT, since a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(sent.substr(0, opening.size()), opening);
    return sent.substr(opening.size());
  }
};

TEST_F(ChatTest, BothSidesTypeInTheirColoursUntilCtrlX) {
  t.console.PressKeys("Hi");
  t.line->Type("yo\r\x18");
  SysopChat(v.term);
  // The doubled white is no slip: one comes from the end of the opening, the next from the sysop's
  // first key. A colour goes out before every key taken, even Enter and Ctrl-X, which is why cyan
  // stands before the line end and again before the closing white.
  EXPECT_EQ(t.line->sent(), "\n\r\n\r" + kLightGreen + "Entering Chat Mode...\n\r" +
                                "Hit Ctrl-X to exit.\n\r" + kWhite + kWhite + "H" + kWhite + "i" +
                                kLightCyan + "y" + kLightCyan + "o" + kLightCyan + "\n\r" +
                                kLightCyan + kWhite + "Thanks for the Chat!\n\r" +
                                "\n\rYour choice: ");
  EXPECT_FALSE(v.term.InChat);
  EXPECT_EQ(v.term.out.LastOutputLine, "Your choice: ");
}

TEST_F(ChatTest, TheSysopEndsTheChatWithCtrlX) {
  t.console.PressKeys("ok\x18");
  // Never read: the sysop's waiting keys are taken before the caller's, and Ctrl-X ends the loop
  // before the line gets its turn.
  t.line->Type("late");
  SysopChat(v.term);
  EXPECT_EQ(ChatBody(), "okThanks for the Chat!\n\r\n\rYour choice: ");
  EXPECT_TRUE(t.line->HasInput());  // the caller's keys wait for the next prompt
}

// What the caller types, without the Ctrl-X that the test adds, and what is sent back between the
// chat's opening and its thanks.
struct WrapCase {
  const char* name;
  std::string typed;
  std::string shown;
};

class ChatWrapTest : public ChatTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(ChatWrapTest, LongLinesBreakAtTheLastSpace) {
  t.line->Type(GetParam().typed + "\x18");
  SysopChat(v.term);
  EXPECT_EQ(ChatBody(), GetParam().shown + "Thanks for the Chat!\n\r\n\rYour choice: ");
}

// Defined ahead of the cases below, which are built from it at program start.
const std::string kSeventy(70, 'a');

// The length is tested before a character is added and must exceed 75, so 76 characters fit and
// the 77th breaks the line. In "WordCarried" 70 + 1 + 5 = 76, so X triggers the break: five "\b
// \b" wipe WORLD, and it is sent again on the new line. In "Backspace" the third of the three in a
// row meets an empty line and sends nothing.
INSTANTIATE_TEST_SUITE_P(
    Lines, ChatWrapTest,
    ::testing::Values(
        // 80 letters: the break comes after the 76th, and nothing is carried.
        WrapCase{"NoSpace", std::string(80, 'b'),
                 std::string(76, 'b') + "\n\r" + std::string(4, 'b')},
        // The five-letter word after the last space moves with the new letter.
        WrapCase{"WordCarried", kSeventy + " WORLD" + "X",
                 kSeventy + " WORLD" + "\b \b\b \b\b \b\b \b\b \b" + "\n\r" + "WORLDX"},
        // A line ending in its space starts the new line empty.
        WrapCase{"SpaceLast", std::string(75, 'c') + " " + "d",
                 std::string(75, 'c') + " " + "\n\r" + "d"},
        // 76 characters stay on one line; Enter starts a fresh one.
        WrapCase{"ExactlySeventySix", std::string(76, 'e') + "\r" + "f",
                 std::string(76, 'e') + "\n\r" + "f"},
        WrapCase{"Backspace", std::string("ab\bc\b\b\bd"), "ab\b \bc\b \b\b \bd"},
        WrapCase{"ControlKeysIgnored", std::string("a\x01\x1b\tb"), "ab"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChatTest, TheCarriedWordIsErasedFromTheLocalScreen) {
  t.line->Type(kSeventy + " WORLDX\x18");
  // Clears away the prompt from SetUp so that the chat's rows can be counted from the top of the
  // screen.
  screen().ClearWindow();
  SysopChat(v.term);
  // Rows: two blank, two opening lines, the first chat line, the second.
  EXPECT_EQ(RowOf(screen(), 5), kSeventy);
  EXPECT_EQ(RowOf(screen(), 6), "WORLDXThanks for the Chat!");
}

TEST_F(ChatTest, AltCDuringTheChatIsIgnored) {
  t.console.PressKeys("a");
  t.console.PressExtended(0x2E);
  t.console.PressKeys("b\x18");
  SysopChat(v.term);
  // The hot key gives 0 inside the chat, which matches none of the chat's keys, and its action
  // sees InChat already set. A nested chat would have sent the opening twice.
  EXPECT_EQ(CountOf(t.line->sent(), "Entering Chat Mode..."), 1);
  EXPECT_EQ(CountOf(t.line->sent(), "Thanks for the Chat!"), 1);
  EXPECT_EQ(ChatBody(), "abThanks for the Chat!\n\r\n\rYour choice: ");
}

TEST_F(ChatTest, AltCStartsTheChatFromAPrompt) {
  t.console.PressExtended(0x2E);
  // Typed beforehand because the whole chat runs inside the GetKey below, which returns only when
  // the chat is over.
  t.line->Type("\x18");
  EXPECT_EQ(GetKey(v.term), 0);
  EXPECT_EQ(ChatBody(), "Thanks for the Chat!\n\r\n\rYour choice: ");
}

TEST_F(ChatTest, AHangUpEndsTheChat) {
  // Of these three keys only "b" is shown. The loop takes one key per round and looks at ExitNow
  // after it, so the hang-up ends the chat before "y".
  t.line->Type("bye");
  t.line->HangUp();
  SysopChat(v.term);
  EXPECT_TRUE(v.term.ExitNow);
  EXPECT_FALSE(v.term.InChat);
  EXPECT_EQ(t.console.local_lines(), std::vector<std::string>{"[USER HUNG-UP]"});
  // The key already waiting is still shown; then the chat closes on the
  // sysop's screen.
  bool thanked = false;
  // All rows are searched, so the test does not depend on how many lines came before.
  for (int row = 1; row <= Screen::kRows; ++row)
    thanked = thanked || RowOf(screen(), row) == "bThanks for the Chat!";
  EXPECT_TRUE(thanked);
}

// A caller whose keys arrive only from a given time of day on.
class LateLine : public FakeLine {
 public:
  LateLine(const Clock& clock, int32_t from) : clock_(clock), from_(from) {}
  // Input is held back until from_, given in seconds of the day. The clock is kept by reference,
  // so time spent waiting moves it towards that moment.
  bool HasInput() override { return SecondsOfDay(clock_) >= from_ && FakeLine::HasInput(); }
  // Asks the overridden HasInput first, so a read that skips the check cannot get a key early
  // either.
  bool Receive(uint8_t& byte) override { return HasInput() && FakeLine::Receive(byte); }

 private:
  const Clock& clock_;
  int32_t from_;
};

TEST_F(ChatTest, TheChatWaitsOutSilenceAndLowTime) {
  // Ten minutes without a key, and the allowance runs out meanwhile: the
  // chat goes on, waiting a second at a time.
  v.caller.TimeLimitMinutes = 10;
  ResetTimeWindow(v.term);
  // 12 * 3600 + 600 is ten past twelve, the very moment the ten-minute allowance is used up.
  auto late = std::make_unique<LateLine>(t.clock, 12 * 3600 + 600);
  late->Type("z\x18");
  LateLine* line = late.get();
  v.term.line = std::move(late);
  SysopChat(v.term);
  EXPECT_FALSE(v.term.ExitNow);
  // Read through the test's own pointer, since ChatBody looks at t.line and not at the line put in
  // its place. The 48 characters skipped are the opening: two line ends (4), 21 + 2 and 19 + 2.
  EXPECT_EQ(WithoutColours(line->sent()).substr(48), "zThanks for the Chat!\n\r\n\rYour choice: ");
  EXPECT_EQ(t.clock.slept_ms(), 600 * 1000);
  // One Present for each second waited, so the local screen is kept up to date during the silence.
  EXPECT_EQ(t.console.presents(), 600);
}

TEST_F(ChatTest, AsciiCallersGetTheTextWithoutColours) {
  v.term.out.AnsiMode = false;
  t.console.PressKeys("hi");
  t.line->Type("yo\x18");
  SysopChat(v.term);
  EXPECT_EQ(t.line->sent().find('\x1b'), std::string::npos);
  EXPECT_EQ(ChatBody(), "hiyoThanks for the Chat!\n\r\n\rYour choice: ");
}

// --- The shell ---

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"COMSPEC", "SHELL"}) {
      const char* value = std::getenv(name);
      // An unset variable is kept as nullopt, apart from one set to an empty text, so that
      // TearDown can restore either state exactly.
      saved_env_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      unsetenv(name);
    }
    char tmpl[] = "/tmp/kavro-shell-XXXXXX";
    // mkdtemp fills in the X's in the array itself and returns a pointer to it; dir_ takes a copy
    // that outlives this function.
    dir_ = mkdtemp(tmpl);
    ShowStatusLine(v.term);
    RefreshStatusBar(v.term);
    // The eight lines fill screen rows 5 to 12 below the status window, and the prompt follows on
    // row 13.
    for (int i = 1; i <= 8; ++i) PrintLine(v.term, "menu line " + std::to_string(i));
    SendText(v.term, "Your choice: ");
    r.line->TakeSent();
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_env_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    std::filesystem::remove_all(dir_);
  }
  // A program that notes in `marker` that it ran and with how many arguments.
  std::string MakeProgram(const std::string& name, const std::string& marker) {
    std::string path = dir_ + "/" + name;
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before anyone tries to run it. The script writes its argument count: "0" means it
    // was started with none.
    std::ofstream(path) << "#!/bin/sh\necho \"$#\" > " << dir_ << "/" << marker << "\n";
    chmod(path.c_str(), 0755);
    return path;
  }
  std::optional<std::string> Marker(const std::string& marker) {
    std::ifstream in(dir_ + "/" + marker);
    // No file means the program did not run, which is told apart from one that ran and wrote an
    // empty line.
    if (!in) return std::nullopt;
    std::string text;
    std::getline(in, text);
    return text;
  }

  RecordingVisit r;
  TerminalParts& v = r.visit;
  std::string dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

TEST_F(ShellTest, TheScreenComesBackAndTheCallersLineIsSentAgain) {
  setenv("COMSPEC", "/bin/true", 1);
  Screen& s = r.console.screen();
  s.SetAttr(0x0B);
  DosShell(v.term);

  // The caller hears of the shell, never sees the sysop's note.
  EXPECT_EQ(WithoutColours(r.line->sent()),
            "\n\r\n\rPlease wait, SYSOP has dropped to DOS...\n\r"
            "Sysop has returned, please continue...\n\r\n\rYour choice: ");
  // The sysop's note stood alone on the cleared output window.
  ASSERT_EQ(r.console.suspends, 1);
  EXPECT_EQ(r.console.resumes, 1);
  EXPECT_EQ(r.console.suspended_rows[4], "Type \"Exit\" to return to KAVRO...");
  for (int row = 6; row <= 25; ++row) EXPECT_EQ(r.console.suspended_rows[row - 1], "");
  EXPECT_EQ(r.console.suspended_rows[0].substr(0, 15), " Name: JOHN DOE");
  EXPECT_EQ(r.console.local_lines(),
            std::vector<std::string>{"Type \"Exit\" to return to KAVRO..."});

  // Afterwards: the status window, the menu and the messages where they were.
  EXPECT_EQ(RowOf(s, 1).substr(0, 15), " Name: JOHN DOE");
  EXPECT_EQ(RowOf(s, 5), "menu line 1");
  EXPECT_EQ(RowOf(s, 12), "menu line 8");
  EXPECT_EQ(RowOf(s, 13), "Your choice:");
  EXPECT_EQ(RowOf(s, 15), "Please wait, SYSOP has dropped to DOS...");
  EXPECT_EQ(RowOf(s, 16), "Sysop has returned, please continue...");
  EXPECT_EQ(RowOf(s, 18), "Your choice:");
  EXPECT_EQ(s.WindowTop(), 5);
  EXPECT_EQ(s.WindowBottom(), 25);
  // The prompt is 13 characters with its trailing blank, so the cursor stands at column 14. Window
  // row 14 is screen row 18, as 14 + 5 - 1.
  EXPECT_EQ(s.WhereX(), 14);
  EXPECT_EQ(s.WhereY(), 14);
  EXPECT_EQ(s.Attr(), 0x0B);
  EXPECT_EQ(v.term.out.LastOutputLine, "Your choice: ");
}

struct ShellChoice {
  const char* name;
  bool comspec;
  bool shell;
  const char* ran;  // which program ran, or "" for none
};

class ShellChoiceTest : public ShellTest, public ::testing::WithParamInterface<ShellChoice> {};

TEST_P(ShellChoiceTest, ComspecFirstThenShellWithNoArguments) {
  const ShellChoice& p = GetParam();
  if (p.comspec) setenv("COMSPEC", MakeProgram("comspec.sh", "comspec").c_str(), 1);
  if (p.shell) setenv("SHELL", MakeProgram("shell.sh", "shell").c_str(), 1);
  DosShell(v.term);
  for (const char* which : {"comspec", "shell"}) {
    // An empty ran equals neither name, so both markers are then expected to be absent.
    if (std::string(p.ran) == which)
      EXPECT_EQ(Marker(which), "0") << which;
    else
      EXPECT_EQ(Marker(which), std::nullopt) << which;
  }
  EXPECT_EQ(r.console.resumes, 1);
  // The 46 characters skipped are two line ends (4), the notice of 40 and its own line end (2).
  EXPECT_EQ(WithoutColours(r.line->sent()).substr(46),
            "Sysop has returned, please continue...\n\r\n\rYour choice: ");
}

INSTANTIATE_TEST_SUITE_P(Environment, ShellChoiceTest,
                         ::testing::Values(ShellChoice{"Both", true, true, "comspec"},
                                           ShellChoice{"ComspecOnly", true, false, "comspec"},
                                           ShellChoice{"ShellOnly", false, true, "shell"},
                                           ShellChoice{"Neither", false, false, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShellTest, TheVariableIsAProgramNotACommandLine) {
  const std::string program = MakeProgram("comspec.sh", "comspec");
  // As a path this whole text names no existing file. Only a shell reading it as a command would
  // split it at the semicolon and create the second file.
  const std::string command = program + "; touch " + dir_ + "/injected";
  setenv("COMSPEC", command.c_str(), 1);
  DosShell(v.term);
  EXPECT_EQ(Marker("comspec"), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/injected"));
  EXPECT_EQ(RowOf(r.console.screen(), 16), "Sysop has returned, please continue...");
}

TEST_F(ShellTest, WithoutASysopTerminalTheShellNeitherReadsNorWritesTheCallersLine) {
  // Standard input and output may be the caller's connection; a descriptor
  // the door holds (the caller's line, a record file) stays with the door.
  const int held = open("/dev/null", O_RDONLY);
  // Opened without O_CLOEXEC, so this descriptor would live on through an exec unless the child
  // closes it first.
  ASSERT_GE(held, 3);
  ASSERT_LT(held, 10);  // below the descriptors the shell takes for itself
  const std::string path = dir_ + "/probe.sh";
  // $$ is the script's own process, where /proc/self would name the readlink it starts. The last
  // line is written at the end of the script, so its marker shows that the earlier probes had
  // their turn.
  std::ofstream(path) << "#!/bin/sh\n"
                      << "readlink /proc/$$/fd/0 > " << dir_ << "/stdin\n"
                      << "[ /proc/$$/fd/1 -ef /proc/$$/fd/2 ] && echo same > " << dir_
                      << "/stdout\n"
                      << "[ -e /proc/$$/fd/" << held << " ] && echo yes > " << dir_ << "/held\n"
                      << "echo done > " << dir_ << "/ran\n";
  chmod(path.c_str(), 0755);
  setenv("COMSPEC", path.c_str(), 1);
  DosShell(v.term);
  close(held);
  EXPECT_EQ(Marker("ran"), "done");
  EXPECT_EQ(Marker("stdin"), "/dev/null");
  EXPECT_EQ(Marker("stdout"), "same");
  EXPECT_EQ(Marker("held"), std::nullopt);
}

TEST_F(ShellTest, AMissingProgramIsSilent) {
  setenv("COMSPEC", (dir_ + "/no-such-shell").c_str(), 1);
  DosShell(v.term);
  EXPECT_EQ(WithoutColours(r.line->sent()),
            "\n\r\n\rPlease wait, SYSOP has dropped to DOS...\n\r"
            "Sysop has returned, please continue...\n\r\n\rYour choice: ");
  EXPECT_EQ(RowOf(r.console.screen(), 5), "menu line 1");
}

TEST_F(ShellTest, AltJDuringTheChatReturnsToTheChat) {
  setenv("COMSPEC", MakeProgram("comspec.sh", "comspec").c_str(), 1);
  r.console.PressKeys("a");
  r.console.PressExtended(0x24);
  r.console.PressKeys("b\x18");
  SysopChat(v.term);
  EXPECT_EQ(Marker("comspec"), "0");
  // The prompt appears once: DosShell sends the saved line again only outside a chat, and the one
  // here comes from the end of SysopChat.
  EXPECT_EQ(WithoutColours(r.line->sent()),
            "\n\r\n\rEntering Chat Mode...\n\rHit Ctrl-X to exit.\n\r"
            "a\n\r\n\rPlease wait, SYSOP has dropped to DOS...\n\r"
            "Sysop has returned, please continue...\n\r"
            "bThanks for the Chat!\n\r\n\rYour choice: ");
}

}  // namespace
}  // namespace kavro
