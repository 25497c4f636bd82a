// The main menu and the account screens: the exact bytes a caller receives
// for each key and screen, and how the menu ends a visit.
#include "core/main_menu.h"

#include <gtest/gtest.h>

#include <string>

#include "term/info_screens.h"
#include "term/balance_block.h"
#include "testing/test_visit.h"

namespace kavro {
namespace {

// Drives the menu and the account screens from the caller's side and compares everything sent down
// the line, colour codes and line ends included. Each test builds its own TestVisit, changes
// settings, record or clock, queues the keys in advance, calls one screen or MainMenu, and then
// reads the line or the local console's screen. Since keys are queued before the call, a test must
// supply a key for every question and pause, or the visit ends by inactivity. The constants below
// hold the byte sequences that many expected texts share.
const std::string kCyan = "\x1b[0;36m";
const std::string kDarkGrey = "\x1b[1;30m";
const std::string kLightGreen = "\x1b[1;32m";
const std::string kLightCyan = "\x1b[1;36m";
const std::string kLightRed = "\x1b[1;31m";
const std::string kYellow = "\x1b[1;33m";
const std::string kWhite = "\x1b[1;37m";
// Built from kWhite and kYellow, so it has to stay below them: constants in one source file are
// initialised in the order they are defined. The closing yellow colours what follows the prompt,
// so expected texts after it begin without a colour.
const std::string kPrompt = kWhite + "[KAVRO] MAIN MENU >" + kYellow;
// The pause text has nine characters, and nine groups of backspace, space, backspace wipe it once
// a key has answered it. Changing the text means changing the number of groups with it.
const std::string kPause = kWhite + "< ENTER >" + "\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b";
// No line break comes first, because at the main prompt "[Timeout]" follows on the prompt's own
// row. A test that times out elsewhere adds the break itself.
const std::string kTimeoutLines =
    "[Timeout]\n\r" + kYellow + "Inactivity or No-Time Left\n\rReturning to BBS control.\n\r";

// Joins the 25 rows of the local screen with a newline after each, so a search finds text only
// within a single row. Finding the prompt and its answer as one string therefore also proves that
// they share a row.
std::string ScreenText(const TestVisit& t) {
  std::string text;
  for (int row = 1; row <= 25; ++row) text += t.console.screen().RowText(row) + "\n";
  return text;
}

// One run of MainMenu: setup changes the settings before the call, ends_visit is the expected
// return value, and after_prompt is all that may follow a single kPrompt.
struct KeyCase {
  const char* name;
  void (*setup)(Visit&);
  std::string keys;
  bool ends_visit;
  std::string after_prompt;
};

// Leaves the visit as TestVisit builds it. The cases using it rely on those defaults, with byte
// transactions on and the lotto off.
void Defaults(Visit&) {}
void BytesOff(Visit& v) { v.settings.BYTES = false; }
void MoneyOff(Visit& v) { v.settings.MONEY = false; }
void GroupOff(Visit& v) { v.settings.GROUP = false; }
void SlotsOff(Visit& v) { v.settings.SLOTS = false; }

// A switched-off feature behaves in two ways. B is ignored and the menu goes on waiting, so its
// case needs a final q; L, I, G and S return false at once, sending nothing, and the caller of
// MainMenu draws the screen again.
TEST(MainMenuTest, Keys) {
  const KeyCase cases[] = {
      {.name = "LowerCaseBIsTheByteTransaction",
       .setup = Defaults,
       .keys = "bd ",
       .ends_visit = false,
       .after_prompt = "Byte Transaction\n\r" + kWhite + "(D)eposit or (W)ithdraw: " + kYellow +
                       "Deposit\n\rYou have 0 available.\n\r" + kPause},
      {.name = "UpperCaseB",
       .setup = Defaults,
       .keys = "Bd ",
       .ends_visit = false,
       .after_prompt = "Byte Transaction\n\r" + kWhite + "(D)eposit or (W)ithdraw: " + kYellow +
                       "Deposit\n\rYou have 0 available.\n\r" + kPause},
      {.name = "BWithBytesOffIsIgnored",
       .setup = BytesOff,
       .keys = "bBq",
       .ends_visit = true,
       .after_prompt = "Quit to BBS\n\r"},
      {.name = "OtherKeysNeitherEchoNorRedraw",
       .setup = Defaults,
       .keys = "x1 \r\b\x1b!zq",
       .ends_visit = true,
       .after_prompt = "Quit to BBS\n\r"},
      {.name = "UpperCaseQ",
       .setup = Defaults,
       .keys = "Q",
       .ends_visit = true,
       .after_prompt = "Quit to BBS\n\r"},
      {.name = "LottoOffRedraws",
       .setup = Defaults,
       .keys = "l",
       .ends_visit = false,
       .after_prompt = ""},
      {.name = "LottoOffRedrawsUpperCase",
       .setup = Defaults,
       .keys = "L",
       .ends_visit = false,
       .after_prompt = ""},
      {.name = "MoneyOffRedraws",
       .setup = MoneyOff,
       .keys = "i",
       .ends_visit = false,
       .after_prompt = ""},
      {.name = "GroupOffRedraws",
       .setup = GroupOff,
       .keys = "g",
       .ends_visit = false,
       .after_prompt = ""},
      {.name = "SlotsOffRedraws",
       .setup = SlotsOff,
       .keys = "s",
       .ends_visit = false,
       .after_prompt = ""},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestVisit t;
    c.setup(t.visit);
    t.line->Type(c.keys);
    EXPECT_EQ(MainMenu(t.visit), c.ends_visit);
    // Comparing the whole output also shows that the prompt was sent once: a key that caused it to
    // be repeated would add a second kPrompt.
    EXPECT_EQ(t.line->sent(), kPrompt + c.after_prompt);
    // Quitting by key must leave ExitNow unset, as the visit's ending logs a timeout whenever it
    // is set.
    EXPECT_FALSE(t.visit.term.ExitNow);
    // Together with the absence of timeout lines, this pins the number of keys read. For "bd "
    // that is the choice, the answer and the key for the pause.
    EXPECT_FALSE(t.line->HasInput()) << "keys left over";
  }
}

// ? and ^ open their screens and then redraw; the caller sees exactly what
// the screen alone shows.
TEST(MainMenuTest, HelpAndSystemInformation) {
  struct Case {
    char key;
    void (*screen)(Visit&);
  };
  // The table holds pointers to functions taking a Visit, while ShowSystemInfo takes the terminal.
  // A lambda without captures converts to such a pointer.
  constexpr auto kSystemInfo = [](Visit& visit) { ShowSystemInfo(visit.term); };
  const Case cases[] = {
      {.key = '?', .screen = ShowMenuHelp},
      {.key = '^', .screen = kSystemInfo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    TestVisit alone;
    // The spaces answer the pauses of either screen. Some may stay unread, so this test does not
    // check for leftover input.
    alone.line->Type("    ");
    c.screen(alone.visit);
    // If the screen sent nothing, the comparison below would pass even when the menu opened no
    // screen at all.
    ASSERT_FALSE(alone.line->sent().empty());

    TestVisit t;
    t.line->Type(std::string(1, c.key) + "    ");
    EXPECT_FALSE(MainMenu(t.visit));
    EXPECT_EQ(t.line->sent(), kPrompt + alone.line->sent());
  }
}

// Ten minutes move from the visit to the account: 5 + 10 gives 15 minutes in the record, 10 * 60
// gives -600 extra seconds, and the window shrinks from 3600 to 3000 seconds. The 60 minutes
// offered are the 3600 seconds before the deposit.
TEST(MainMenuTest, TimeTransactionResetsTheWindow) {
  TestVisit t;
  t.visit.settings.USLOG = false;  // the log lines belong to the transaction's own tests
  t.visit.account.record.Minutes = 5;
  // In order: the menu key, deposit, the amount closed by Enter, and a space for the pause.
  t.line->Type("td10\r ");
  EXPECT_FALSE(MainMenu(t.visit));
  EXPECT_EQ(t.visit.account.record.Minutes, 15);
  EXPECT_EQ(t.visit.caller.ExtraSeconds, -600);
  EXPECT_EQ(t.visit.term.window.WindowLength, 3600 - 600);
  EXPECT_EQ(t.line->sent(), kPrompt + "Time Transaction\n\r" + kWhite +
                                "(D)eposit or (W)ithdraw: " + kYellow +
                                "Deposit\n\rYou have 60 available.\n\r" + kWhite +
                                "Amount: " + kYellow + "10\n\r" + kPause);
}

// The queued key would open a time transaction. It must stay unread and the prompt unsent, since
// ExitNow is tested before either happens.
TEST(MainMenuTest, ExitNowOnEntryEndsAtOnce) {
  TestVisit t;
  t.visit.term.ExitNow = true;
  t.line->Type("t");
  EXPECT_TRUE(MainMenu(t.visit));
  EXPECT_EQ(t.line->sent(), "");
  EXPECT_TRUE(t.line->HasInput());
}

// With no key queued the prompt runs into its time limit, which sets ExitNow as well as returning
// true.
TEST(MainMenuTest, InactivityAtThePromptEndsTheVisit) {
  TestVisit t;
  EXPECT_TRUE(MainMenu(t.visit));
  EXPECT_TRUE(t.visit.term.ExitNow);
  EXPECT_EQ(t.line->sent(), kPrompt + kTimeoutLines);
}

// The unanswered question gets a line break before the timeout lines, and the yellow that follows
// an answered one is not sent. MainMenu must pass the ending on instead of returning for a redraw.
TEST(MainMenuTest, InactivityInsideAChoiceEndsTheVisit) {
  TestVisit t;
  t.line->Type("b");
  EXPECT_TRUE(MainMenu(t.visit));
  EXPECT_EQ(t.line->sent(), kPrompt + "Byte Transaction\n\r" + kWhite +
                                "(D)eposit or (W)ithdraw: \n\r" + kTimeoutLines);
}

// Once the carrier is lost, not even the prompt goes to the line. The local screen keeps the
// return message but gives no inactivity as the cause.
TEST(MainMenuTest, HangUpShowsOnlyTheLastLineLocally) {
  TestVisit t;
  t.line->HangUp();
  EXPECT_TRUE(MainMenu(t.visit));
  EXPECT_EQ(t.line->sent(), "");
  std::string screen = ScreenText(t);
  EXPECT_NE(screen.find("Returning to BBS control."), std::string::npos) << screen;
  EXPECT_EQ(screen.find("[Timeout]"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("Inactivity"), std::string::npos) << screen;
}

// A visit at the local console has no carrier: the sysop is told why it ended.
TEST(MainMenuTest, LocalVisitShowsTheTimeoutLines) {
  TestVisit t(/*remote=*/false);
  EXPECT_TRUE(MainMenu(t.visit));
  std::string screen = ScreenText(t);
  EXPECT_NE(screen.find("[KAVRO] MAIN MENU >[Timeout]"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Inactivity or No-Time Left"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Returning to BBS control."), std::string::npos) << screen;
}

// The key comes from the console's keyboard here, not from a line, and must lead to the same
// normal quit.
TEST(MainMenuTest, LocalKeysWork) {
  TestVisit t(/*remote=*/false);
  t.console.PressKeys("q");
  EXPECT_TRUE(MainMenu(t.visit));
  EXPECT_FALSE(t.visit.term.ExitNow);
  EXPECT_NE(ScreenText(t).find("[KAVRO] MAIN MENU >Quit to BBS"), std::string::npos);
}

// The record holds the same byte count in both cases, so "N/A" can come only from the setting.
// ShowBalance is handed no settings; it reaches them through the terminal, which the visit builds
// with its own.
TEST(AccountScreensTest, Balance) {
  struct Case {
    bool bytes_on;
    std::string bytes_line;
  };
  const Case cases[] = {
      {.bytes_on = true, .bytes_line = kYellow + "1,048,576"},
      {.bytes_on = false, .bytes_line = kDarkGrey + "N/A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes_on ? "bytes on" : "bytes off");
    TestVisit t;
    t.visit.settings.BYTES = c.bytes_on;
    t.visit.account.record.Name = "JOHN DOE";
    t.visit.account.record.Minutes = 12500;
    t.visit.account.record.Bytes = 1048576;
    ShowBalance(t.visit.term, t.visit.account.record);
    EXPECT_EQ(t.line->sent(), kLightGreen + "Account Balance for: " + kYellow + "JOHN DOE\n\r" +
                                  kLightGreen + "        Minutes: " + kYellow + "12,500\n\r" +
                                  kLightGreen + "        Bytes  : " + c.bytes_line + "\n\r");
  }
}

// White is set once, before the first line, whichever line that is. Time, quit and help have no
// switch here and stay when the other features are off.
TEST(AccountScreensTest, MenuLinesFollowTheSettings) {
  TestVisit defaults;
  ShowMenuLines(defaults.visit);
  EXPECT_EQ(defaults.line->sent(), kWhite +
                                       "  <B> .. Byte Transaction \n\r"
                                       "  <T> .. Time Transaction \n\r"
                                       "  <I> .. Investment Banking\n\r"
                                       "  <G> .. Group Accounts\n\r"
                                       "  <S> .. Slot-Machines\n\r"
                                       "  <Q> .. Quit to BBS\n\r"
                                       "  <?> .. Help \n\r");

  TestVisit lotto_only;
  Settings& s = lotto_only.visit.settings;
  s.BYTES = s.MONEY = s.GROUP = s.SLOTS = false;
  s.LOTTO = true;
  ShowMenuLines(lotto_only.visit);
  EXPECT_EQ(lotto_only.line->sent(), kWhite +
                                         "  <T> .. Time Transaction \n\r"
                                         "  <L> .. Lotto Access!\n\r"
                                         "  <Q> .. Quit to BBS\n\r"
                                         "  <?> .. Help \n\r");
}

// Covers two ways of ending: ExitNow already set before the screens are called, and a dropped line
// that is still to be noticed.
TEST(AccountScreensTest, ScreensShowNothingOnceTheVisitEnds) {
  TestVisit t;
  t.visit.term.ExitNow = true;
  ShowBalance(t.visit.term, t.visit.account.record);
  ShowMenuLines(t.visit);
  EXPECT_EQ(t.line->sent(), "");

  // ExitNow is not set beforehand here. ShowTimeOn has to find the lost carrier itself, set the
  // flag and keep its text off the local screen too.
  TestVisit gone;
  gone.line->HangUp();
  ShowTimeOn(gone.visit.term);
  EXPECT_TRUE(gone.visit.term.ExitNow);
  EXPECT_EQ(ScreenText(gone).find("You have been on"), std::string::npos);
}

// MaxBalance stands for no limit, and the block is then left out whatever was withdrawn. Otherwise
// a negative figure is a credit from deposits, shown in red without its sign, while zero counts as
// an ordinary withdrawal.
TEST(AccountScreensTest, DailyLimit) {
  const std::string rule = kWhite + "=========================\n\r";
  struct Case {
    int32_t limit;
    // The -32768 case is the lowest value of this type. Its positive counterpart, 32768, does not
    // fit in 16 bits, so the sign has to be removed in a wider type.
    int16_t withdrawn;
    std::string expected;
  };
  const Case cases[] = {
      {.limit = MaxBalance, .withdrawn = 20, .expected = ""},
      {.limit = MaxBalance, .withdrawn = -15, .expected = ""},
      {.limit = 60,
       .withdrawn = 20,
       .expected = rule + kLightGreen + "Daily time withdraw limit: " + kLightCyan + "60\n\r" +
                   kLightGreen + "Time withdrawn today.....: " + kLightCyan + "20\n\r" + rule},
      {.limit = 1500,
       .withdrawn = -15,
       .expected = rule + kLightGreen + "Daily time withdraw limit: " + kLightCyan + "1,500\n\r" +
                   kLightGreen + "Time withdrawn today.....: " + kLightRed +
                   "(Deposit Credit of 15)\n\r" + rule},
      {.limit = 60,
       .withdrawn = -32768,
       .expected = rule + kLightGreen + "Daily time withdraw limit: " + kLightCyan + "60\n\r" +
                   kLightGreen + "Time withdrawn today.....: " + kLightRed +
                   "(Deposit Credit of 32,768)\n\r" + rule},
      {.limit = 60,
       .withdrawn = 0,
       .expected = rule + kLightGreen + "Daily time withdraw limit: " + kLightCyan + "60\n\r" +
                   kLightGreen + "Time withdrawn today.....: " + kLightCyan + "0\n\r" + rule},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.limit << " " << c.withdrawn);
    TestVisit t;
    t.visit.settings.DailyWithdrawLimit = c.limit;
    t.visit.account.record.WithdrawnToday = c.withdrawn;
    ShowDailyLimit(t.visit);
    EXPECT_EQ(t.line->sent(), c.expected);
  }
}

// The time used is 750 / 60 = 12.5 minutes. The time left is 3600 - 12 - 750 = 2838 seconds, or
// 47.3 minutes; without the 12 seconds taken off it would read 47.5.
TEST(AccountScreensTest, TimeOn) {
  TestVisit t;
  t.clock.SetTimeOfDay(12, 12, 30);   // 750 seconds used
  t.visit.caller.ExtraSeconds = -12;  // 2,838 seconds left
  // Comes after ExtraSeconds is changed, so that the window's length takes in the new value before
  // the figures are shown.
  ResetTimeWindow(t.visit.term);
  ShowTimeOn(t.visit.term);
  EXPECT_EQ(t.line->sent(), kLightGreen + "You have been on for " + kCyan + "12.5" + kLightGreen +
                                " minute(s) with " + kCyan + "47.3" + kLightGreen +
                                " remaining.\n\r");
}

// All sections come in one run with a single pause at the end, so one key is enough. The help
// prints the withdrawn figure with its sign, as -15, where ShowDailyLimit turns it into a credit.
TEST(AccountScreensTest, MenuHelpWithEverythingOn) {
  TestVisit t;
  t.visit.settings.LOTTO = true;
  t.visit.settings.DailyWithdrawLimit = 1500;
  t.visit.account.record.WithdrawnToday = -15;
  t.line->Type(" ");
  ShowMenuHelp(t.visit);
  // Indents continuation lines to the column where the text after each label starts.
  const std::string pad = "                      ";
  EXPECT_EQ(
      t.line->sent(),
      "Help!\n\r\n\rMain Menu Help...\n\r" + kWhite + "  <B>yte Transaction: " + kLightGreen +
          "Allows transfer of bytes to and from the BBS\n\r" + pad + "and your Account.\n\r" +
          kWhite + "  <T>ime Transaction: " + kLightGreen +
          "Allows transfer of time (minutes) to and from the BBS\n\r" + pad +
          "and your Account.\n\r" + kWhite + "  <I>nvestment Banking: " + kLightGreen +
          "Enter Money Market menu which allows you to create\n\r" + pad +
          "a Money Market account that collects a high rate\n\r" + pad +
          "of interest over a set number of days.  Penalties\n\r" + pad +
          "exist for early withdraw (before # of days ends).\n\r" + kWhite +
          "  <G>roup Accounts  : " + kLightGreen +
          "Enter Group Accounts menu, which allows you and other\n\r" + pad +
          "users to share an account.  Just notify the other users\n\r" + pad +
          "of the password to the account, and your little group\n\r" + pad +
          "can pool time for use on team games, etc.!\n\r" + kWhite +
          "  <L>otto!          : " + kLightGreen + "Gamble away your precious time!\n\r" + kWhite +
          "  <S>lot Machines   : " + kLightGreen + "Gamble away your precious time!\n\r" + kWhite +
          "  Daily Time Limit  : " + kLightGreen +
          "The maximum amount of time alowed to be withdrawn from\n\r" + pad +
          "your account.  You have a limit of 1,500 minute(s), and\n\r" + pad +
          "you have already taken out -15 minute(s) today.\n\r" + kWhite +
          "  <Q>uit to BBS     : " + kLightGreen + "Leave KAVRO and return to BBS.\n\r" + kPause);
}

// Only the time and quit sections remain, and no daily limit section appears. A RIP caller also
// gets a pause between the sections, which the other help test does not show.
TEST(AccountScreensTest, MenuHelpForARipCallerWithEverythingOff) {
  TestVisit t;
  Settings& s = t.visit.settings;
  s.BYTES = s.MONEY = s.GROUP = s.SLOTS = s.LOTTO = false;
  t.visit.term.out.RipMode = true;
  // One space for each of the two pauses in the expected text; with only one, the second pause
  // would time out.
  t.line->Type("  ");
  ShowMenuHelp(t.visit);
  const std::string pad = "                      ";
  EXPECT_EQ(t.line->sent(),
            "Help!\n\r\n\rMain Menu Help...\n\r" + kWhite + "  <T>ime Transaction: " + kLightGreen +
                "Allows transfer of time (minutes) to and from the BBS\n\r" + pad +
                "and your Account.\n\r" + kPause + kWhite + "  <Q>uit to BBS     : " + kLightGreen +
                "Leave KAVRO and return to BBS.\n\r" + kPause);
}

}  // namespace
}  // namespace kavro
