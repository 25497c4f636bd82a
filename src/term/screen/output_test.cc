// The output layer against a fake line and console: what the caller
// receives byte for byte, what the local screen shows, and the display files.
#include "term/screen/output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "term/screen/display_text.h"
#include "term/screen/info_screens.h"
#include "testing/temp_dir.h"
#include "testing/test_terminal.h"

namespace kavro {
namespace {

class OutputTest : public ::testing::Test {
 protected:
  TestTerminal t;
  TerminalParts& v = t.visit;
  TempDir dir_;

  void SetUp() override { v.settings.FPATH = dir_.prefix(); }
  void WriteFile(const std::string& name, const std::string& bytes) { dir_.Write(name, bytes); }
};

TEST_F(OutputTest, NewLineIsLineFeedThenCarriageReturnAndEmptiesTheLastLine) {
  SendText(v.term, "Amount: ");
  EXPECT_EQ(v.term.out.LastOutputLine, "Amount: ");
  NewLine(v.term);
  EXPECT_EQ(t.line->sent(), "Amount: \n\r");
  EXPECT_EQ(v.term.out.LastOutputLine, "");
}

TEST_F(OutputTest, LastOutputLineSkipsTextsThatStartWithEscapeAndStopsAt255) {
  SendText(v.term, "\x1b[1;32m");
  EXPECT_EQ(v.term.out.LastOutputLine, "");
  SendText(v.term, "a\x1b[0m");
  EXPECT_EQ(v.term.out.LastOutputLine, "a\x1b[0m");
  NewLine(v.term);
  SendText(v.term, std::string(200, 'x'));
  SendText(v.term, std::string(100, 'y'));
  EXPECT_EQ(v.term.out.LastOutputLine, std::string(200, 'x') + std::string(55, 'y'));
}

TEST_F(OutputTest, ATextOrALineGoesToTheLineInOneWrite) {
  SendText(v.term, "Welcome to the bank, where minutes earn interest.");
  EXPECT_EQ(t.line->writes(), 1);
  SendText(v.term, "Amount: ");
  PrintLine(v.term, "Deposit");
  EXPECT_EQ(t.line->writes(), 3);
  EXPECT_EQ(v.term.out.LastOutputLine, "");
  EXPECT_EQ(t.line->sent(), "Welcome to the bank, where minutes earn interest.Amount: Deposit\n\r");
}

TEST_F(OutputTest, ColoursAreAnsiSequencesInAnsiModeOnly) {
  SetColor(v.term, 10);
  EXPECT_EQ(t.line->TakeSent(), "\x1b[1;32m");
  EXPECT_EQ(v.term.console.screen().Attr() & 0x0F, 10);
  SetColor(v.term, 16);
  ClearScreen(v.term);
  EXPECT_EQ(t.line->TakeSent(), "\x1b[2J");

  SwitchLocalConsole(v.term);  // an ASCII caller
  ASSERT_FALSE(v.term.out.AnsiMode);
  uint8_t attr = v.term.console.screen().Attr();
  v.term.console.screen().Write("keep");
  SetColor(v.term, 14);
  ClearScreen(v.term);
  EXPECT_EQ(t.line->sent(), "");
  EXPECT_EQ(v.term.console.screen().Attr(), attr);
  EXPECT_EQ(v.term.console.screen().RowText(1).substr(0, 4), "keep");
}

TEST_F(OutputTest, ColourSequencesAreNotShownLocally) {
  SetColor(v.term, 12);
  SendText(v.term, "Hi");
  EXPECT_EQ(v.term.console.screen().RowText(1).substr(0, 3), "Hi ");
}

TEST_F(OutputTest, LocalModeSendsNothingToTheLine) {
  v.term.out.LocalMode = true;
  PrintLine(v.term, "Active at CONSOLE on Node 1.");
  EXPECT_EQ(t.line->writes(), 0);
  EXPECT_EQ(v.term.console.screen().RowText(1).substr(0, 28), "Active at CONSOLE on Node 1.");
}

TEST_F(OutputTest, LocalLinesNeverReachTheCaller) {
  LocalText(v.term, "[");
  LocalText(v.term, "*");
  LocalLine(v.term, "]");
  EXPECT_EQ(t.line->sent(), "");
  EXPECT_EQ(t.console.local_lines(), std::vector<std::string>{"[*]"});
}

TEST_F(OutputTest, DisplayFileSubstitutesCallerFieldsAndStopsAtCtrlZ) {
  v.caller.UserName = "JOHN DOE";
  v.caller.GreetingName = "John";
  v.caller.FromText = "Springfield";
  v.caller.TimeLimitMinutes = 60;
  v.caller.SecurityLevel = 20;
  v.caller.Line31Text = "Regular";
  v.caller.Line3Text = "L3";
  WriteFile("kavro.ans",
            "Hi \x04 of \x06 (\x16)\r\n\x11 \x19 \x12 \x14 \x05\r\nend\x1a"
            "after\r\n");
  t.line->Type("x");
  ShowDisplayFile(v.term, "KAVRO");
  const std::string expected =
      "Hi John of Springfield (JOHN DOE)\n\r60 20 Regular L3 \x05\n\rend\n\r"
      "\x1b[1;37m< ENTER >";
  EXPECT_EQ(t.line->sent().substr(0, expected.size()), expected);
  EXPECT_EQ(t.line->sent().find("after"), std::string::npos);
}

// A detail the host did not give (no such line, or a figure it made up)
// shows nothing, whatever the field holds; the other codes are unchanged.
TEST_F(OutputTest, ACodeWhoseDetailTheHostDidNotGiveShowsNothing) {
  v.caller.UserName = "Johnny";
  v.caller.GreetingName = "Johnny";
  v.caller.FromText = "Anywhere";
  v.caller.TimeLimitMinutes = 546;
  v.caller.SecurityLevel = 30;
  v.caller.Line31Text = "123-456-7890";
  v.caller.Line3Text = "L3";
  v.caller.Given.reset(static_cast<std::size_t>(Detail::kFrom));
  v.caller.Given.reset(static_cast<std::size_t>(Detail::kTimeLimit));
  v.caller.Given.reset(static_cast<std::size_t>(Detail::kLine31));
  EXPECT_EQ(CodesShowingNothing(v.caller), "6, 17, 18");
  WriteFile("KAVRO.ANS", "\x04|\x06|\x11|\x12|\x14|\x16|\x19\r\n");
  t.line->Type("x");
  ShowDisplayFile(v.term, "KAVRO");
  const std::string expected = "Johnny||||L3|Johnny|30\n\r";
  EXPECT_EQ(t.line->sent().substr(0, expected.size()), expected);
  EXPECT_EQ(CodesShowingNothing(CallerInfo{}), "");
}

// The caller gets the same bytes either way; the local screen shows the
// file only when someone will look at it, and is otherwise left as an
// empty file leaves it.
TEST_F(OutputTest, ADisplayFileReachesTheLocalScreenOnlyWhenSomeoneWatchesIt) {
  std::string file;
  for (int i = 1; i <= 30; ++i) file += "\x1b[1;33mline " + std::to_string(i) + " \x16\r\n";
  struct Shown {
    std::string sent;
    Screen::Cells cells;
    int x, y;
    uint8_t attr;
  };
  auto show = [&](const std::string& bytes, bool watched) {
    TestTerminal other;
    other.visit.settings.FPATH = dir_.prefix();
    other.console.screen_watched = watched;
    WriteFile("KAVRO.ANS", bytes);
    other.line->Type("\r");
    ShowDisplayFile(other.visit.term, "KAVRO");
    const Screen& s = other.console.screen();
    return Shown{other.line->sent(), s.Snapshot(), s.WhereX(), s.WhereY(), s.Attr()};
  };
  const Shown watched = show(file, true);
  const Shown unwatched = show(file, false);
  const Shown empty = show("", true);
  EXPECT_EQ(watched.sent, unwatched.sent);
  EXPECT_NE(watched.sent.find("line 30 JOHN DOE\n\r"), std::string::npos);
  EXPECT_TRUE(unwatched.cells == empty.cells);
  EXPECT_EQ(std::make_tuple(unwatched.x, unwatched.y, unwatched.attr),
            std::make_tuple(empty.x, empty.y, empty.attr));
  // Watched, the file's last lines stand above the pause in the file's colour.
  const Cell* row = &watched.cells[static_cast<size_t>(watched.y - 2) * Screen::kCols];
  std::string text;
  for (int col = 0; col < 16; ++col) text += static_cast<char>(row[col].ch);
  EXPECT_EQ(text, "line 30 JOHN DOE");
  EXPECT_EQ(row[0].attr, 0x0E);
}

TEST_F(OutputTest, MissingAnsiFileShowsNothingEvenWithABbsFile) {
  WriteFile("KAVRO.BBS", "plain\r\n");
  ShowDisplayFile(v.term, "KAVRO");
  EXPECT_EQ(t.line->sent(), "");
}

TEST_F(OutputTest, RipCallerWithoutRipFileGetsTheAnsiScreen) {
  v.term.out.RipMode = true;
  WriteFile("KAVRO.ANS", "colour\r\n");
  t.line->Type("\r");
  ShowDisplayFile(v.term, "KAVRO");
  EXPECT_EQ(t.line->sent().substr(0, 8), "colour\n\r");
  t.line->TakeSent();
  ShowRipScreen(v.term, "KVRCTRL");
  EXPECT_EQ(t.line->sent(), "");
}

// /proc/self/mem opens but fails on its first read: a display file that
// cannot be read once it is open ends the program with the error number.
TEST_F(OutputTest, AReadErrorInsideADisplayFileEndsTheProgram) {
  v.term.out.RipMode = true;
  for (const char* name : {"KAVRO.RIP", "KVRMAIN.RIP"}) {
    std::filesystem::create_symlink("/proc/self/mem", dir_.File(name));
  }
  t.line->Type("\r");
  EXPECT_EXIT(ShowDisplayFile(v.term, "KAVRO"), testing::ExitedWithCode(100), "");
  EXPECT_EXIT(ShowRipScreen(v.term, "KVRMAIN"), testing::ExitedWithCode(100), "");
}

TEST_F(OutputTest, RipScreenGoesToTheCallerAndOnlyANoteToTheLocalScreen) {
  v.term.out.RipMode = true;
  WriteFile("KVRMAIN.RIP", "!|1K|#\r\n");
  ShowRipScreen(v.term, "kvrmain");
  EXPECT_EQ(t.line->sent(), "!|1K|#\n\r");
  ASSERT_EQ(t.console.local_lines().size(), 1u);
  std::string path = v.settings.FPATH + "KVRMAIN";
  for (char& c : path) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(t.console.local_lines()[0], "\xFE Transmitted " + path + ".RIP");
  EXPECT_EQ(v.term.console.screen().RowText(1).find("!|1K"), std::string::npos);
  EXPECT_FALSE(v.term.out.LocalEchoOff);
}

}  // namespace
}  // namespace kavro
