// The sysop's hot keys against a fake console and line: the status window cell
// by cell, and the hot keys as the keyboard delivers them.
#include "term/screen/sysop_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "term/console/status_window.h"
#include "term/screen/output.h"
#include "term/screen/wait.h"
#include "testing/sysop_fixture.h"
#include "util/clock.h"
#include "util/text.h"

namespace kavro {
namespace {

// Checks what the sysop's hot keys do to the caller's figures, to the status window and to the
// screen, with a fake console, line and clock standing in for the real ones. A key reaches the
// code by one of two ways: queued with PressExtended and read by GetKey, which handles it and
// returns 0, or passed straight to HandleSysopKey. Tests that read the status window first call
// ShowStatusLine, which makes room for it, and then RefreshStatusBar, which fills in the values.
// The results are read back from the screen's cells, the caller record and the terminal's flags.
// The fixtures here differ in the argument given to SysopConsoleTest and in the cases they run
// over.
class LocalCallerTest : public SysopConsoleTest {
 protected:
  LocalCallerTest() : SysopConsoleTest(false) {}
};

TEST_F(LocalCallerTest, StatusWindowShowsEveryFieldAtItsPlace) {
  // The hour began at 12:00:00, so 630 seconds are used and 2970 are left. Both are cut to whole
  // minutes, 10 and 49, which is why the two figures add up to 59 and not 60.
  t.clock.SetTimeOfDay(12, 10, 30);  // 10 minutes used, 49 left
  ShowStatusLine(v.term);
  RefreshStatusBar(v.term);

  // Row() takes pairs of a column, counted from 1, and the text that starts there. The comparison
  // covers the blanks between the fields too, so a stray character anywhere in the row fails it.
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
  EXPECT_EQ(RowOf(screen(), 3), Row({{27, "BPS:"},
                                     {32, "N/A"},
                                     {49, "Uploads:"},
                                     {58, "12"},
                                     {64, "Downloads:"},
                                     {75, "345"}}));
  // One corner, 78 bars and the other corner make 80 cells. Each replace takes out exactly as many
  // cells as its text has, so the row keeps its width; the offsets count from 0, so offset 32 is
  // column 33.
  std::string frame = "\xD4" + std::string(78, '\xCD') + "\xBE";
  frame.replace(2, 20, "[ KAVRO (2.10/RIP) ]");
  frame.replace(32, 13, "[ ANSI Used ]");
  frame.replace(62, 12, "[ 12-22-26 ]");
  EXPECT_EQ(RowOf(screen(), 4), frame);

  // Labels, frame and blanks white on blue; the values yellow on blue.
  for (int row = 1; row <= 4; ++row) {
    for (int col = 1; col <= Screen::kCols; ++col) {
      // Columns count from 1 here. Some values are coloured over their whole field, blanks
      // included: "100" fills three cells, but columns 58 to 63 are yellow. Others are coloured
      // only as far as their text goes, such as the two cells of "12" in row 3. The "#" in column
      // 37 belongs to the labels, so it stays white.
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

// The name holds an escape sequence that would clear the screen and a line end that would move the
// cursor. Each control byte must come out as visible text, ESC as ^[ and CR as ^M. The second text
// is written as two literals because \x9b followed directly by 1 would be read as one longer hex
// escape.
TEST_F(LocalCallerTest, ControlCharactersOfTheDropFileAreShownAsEscapes) {
  v.caller.UserName = "A\x1b[2J\r\nB";
  v.caller.FromText = "X\xc2\x9b" "1mY\x90";  // a UTF-8 CSI, then a code page 437 letter
  ShowStatusLine(v.term);
  RefreshStatusBar(v.term);
  // Offset 7 is column 8, where the name starts. The eleven characters shown and one blank make
  // the twelve compared, so the blank proves that nothing follows the name.
  EXPECT_EQ(RowOf(screen(), 1).substr(7, 12), "A^[[2J^M^JB ");
  // Nothing moved out of its field: the next row is as it was.
  EXPECT_EQ(RowOf(screen(), 2).substr(0, 17), " From: X\\x9b1mY\x90 ");
}

// Showing the window moves the top of the output area from row 1 to row 5, and cursor positions
// are relative to that area. The same place on the screen therefore gets a new WhereY, and the
// test converts it back before comparing.
TEST_F(LocalCallerTest, ShowingTheWindowKeepsTheCursorAtItsPlaceOnTheScreen) {
  screen().GotoXY(7, 10);
  screen().SetAttr(0x0E);
  ShowStatusLine(v.term);
  EXPECT_EQ(screen().WindowTop(), 5);
  EXPECT_EQ(screen().WindowBottom(), 25);
  EXPECT_EQ(screen().WhereX(), 7);
  // With the top at row 5, screen row 10 is row 6 of the output area: 6 + 5 - 1 = 10.
  EXPECT_EQ(screen().WhereY() + screen().WindowTop() - 1, 10);
  EXPECT_EQ(screen().Attr(), 0x0E);

  RefreshStatusBar(v.term);
  EXPECT_EQ(screen().WhereX(), 7);
  EXPECT_EQ(screen().WhereY() + screen().WindowTop() - 1, 10);
  EXPECT_EQ(screen().Attr(), 0x0E);

  HideStatusLine(v.term);
  EXPECT_EQ(screen().WindowTop(), 1);
  EXPECT_EQ(screen().WhereX(), 7);
  EXPECT_EQ(screen().WhereY(), 10);
  EXPECT_EQ(screen().Attr(), 0x0E);
}

// Row 2 is one of the four rows the status window takes, so the cursor cannot keep its place. It
// goes to 1,1 of the output area, which is row 5 of the screen.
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
  // The text starts in column 63, so 18 cells are left up to column 80: the bracket, a blank and
  // the first 16 characters. The rest is cut, closing bracket included. A character written past
  // the last cell would show up in row 5 or push row 1 off the top.
  EXPECT_EQ(RowOf(screen(), 4).substr(62), "[ A VERY LONG TEXT");
  EXPECT_EQ(RowOf(screen(), 5), "");
}

// One caller and the texts the window must show for them. error_correct and caller_rate are kept
// as text and go through IsTrue, so an empty entry can be tested as well.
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
  v.caller.ErrorCorrect = IsTrue(p.error_correct);
  v.caller.CallerRate = IsTrue(p.caller_rate);
  v.term.out.AnsiMode = p.ansi;
  v.term.out.RipMode = p.rip;
  ShowStatusLine(v.term);
  RefreshStatusBar(v.term);
  // The whole field of ten cells is compared, padding included, so "2400" must be followed by
  // blanks. The mode text below is compared only over its own length, since the frame's bars
  // follow it.
  EXPECT_EQ(RowOf(screen(), 3).substr(31, 10), FitText(p.bps_text, 10));
  EXPECT_EQ(RowOf(screen(), 2).substr(57, 6), FitText(p.dte_text, 6));
  EXPECT_EQ(RowOf(screen(), 4).substr(32, std::string(p.mode_text).size()), p.mode_text);
  EXPECT_EQ(screen().At(32, 3).attr, 0x1E);
  EXPECT_EQ(screen().At(33, 4).attr, 0x1F);
}

// A true caller_rate gives "None" for the lock, and a true error_correct adds "/EC" to the rate.
// AsciiWithRipText sets rip without ansi: the RIP flag counts only when ANSI is on, so the window
// must still say ASCII.
INSTANTIATE_TEST_SUITE_P(Callers, StatusValuesTest,
                         ::testing::Values(StatusCase{.name = "AnsiLocked",
                                                      .caller_bps = 14400,
                                                      .error_correct = "TRUE",
                                                      .caller_rate = "FALSE",
                                                      .ansi = true,
                                                      .rip = false,
                                                      .bps_text = "14400/EC",
                                                      .dte_text = "19200",
                                                      .mode_text = "[ ANSI Used ]"},
                                           StatusCase{.name = "AnsiUnlocked",
                                                      .caller_bps = 2400,
                                                      .error_correct = "FALSE",
                                                      .caller_rate = "TRUE",
                                                      .ansi = true,
                                                      .rip = false,
                                                      .bps_text = "2400",
                                                      .dte_text = "None",
                                                      .mode_text = "[ ANSI Used ]"},
                                           StatusCase{.name = "Ascii",
                                                      .caller_bps = 9600,
                                                      .error_correct = "",
                                                      .caller_rate = "FALSE",
                                                      .ansi = false,
                                                      .rip = false,
                                                      .bps_text = "9600",
                                                      .dte_text = "19200",
                                                      .mode_text = "[ ASCII Used ]"},
                                           StatusCase{.name = "AsciiWithRipText",
                                                      .caller_bps = 9600,
                                                      .error_correct = "",
                                                      .caller_rate = "FALSE",
                                                      .ansi = false,
                                                      .rip = true,
                                                      .bps_text = "9600",
                                                      .dte_text = "19200",
                                                      .mode_text = "[ ASCII Used ]"},
                                           StatusCase{.name = "Rip",
                                                      .caller_bps = 28800,
                                                      .error_correct = "TRUE",
                                                      .caller_rate = "FALSE",
                                                      .ansi = true,
                                                      .rip = true,
                                                      .bps_text = "28800/EC",
                                                      .dte_text = "19200",
                                                      .mode_text = "[ RIP Used ]"}),
                         [](const auto& info) { return std::string(info.param.name); });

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
  // One GetKey is needed for each press, as a handled hot key ends the read with 0. Three presses
  // of 300 seconds make 900, and the time window grows by the same amount.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(GetKey(v.term), 0);
  EXPECT_EQ(v.caller.ExtraSeconds, 900);
  EXPECT_EQ(MinutesAt(2), left_before + 15);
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
  // With the press above this makes 16 times 300, or 4800 seconds. The twelfth press already
  // brings the 3600-second window to 0, and the last four take it to -1200, so nothing may clamp
  // it. The direct calls go round GetKey, leaving only the handler under test.
  for (int i = 0; i < 15; ++i) HandleSysopKey(v.term, 0x40);
  EXPECT_EQ(v.caller.ExtraSeconds, -4800);
  EXPECT_EQ(v.term.window.WindowLength, 3600 - 4800);
}

TEST_F(SysopConsoleTest, F6AndF7WaitForAHostThatTakesTheMinutesBack) {
  struct Case {
    const char* name;
    uint8_t key;
    bool time_deposit;
    bool time_withdrawal;
    int32_t extra_after;
    std::string refusal;  // on the sysop's screen
  };
  // F6 depends on time_deposit and F7 on time_withdrawal. Each case sets the other permission to
  // the opposite value, so a handler that asked about the wrong direction would fail.
  const Case cases[] = {
      {.name = "F6Refused", .key = 0x40, .time_deposit = false, .time_withdrawal = true,
       .extra_after = 0, .refusal = "Sorry, this BBS cannot hand your minutes to the bank."},
      {.name = "F7Refused", .key = 0x41, .time_deposit = true, .time_withdrawal = false,
       .extra_after = 0, .refusal = "Sorry, this BBS cannot take minutes from the bank."},
      {.name = "F7Open", .key = 0x41, .time_deposit = false, .time_withdrawal = true,
       .extra_after = 300, .refusal = ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    v.caller.ExtraSeconds = 0;
    // The cases share one terminal, so the seconds and the host's permissions are set afresh for
    // each.
    v.term.bbs = BbsTransfers{};
    v.term.bbs.time_deposit = c.time_deposit;
    v.term.bbs.time_withdrawal = c.time_withdrawal;
    const std::string sent_before = t.line ? t.line->sent() : "";
    HandleSysopKey(v.term, c.key);
    EXPECT_EQ(v.caller.ExtraSeconds, c.extra_after);
    std::string screen_text;
    for (int row = 1; row <= 25; ++row) screen_text += screen().RowText(row) + "\n";
    // An empty refusal would be found in any text, so the open case is judged by its seconds
    // alone.
    if (!c.refusal.empty()) {
      EXPECT_NE(screen_text.find(c.refusal), std::string::npos) << screen_text;
    }
    // The caller is not told of the sysop's key.
    if (t.line) {
      EXPECT_EQ(t.line->sent(), sent_before);
    }
  }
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
  // No refresh is called here: the F8 action does its own after showing the window, and the labels
  // must be back from that alone.
  EXPECT_EQ(RowOf(screen(), 1).substr(0, 15), " Name: JOHN DOE");
  EXPECT_EQ(RowOf(screen(), 4).substr(2, 20), "[ KAVRO (2.10/RIP) ]");
}

TEST(HotKeyHelpTest, HomeShowsTheHelpForTwoSecondsThenTheLabelsReturn) {
  RecordingVisit r;
  ShowStatusLine(r.visit.term);
  RefreshStatusBar(r.visit.term);
  r.console.PressExtended(0x47);
  EXPECT_EQ(GetKey(r.visit.term), 0);

  EXPECT_EQ(r.clock.slept_ms(), 2000);
  // The console keeps a copy of what it showed while the help was up, because the labels have
  // already replaced the help by the time GetKey returns. The first index picks the copy, the
  // second the row, counted from 0.
  ASSERT_EQ(r.console.seen.size(), 1u);
  EXPECT_EQ(r.console.seen[0][0],
            " Alt-C..Chat with user    F6..Take 5 Minutes from user    Alt-S..Sysop Next");
  EXPECT_EQ(r.console.seen[0][1],
            " Alt-J..Jump to Dos       F7..Give 5 Minutes to user      Alt-X..Quick Exit");
  EXPECT_EQ(r.console.seen[0][2], "");
  EXPECT_EQ(RowOf(r.console.screen(), 1).substr(0, 15), " Name: JOHN DOE");
  EXPECT_EQ(RowOf(r.console.screen(), 3).substr(26, 4), "BPS:");
  EXPECT_EQ(r.console.screen().WindowTop(), 5);
}

// Without the window there is no room for the help, so the key must neither draw over the door's
// output nor hold up the caller for two seconds.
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
  EXPECT_TRUE(v.caller.SysopNext);
  // Alt-S only sets the flag and, unlike F6, F7 and F8, does not redraw the window. The mark
  // appears with the next refresh, which the test makes itself.
  RefreshStatusBar(v.term);
  EXPECT_EQ(RowOf(screen(), 4).substr(47, 14), "[ SYSOP NEXT ]");
}

TEST_F(SysopConsoleTest, AltXEndsTheVisit) {
  t.console.PressExtended(0x2D);
  EXPECT_EQ(GetKey(v.term), 0);
  EXPECT_TRUE(v.term.ExitNow);
}

// A local caller at a terminal KAVRO.CFG does not name sees the sysop's
// screen, but the keys that change their figures or reach the system only
// say why they do nothing; the others act as ever.
TEST_F(LocalCallerTest, WithoutTheSysopsKeysF6F7AltSAndAltJOnlySayWhy) {
  t.console.sysop_keys = false;
  // With a shell set, an Alt-J that got through would print the "SYSOP has dropped" notice, which
  // is searched for below. Without one, DosShell would stop before the notice and the search would
  // prove nothing.
  v.settings.SHELL = "/bin/true";
  ShowStatusLine(v.term);
  RefreshStatusBar(v.term);
  for (uint8_t scan : {0x40, 0x41, 0x1F, 0x24}) {
    t.console.PressExtended(scan);
    EXPECT_EQ(GetKey(v.term), 0);
  }
  EXPECT_EQ(v.caller.ExtraSeconds, 0);
  EXPECT_FALSE(v.caller.SysopNext);
  EXPECT_EQ(v.term.window.WindowLength, 3600);
  EXPECT_EQ(t.console.local_lines(),
            std::vector<std::string>(4, "F6, F7, Alt-S and Alt-J work only on the terminal CONSL= names."));
  std::string screen_text;
  for (int row = 1; row <= 25; ++row) screen_text += screen().RowText(row) + "\n";
  EXPECT_EQ(screen_text.find("SYSOP has dropped"), std::string::npos) << screen_text;

  // F8 and Alt-X are not marked sysops_own in the key table, so they work at this terminal as
  // well.
  HandleSysopKey(v.term, 0x42);  // F8
  EXPECT_FALSE(v.term.StatusShown);
  HandleSysopKey(v.term, 0x2D);  // Alt-X
  EXPECT_TRUE(v.term.ExitNow);
}

TEST_F(SysopConsoleTest, F1AndUnknownKeysDoNothing) {
  ShowStatusLine(v.term);
  RefreshStatusBar(v.term);
  const Screen::Cells before = screen().Snapshot();
  // 0x3B is in the key table with an action that does nothing; the other three codes are not in it
  // and fall through the search.
  for (uint8_t scan : {0x3B, 0x3C, 0x48, 0x10}) HandleSysopKey(v.term, scan);
  EXPECT_EQ(screen().Snapshot(), before);
  EXPECT_EQ(v.caller.ExtraSeconds, 0);
  EXPECT_FALSE(v.caller.SysopNext);
  EXPECT_FALSE(v.term.ExitNow);
  // Nothing at all has been sent since the test began, so showing and refreshing the status window
  // stays on the sysop's side too.
  EXPECT_EQ(t.line->sent(), "");
}

}  // namespace
}  // namespace kavro
