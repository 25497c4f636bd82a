// The slot machine as the caller sees it: the payout of every reel
// combination, whole pulls with scripted reels (the bytes sent, the balance,
// the jackpot file and the log), the menu's refusals and the help screen.
#include "games/slots.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "games/jackpot.h"
#include "term/screen/output.h"
#include "testing/scripted_random.h"
#include "testing/temp_dir.h"
#include "testing/test_terminal.h"
#include "util/text.h"

namespace kavro {
namespace {

// Reel 1 is drawn once; reels 2 and 3 are drawn as their wait starts and
// again when the seconds count moves on a second later, the later draw
// counting.
void ScriptReels(ScriptedRandom& random, int r1, int r2, int r3) { random.Add({r1, 8, r2, 8, r3}); }

// The expected log line without its line end, which the tests add as "\r\n" when they compare the
// whole file.
std::string LogLine(const std::string& text) { return std::string(10, ' ') + "\xDD" + text; }

// Gives each test a terminal of its own whose FPATH is a temporary directory, so the jackpot file
// and the log land where dir_ can write, read and look for them. Tests script the reels through
// random_, type the caller's keys ahead on t_.line, run the game, then compare the bytes sent, the
// balance and the files.
class SlotsTest : public ::testing::Test {
 protected:
  SlotsTest() {
    visit_.settings.FPATH = dir_.prefix();
    visit_.term.out.AnsiMode = true;
    visit_.account.record.Name = "JOHN DOE";
  }
  // Writes a whole jackpot record in the game's own encoding over whatever the file held, so a
  // test may call it again to start afresh.
  void SetJackpot(int32_t jackpot, const std::string& name = "Unknown!") {
    uint8_t bytes[kJackpotRecordSize];
    EncodeJackpot({jackpot, name}, bytes);
    dir_.Write("KAVRO.LTO", std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
  }
  // The file must already hold a whole record: DecodeJackpot is handed only a pointer, so it
  // cannot tell a missing or short file from a full one.
  JackpotRecord FileRecord() const {
    std::string bytes = dir_.Read("KAVRO.LTO");
    return DecodeJackpot(reinterpret_cast<const uint8_t*>(bytes.data()));
  }
  std::string c(int colour) const { return ColorCode(visit_.term, colour); }
  const std::string& sent() const { return t_.line->sent(); }
  bool Sent(const std::string& text) const { return sent().find(text) != std::string::npos; }
  // The search resumes one character after each match, so overlapping matches would count
  // separately; the prompts counted here cannot overlap themselves.
  int Count(const std::string& text) const {
    int n = 0;
    for (auto at = sent().find(text); at != std::string::npos; at = sent().find(text, at + 1)) ++n;
    return n;
  }

  // Members are built in this order and destroyed in reverse. The directory is therefore there
  // before the terminal and outlasts it, and t_ exists before the two references below bind to its
  // parts.
  TempDir dir_;
  TestTerminal t_;
  TerminalParts& visit_ = t_.visit;
  ScriptedRandom& random_ = t_.random;
};

// WIN[0] to WIN[7] hold pairs for symbols 0 to 3, one from the left and then two, and WIN[8] to
// WIN[15] hold three of a kind for symbols 0 to 7. So 2, 2, 7 pays WIN[2 * 2 + 1] = 105, and 7, 7,
// 7 pays WIN[8 + 7] = 115.
TEST_F(SlotsTest, PayoutOfEveryKindOfPull) {
  // Distinct amounts, so each case shows which key paid.
  for (int i = 0; i < 16; ++i) visit_.settings.WIN[i] = static_cast<uint16_t>(100 + i);
  struct Case {
    uint8_t r1, r2, r3;
    int32_t payout;
  };
  // The run must start at reel 1: 5, 0, 0 pays nothing although two BARs show. Three 9s are left
  // out because they pay from the jackpot file, which this test expects never to be created.
  const std::vector<Case> cases = {
      {.r1 = 0, .r2 = 1, .r3 = 0, .payout = 100},  // WIN00: BAR first only
      {.r1 = 0, .r2 = 0, .r3 = 1, .payout = 101},  // WIN01
      {.r1 = 0, .r2 = 0, .r3 = 0, .payout = 108},  // WIN10
      {.r1 = 1, .r2 = 0, .r3 = 1, .payout = 102},  // WIN02: only the run from the left counts
      {.r1 = 1, .r2 = 1, .r3 = 0, .payout = 103},  // WIN03
      {.r1 = 1, .r2 = 1, .r3 = 1, .payout = 109},  // WIN11
      // DBL*BAR
      {.r1 = 2, .r2 = 9, .r3 = 9, .payout = 104},
      {.r1 = 2, .r2 = 2, .r3 = 7, .payout = 105},
      {.r1 = 2, .r2 = 2, .r3 = 2, .payout = 110},
      // ORANGE
      {.r1 = 3, .r2 = 4, .r3 = 3, .payout = 106},
      {.r1 = 3, .r2 = 3, .r3 = 8, .payout = 107},
      {.r1 = 3, .r2 = 3, .r3 = 3, .payout = 111},
      // The other symbols, and pulls that pay nothing.
      {.r1 = 4, .r2 = 4, .r3 = 4, .payout = 112},
      {.r1 = 5, .r2 = 5, .r3 = 5, .payout = 113},
      {.r1 = 6, .r2 = 6, .r3 = 6, .payout = 114},
      {.r1 = 7, .r2 = 7, .r3 = 7, .payout = 115},
      {.r1 = 4, .r2 = 4, .r3 = 3, .payout = 0},
      {.r1 = 5, .r2 = 0, .r3 = 0, .payout = 0},
      {.r1 = 7, .r2 = 7, .r3 = 0, .payout = 0},
      {.r1 = 6, .r2 = 0, .r3 = 6, .payout = 0},
      {.r1 = 8, .r2 = 8, .r3 = 8, .payout = 0},
      {.r1 = 8, .r2 = 0, .r3 = 0, .payout = 0},
      {.r1 = 9, .r2 = 9, .r3 = 8, .payout = 0},
      {.r1 = 9, .r2 = 0, .r3 = 0, .payout = 0},
  };
  for (const Case& k : cases) {
    // int{} is needed because a uint8_t streams as a character; with it the trace for reels 2, 2,
    // 7 reads 227.
    SCOPED_TRACE(testing::Message() << int{k.r1} << int{k.r2} << int{k.r3});
    EXPECT_EQ(SlotPayout(visit_.term, k.r1, k.r2, k.r3), k.payout);
  }
  EXPECT_FALSE(dir_.Exists("KAVRO.LTO"));  // only the jackpot reads the file
}

TEST_F(SlotsTest, ThreeProductSymbolsPayTheJackpotAndNameTheWinner) {
  SetJackpot(500, "JANE ROE");
  EXPECT_EQ(SlotPayout(visit_.term, 9, 9, 9), 500);
  EXPECT_EQ(FileRecord().WinnerName, "JOHN DOE");  // the door file's UserName
  // SlotPayout records the winner but leaves the amount alone. Taking the winnings out of the
  // jackpot is left to the pull, as the 500 case of PullOutcomes shows.
  EXPECT_EQ(FileRecord().Jackpot, 500);
}

TEST_F(SlotsTest, OnePullShowsTheReelsAndSettles) {
  SetJackpot(100);
  visit_.account.record.Minutes = 20;
  ScriptReels(random_, 1, 1, 0);
  // All keys are typed ahead: P pulls from the menu, N declines another pull, and Q leaves the
  // menu that comes back.
  t_.line->Type("PNQ");
  SlotMachines(visit_.term, visit_.book);
  const std::string pull = "Pull!\n\r\n\r" + c(11) + "The dials spin and land on... " + c(14) +
                           "[" + c(12) + "CHERRY " + c(14) + "|" + c(12) + "CHERRY " + c(14) + "|" +
                           c(12) + "  BAR  " + c(14) + "]\n\rYou Win: 12\n\r" + c(11) +
                           "Account Total: 30\n\r" + c(2) + "(59) Do you wish to play again? ";
  EXPECT_TRUE(Sent(pull)) << sent();
  // 20 less the 2 for the pull, plus the 12 of WIN[3] for two cherries from the left.
  EXPECT_EQ(visit_.account.record.Minutes, 30);
  // The pull first adds 2 x 0.85 = 1.7, seen in the file as 2, and the win takes 12: 100 + 2 - 12
  // = 90.
  EXPECT_EQ(FileRecord().Jackpot, 90);
  EXPECT_EQ(dir_.Read("KVRLOG.1"), LogLine("SM: User just won 12") + "\r\n");
  EXPECT_TRUE(Sent("Quit to Previous!"));
  // None of the five scripted draws is left over, so both later draws for reels 2 and 3 were made.
  EXPECT_EQ(random_.left(), 0u);
  // A reseed for the menu lines each time they are shown, one per pull.
  EXPECT_EQ(random_.reseeds(), 3);
}

TEST_F(SlotsTest, EachReelStopsAtTheNextSecondAndTheLastDrawCounts) {
  SetJackpot(100);
  visit_.account.record.Minutes = 20;
  random_.Add({3, 7, 3, 5, 2});  // reels 2 and 3 drawn 7 then 3, 5 then 2
  // PullLoop is called directly, so no menu takes the P. The balance checked below shows that it
  // started no second pull; the N is the answer returned.
  t_.line->Type("PN");
  const int32_t before = SecondsOfDay(t_.clock);
  ASSERT_TRUE(PullLoop(visit_.term, visit_.book) == false);
  EXPECT_EQ(SecondsOfDay(t_.clock) - before, 3);
  EXPECT_TRUE(Sent(c(12) + "ORANGE " + c(14) + "|" + c(12) + "ORANGE " + c(14) + "|" + c(12) +
                   "DBL*BAR" + c(14) + "]"))
      << sent();
  EXPECT_EQ(visit_.account.record.Minutes, 36);  // WIN07 = 18, less the pull
}

// Checks how a pull settles between balance, jackpot and log. For 0, 0, 1 the balance goes 20 - 2
// + 10 = 28 and the jackpot 100 + 2 - 10 = 92. A jackpot win pays the amount on file before the
// pull, so the pull's own 2 stay behind.
TEST_F(SlotsTest, PullOutcomes) {
  struct Case {
    int r1, r2, r3;
    int32_t jackpot;
    int32_t minutes_after;  // from 20
    int32_t jackpot_after;
    std::string log;  // empty: nothing logged
    bool uslog = true;
  };
  const std::vector<Case> cases = {
      // the jackpot gains 2 x 0.85
      {.r1 = 8,
       .r2 = 8,
       .r3 = 8,
       .jackpot = 100,
       .minutes_after = 18,
       .jackpot_after = 102,
       .log = ""},
      // WIN00 = 2 pays the pull
      {.r1 = 0,
       .r2 = 1,
       .r3 = 0,
       .jackpot = 100,
       .minutes_after = 20,
       .jackpot_after = 100,
       .log = "SM: User just won 2"},
      // 68 bounded by the jackpot
      {.r1 = 7,
       .r2 = 7,
       .r3 = 7,
       .jackpot = 60,
       .minutes_after = 80,
       .jackpot_after = 50,
       .log = "SM: User just won 70"},
      // 2 left until the next read
      {.r1 = 9,
       .r2 = 9,
       .r3 = 9,
       .jackpot = 500,
       .minutes_after = 518,
       .jackpot_after = 2,
       .log = "SM: User just won 500"},
      // Shown with separators, logged in plain decimal.
      {.r1 = 9,
       .r2 = 9,
       .r3 = 9,
       .jackpot = 1234,
       .minutes_after = 1252,
       .jackpot_after = 2,
       .log = "SM: User just won 1234"},
      // USLOG off: a win is not logged
      {.r1 = 0,
       .r2 = 0,
       .r3 = 1,
       .jackpot = 100,
       .minutes_after = 28,
       .jackpot_after = 92,
       .log = "",
       .uslog = false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.r1 << k.r2 << k.r3 << " " << k.jackpot);
    // A new terminal for each case keeps sent bytes, balance and scripted draws from carrying
    // over; only the directory is shared, so its files are reset below.
    TestTerminal t;
    t.visit.settings.FPATH = dir_.prefix();
    t.visit.caller.UserName = "JANE ROE";
    t.visit.account.record.Minutes = 20;
    t.visit.settings.USLOG = k.uslog;
    // The check at the end compares the whole log, so a line from an earlier case would fail it,
    // above all in a case that expects no log. The result is ignored, as there may be no file yet.
    std::remove(dir_.File("KVRLOG.1").c_str());
    SetJackpot(k.jackpot);
    ScriptReels(t.random, k.r1, k.r2, k.r3);
    t.line->Type("N");
    PullLoop(t.visit.term, t.visit.book);
    EXPECT_EQ(t.visit.account.record.Minutes, k.minutes_after);
    EXPECT_EQ(FileRecord().Jackpot, k.jackpot_after);
    // Only the jackpot cases check the amount on screen: 1234 must be shown as "1,234" while the
    // log keeps "1234".
    std::string shown = k.r1 == 9 ? NumberWithCommas(k.jackpot) : "";
    if (!shown.empty()) {
      EXPECT_NE(t.line->sent().find("You Win: " + shown + "\n\r"), std::string::npos);
      EXPECT_EQ(FileRecord().WinnerName, "JANE ROE");
    }
    EXPECT_EQ(dir_.Read("KVRLOG.1"), k.log.empty() ? "" : LogLine(k.log) + "\r\n");
  }
}

// A balance of 2 is just enough for the first pull and leaves 0. The Yes then falls short of its 3
// minutes and returns to the menu, where the second P falls short of 2, so Q is the next key to
// act.
TEST_F(SlotsTest, BalanceOfTwoPullsOnceThenPIsIgnored) {
  SetJackpot(100);
  visit_.account.record.Minutes = 2;
  ScriptReels(random_, 8, 8, 8);
  t_.line->Type("PYPQ");  // Yes needs 3 minutes; P then needs 2
  SlotMachines(visit_.term, visit_.book);
  EXPECT_EQ(visit_.account.record.Minutes, 0);
  EXPECT_EQ(Count("Pull!"), 1);
  EXPECT_EQ(Count("Do you wish to play again? "), 1);
  EXPECT_TRUE(Sent("Quit to Previous!"));
}

TEST_F(SlotsTest, PlaysAgainWhileYesAndThreeMinutesLeft) {
  SetJackpot(100);
  visit_.account.record.Minutes = 7;
  for (int i = 0; i < 3; ++i) ScriptReels(random_, 8, 8, 8);
  t_.line->Type("YYY");  // 7 -> 5 -> 3 -> 1: the third Yes ends the loop
  // The result is the caller's last answer, not whether another pull followed: it is true here
  // although the balance of 1 stopped the loop.
  EXPECT_TRUE(PullLoop(visit_.term, visit_.book));
  EXPECT_EQ(visit_.account.record.Minutes, 1);
  EXPECT_EQ(Count("The dials spin"), 3);
}

// One minute is below the price of a pull, so the game returns before showing a menu. The typed
// Enter answers the pause, whose nine characters are then rubbed out one by one.
TEST_F(SlotsTest, TooLittleTimeIsTurnedAway) {
  visit_.account.record.Minutes = 1;
  t_.line->Type("\r");
  SlotMachines(visit_.term, visit_.book);
  // Compares everything sent, not a part of it, so a stray menu line or prompt would fail the
  // test.
  EXPECT_EQ(sent(),
            "Slot-Machines!\n\r\n\rYou must have more time deposited into your account\n\r"
            "in order to play on the Slot-Machines\n\r" +
                c(15) + "< ENTER >" + RepeatText("\b \b", 9));
  EXPECT_FALSE(dir_.Exists("KAVRO.LTO"));
}

TEST_F(SlotsTest, MenuLinesAndHelpScreen) {
  SetJackpot(100);
  visit_.account.record.Minutes = 20;
  // The ? opens the help, Enter ends its pause, and Q leaves the menu shown again after it.
  t_.line->Type("?\rQ");
  SlotMachines(visit_.term, visit_.book);
  EXPECT_TRUE(
      Sent(c(15) + "  <P>  Play the Slots!\n\r  <Q>  Quit to Previous\n\r  <?>  Help!\n\r"));
  EXPECT_TRUE(Sent(c(15) + "[**] SLOTS >"));
  EXPECT_TRUE(Sent("Welcome to the KAVRO Slot Machines!"));
  EXPECT_TRUE(Sent("The current jackpot is " + c(14) + "100"));
  // The numbers in the rows are not plain indexes: 0 to 7 are WIN[0] to WIN[7], but 10 to 17 are
  // WIN[8] to WIN[15]. Row 17's 70 is thus WIN[15]. The amounts are the settings' defaults, so
  // changing a default means changing these rows.
  const std::vector<std::string> rows = {
      "0 [  BAR  ]   ---       ---  = 2     10 [  BAR  ] [  BAR  ] [  BAR  ] = 30",
      "1 [  BAR  ] [  BAR  ]   ---  = 10    11 [CHERRY]  [CHERRY]  [CHERRY]  = 35",
      "2 [CHERRY]    ---       ---  = 2     12 [DBL*BAR] [DBL*BAR] [DBL*BAR] = 40",
      "3 [CHERRY]  [CHERRY]    ---  = 12    13 [ORANGE]  [ORANGE]  [ORANGE]  = 45",
      "4 [DBL*BAR]   ---       ---  = 3     14 [BANANNA] [BANANNA] [BANANNA] = 50",
      "5 [DBL*BAR] [DBL*BAR]   ---  = 15    15 [CLOVERS] [CLOVERS] [CLOVERS] = 55",
      "6 [ORANGE]    ---       ---  = 2     16 [ BELLS ] [ BELLS ] [ BELLS ] = 60",
      "7 [ORANGE]  [ORANGE]    ---  = 18    17 [  777  ] [  777  ] [  777  ] = 70",
  };
  std::string table;
  for (const std::string& row : rows) table += row + "\n\r";
  // The rows are matched as one string, so nothing may come between them or between the table and
  // the jackpot line.
  EXPECT_TRUE(Sent("time in your account.  The below explains the winnings:\n\r\n\r" + c(10) +
                   table + "\n\r  [ KAVRO ] [ KAVRO ] [ KAVRO ] = JACKPOT!\n\r"))
      << sent();
}

// Amounts are padded to 6 and never cut, so a six-character one meets the
// next column.
TEST_F(SlotsTest, HelpAmountsCarryThousandsSeparators) {
  // WIN[0] and WIN[8] share the first row, so a single match covers both columns: "65,535" fills
  // its six places and leaves no space before the 10.
  visit_.settings.WIN[0] = 65535;
  visit_.settings.WIN[8] = 1000;
  t_.line->Type("\r");
  SlotHelp(visit_.term);
  EXPECT_TRUE(Sent("0 [  BAR  ]   ---       ---  = 65,53510 [  BAR  ] [  BAR  ] [  BAR  ] = 1,000"))
      << sent();
}

TEST_F(SlotsTest, RipCallerGetsTheScreenInsteadOfTheMenuLines) {
  SetJackpot(100);
  visit_.term.out.RipMode = true;
  visit_.account.record.Minutes = 20;
  dir_.Write("KVRSLOT.RIP", "!|RIPSLOTS\r\n");
  t_.line->Type("Q");
  SlotMachines(visit_.term, visit_.book);
  EXPECT_TRUE(Sent("!|RIPSLOTS"));
  EXPECT_FALSE(Sent("Play the Slots!"));
  // The screen file replaces the menu lines, and with them their reseed; no pull is made either,
  // so the count stays at 0.
  EXPECT_EQ(random_.reseeds(), 0);
}

// With the line gone and no key typed, the menu must return by itself with ExitNow set, and no
// pull may be charged.
TEST_F(SlotsTest, HangUpEndsTheMenu) {
  SetJackpot(100);
  visit_.account.record.Minutes = 20;
  t_.line->HangUp();
  SlotMachines(visit_.term, visit_.book);
  EXPECT_TRUE(visit_.term.ExitNow);
  EXPECT_EQ(visit_.account.record.Minutes, 20);
}

}  // namespace
}  // namespace kavro
