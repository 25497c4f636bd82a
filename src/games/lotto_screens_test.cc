// The lotto screens on a real terminal over a scripted line, with KAVRO.LTO
// in a scratch directory: the bytes the caller receives (read back as the
// screen's script), the picks typed, the draws scripted, the reseeding
// points, what each play leaves in the account and the jackpot file, and
// the daily lotto's once-a-day offer.
#include "games/lotto_screens.h"

#include <gtest/gtest.h>

#include <string>

#include "games/jackpot.h"
#include "storage/account_codec.h"
#include "storage/account_file.h"
#include "storage/journal.h"
#include "testing/record_fixture.h"
#include "testing/screen_transcript.h"
#include "testing/temp_dir.h"
#include "testing/test_terminal.h"
#include "util/clock.h"

namespace kavro {
namespace {

// Turns a capital letter into the number the scripted draw hands out for it: 'A' is 0, 'K' is 10,
// 'Z' is 25.
int L(char c) { return c - 'A'; }

// Holds one visit at a time in t_, while the scratch directory and its files last for the whole
// test. A table's cases therefore start with a new terminal and account, but KVRLOG.1 carries over
// from case to case unless the test removes it.
class LottoScreensTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so the directory and the record files are there
  // when NewVisit uses them.
  LottoScreensTest() { NewVisit(); }

  // A fresh caller (for each case of a table) in ANSI mode, named, with
  // the record files in the scratch directory and a jackpot of 100.
  void NewVisit() {
    // The old terminal goes with its typed keys, scripted draws, settings and account. A case must
    // therefore call NewVisit first and set its rates, minutes and keys afterwards, or they are
    // lost.
    t_ = std::make_unique<TestTerminal>();
    visit().settings.FPATH = dir_.prefix();
    visit().term.out.AnsiMode = true;
    visit().account.record.Name = "JOHN DOE";
    files_.SetJackpot(100);
  }
  // These accessors go through t_ on every call, because NewVisit replaces what it points to; a
  // reference kept across NewVisit would dangle.
  TerminalParts& visit() { return t_->visit; }
  Terminal& term() { return t_->visit.term; }
  AccountBook& book() { return t_->visit.book; }
  AccountRecord& account() { return t_->visit.account.record; }
  FakeLine& line() { return *t_->line; }
  ScriptedRandom& random() { return t_->random; }
  // Queues one draw per letter, in the order the game will draw them: "ABA" queues 0, 1, 0.
  void Draw(const std::string& letters) {
    for (char c : letters) random().Add({L(c)});
  }
  std::string Screen() const { return ScreenTranscript(t_->line->sent()); }
  bool Shows(const std::string& text) const { return Screen().find(text) != std::string::npos; }
  // Decodes the record from the file rather than from memory, so a check sees what was really
  // written. The decoder is given only a pointer, so the file must hold a whole record; NewVisit's
  // SetJackpot puts one there.
  JackpotRecord FileJackpot() const {
    std::string bytes = dir_.Read("KAVRO.LTO");
    return DecodeJackpot(reinterpret_cast<const uint8_t*>(bytes.data()));
  }

  // Declared before files_, which is built from it and must not outlive it.
  TempDir dir_;
  RecordFixture files_{dir_};
  std::unique_ptr<TestTerminal> t_;
};

// The ante is only a threshold for a winner: 5 minutes let the caller in, and the prize of 15 is
// added to all 5 of them, giving 20. The same 15 leave the jackpot, 100 - 15 = 85.
TEST_F(LottoScreensTest, LuckyGuessWonShowsBothDigitsBlinksAndPaysFromTheJackpot) {
  account().Minutes = 5;  // exactly the ante
  random().Add({7});
  line().Type("7\r");
  LuckyGuess(term(), book());
  EXPECT_EQ(Screen(),
            "{10}Pick a number between 0 and 9.\nPick the same one the computer picked and win "
            "{11}15{10} minutes!\n{14}The computer has selected.\n{15}Your guess is "
            "{TEXT 1}{14}7\n\n{10}You picked [{14}7{10}] and the computer picked [{14}7{10}].  "
            "{11}\x1b[5mYOU WIN!!!\n\x1b[0m{ENTER}");
  EXPECT_EQ(account().Minutes, 20);  // the ante stays
  EXPECT_EQ(files_.Jackpot(), 85);
  // Lucky Guess draws its number without reseeding, whereas Lotto and the daily lotto reseed once
  // for a play.
  EXPECT_EQ(random().reseeds(), 0);
}

// An empty pick is settled like a wrong one, so ending the visit at the prompt does not save the
// ante. With LRATE at 0.4 the 5 minutes lost add 5 * 0.4 = 2 to the jackpot, and the other 3 go
// nowhere.
TEST_F(LottoScreensTest, LuckyGuessLostOrCutShortChargesTheAnteIntoTheJackpot) {
  struct Case {
    const char* what;
    std::string typed;
    std::string shown;
  } cases[] = {{"another digit", "3\r", "Your guess is {TEXT 1}3\n\nYou picked [3]"},
               {"nothing typed as the visit ends", "", "Your guess is {TEXT 1}\n\nYou picked []"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewVisit();
    // Without ANSI the transcript carries no colour marks, so the expected text can run straight
    // through the picked digit.
    term().out.AnsiMode = false;
    visit().settings.LRATE = 0.4;
    account().Minutes = 5;
    random().Add({7});
    line().Type(c.typed);
    LuckyGuess(term(), book());
    EXPECT_TRUE(Shows(c.shown)) << Screen();
    EXPECT_TRUE(Shows("picked [7].  Sorry, you lost.\n{ENTER}")) << Screen();
    EXPECT_EQ(account().Minutes, 0);
    EXPECT_EQ(files_.Jackpot(), 102);  // 40% of the ante
  }
}

// The balances are each one minute short of the antes of 5, 10 and 15. No draw is scripted, since
// a refusal comes before any draw, and the single Enter typed for each game answers the pause
// after the message.
TEST_F(LottoScreensTest, EachGameTurnsAwayABalanceBelowItsAnte) {
  account().Minutes = 4;
  line().Type("\r");
  LuckyGuess(term(), book());
  account().Minutes = 9;
  line().Type("\r");
  Lotto(term(), book());
  account().Minutes = 14;
  line().Type("\r");
  SuperLotto(term(), book());
  const std::string refusal = "\nYou don't have enough time in your account!\n{ENTER}";
  // Comparing the whole screen also proves that no prize table or pick prompt is shown before the
  // refusal.
  EXPECT_EQ(Screen(), refusal + refusal + refusal);
  EXPECT_EQ(account().Minutes, 14);
  EXPECT_EQ(files_.Jackpot(), 100);
}

// Two of the drawn letters A, B, A are in the pick AAA, so the prize is the one for two matches:
// 40 + 15 = 55 minutes, and 100 - 15 = 85 left in the jackpot.
TEST_F(LottoScreensTest, LottoShowsItsTableAndTheDrawnLettersByMatch) {
  account().Minutes = 40;
  line().Type("AAA\r");
  Draw("ABA");
  Lotto(term(), book());
  // In the drawn letters every one is preceded by {3}, and a matching one gets {11} on top of it,
  // so B alone stays in colour 3.
  EXPECT_EQ(Screen(),
            "{10}\nLOTTO: Chose 3 letters, and win the following: \n"
            " [{11}10{10}] minutes for one match!\n [{11}15{10}] minutes for two matches!\n"
            " [{11}20{10}] minutes for matching all three!\n\n{15}Choose your 3 Lotto letters "
            "{TEXT 3}{14}A{14}A{14}A\n{10}The computer chose [{3}{11}A{3}B{3}{11}A{10}].  "
            "2 Matched.{ENTER}");
  EXPECT_EQ(account().Minutes, 55);
  EXPECT_EQ(files_.Jackpot(), 85);
  EXPECT_NE(dir_.Read("KVRLOG.1").find("LO: User just won 15"), std::string::npos)
      << dir_.Read("KVRLOG.1");
  EXPECT_EQ(random().reseeds(), 1);
}

// KAV against VAK counts as three matches, so the place of a letter does not matter. The prize of
// 20 takes the balance from 40 to 60 and the jackpot from 100 to 80, and the second play starts
// from those figures.
TEST_F(LottoScreensTest, LottoAllThreeIsShoutedAndAnEmptyPickDrawsNothingAndLoses) {
  account().Minutes = 40;
  visit().settings.LRATE = 0.5;
  line().Type("KAV\r");
  Draw("VAK");
  Lotto(term(), book());
  EXPECT_TRUE(Shows("].  3 Matched.{11}\x1b[5mYOU GOT ALL THREE!!!\n\x1b[0m{ENTER}")) << Screen();
  EXPECT_EQ(account().Minutes, 60);
  EXPECT_EQ(files_.Jackpot(), 80);

  // The visit ends at the pick (no key for the inactivity limit).
  line().TakeSent();
  // The first play has already used its three draws, so the second is measured against this count
  // and not against zero.
  const int draws = random().draws();
  Lotto(term(), book());
  EXPECT_TRUE(Shows("{TEXT 3}\n{10}The computer chose [{10}].  0 Matched.{ENTER}")) << Screen();
  EXPECT_EQ(random().draws(), draws);
  EXPECT_EQ(account().Minutes, 50);
  // The ante of 10 is lost at a rate of 0.5, so 5 minutes join the 80 left by the first play.
  EXPECT_EQ(files_.Jackpot(), 85);
}

// OKRAV holds the same five letters as KAVRO in another order, which is enough for the jackpot.
// The ante is not taken from a winner, so the 15 minutes stay under the 1234 won.
TEST_F(LottoScreensTest, SuperLottoFiveMatchesWinTheWholeJackpotAndNameTheWinner) {
  files_.SetJackpot(1234);
  account().Minutes = 15;  // exactly the ante
  line().Type("KAVRO\r");
  Draw("OKRAV");
  SuperLotto(term(), book());
  EXPECT_EQ(Screen(),
            "{10}SUPER LOTTO: Chose 5 letters, and win the following: \n"
            " [{11}5{10}] minutes for one match!\n [{11}10{10}] minutes for two matches!\n"
            " [{11}20{10}] minutes for three matches!\n [{11}40{10}] minutes for four matches!\n"
            " MATCH ALL FIVE AND WIN THE JACKPOT!!! \n\n{15}Choose your Super Lotto 5 letters "
            "{TEXT 5}{14}K{14}A{14}V{14}R{14}O\n{10}The computer chose [{3}{11}O{3}{11}K{3}{11}R"
            "{3}{11}A{3}{11}V{10}].  5 Matched.\n{11}\x1b[5m*** JACKPOT ***\n\x1b[0m{ENTER}");
  EXPECT_EQ(account().Minutes, 15 + 1234);
  EXPECT_EQ(FileJackpot().Jackpot, 50);  // back at the floor
  // The name comes from the account record, which NewVisit fills in.
  EXPECT_EQ(FileJackpot().WinnerName, "JOHN DOE");
  EXPECT_NE(dir_.Read("KVRLOG.1").find("SL: *** JACKPOT *** 1234"), std::string::npos);
}

// The pick is ABCDE in every case and the draw decides the matches. None costs the ante, 100 - 15
// = 85, and gives the jackpot 15 * 0.4 = 6. One to four matches pay 5, 10, 20 and 40, which leave
// the jackpot in full: four matches give 140 and 60.
TEST_F(LottoScreensTest, SuperLottoByMatches) {
  struct Case {
    std::string draw;
    int32_t minutes_after, jackpot_after;
  } cases[] = {{"ZZZZZ", 85, 106}, {"AZZZZ", 105, 95}, {"ABZZZ", 110, 90},
               {"ABCZZ", 120, 80}, {"ABCDZ", 140, 60}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.draw);
    NewVisit();
    visit().settings.LRATE = 0.4;
    account().Minutes = 100;
    line().Type("ABCDE\r");
    Draw(c.draw);
    SuperLotto(term(), book());
    EXPECT_EQ(account().Minutes, c.minutes_after);
    EXPECT_EQ(files_.Jackpot(), c.jackpot_after);
    EXPECT_EQ(FileJackpot().WinnerName, "") << "only all five win the jackpot";
  }
}

// A new visit has no minutes, so the first call is refused outright. One minute is enough to enter
// the menu, although it is below every ante; each game checks its own ante later.
TEST_F(LottoScreensTest, TheMenuRefusesAZeroBalanceAndLoopsUntilQp) {
  line().Type("\r");
  LottoAccess(term(), book());
  EXPECT_EQ(Screen(),
            "Lotto!\n\nYou must have time deposited into your account in order\n"
            "to participate in the Lotto!\n{ENTER}");

  NewVisit();
  account().Minutes = 1;
  // XX is no menu choice: it is echoed and the menu is drawn again, so QP is answered on the
  // second pass.
  line().Type("XX\rQP\r");
  LottoAccess(term(), book());
  const std::string lines =
      "{15}  <SL>  Super Lotto    [15 Min. Ante]   (Win the Jackpot!)\n"
      "  <LO>  Lotto          [10 Min. Ante]\n  <LG>  Lucky Guess    [5 Min. Ante]\n"
      "  <QP>  Quit to Previous (Main menu)\n  <HE>  Help!\n\n";
  const std::string screen = Screen();
  // Searching backwards from position 0 can match only at the start, so this checks that the
  // screen begins with the text.
  EXPECT_EQ(screen.rfind("Lotto!\n\n{14}{CLS}Welcome to the KAVRO Lotto Access!\n\n", 0), 0u)
      << screen;
  std::size_t menus = 0;
  for (auto at = screen.find(lines); at != std::string::npos; at = screen.find(lines, at + 1))
    ++menus;
  EXPECT_EQ(menus, 2u);
  EXPECT_TRUE(Shows("The current jackpot is {14}100")) << screen;
  EXPECT_TRUE(Shows("{15}[**] LOTTO ACCESS {FIELD 2}XX\n")) << screen;
  EXPECT_TRUE(Shows("{15}[**] LOTTO ACCESS {FIELD 2}QP\n")) << screen;
  EXPECT_EQ(random().reseeds(), 4);  // two for each pass of the menu lines
}

// ExitNow is set before the call, yet the menu is still drawn once; the loop ends before the
// choice is read. No key is typed, so nothing here depends on input.
TEST_F(LottoScreensTest, TheMenuForARipCallerAndTheEndOfTheVisit) {
  dir_.Write("KVRLOTT.RIP", "!|the lotto menu");
  account().Minutes = 50;
  term().out.RipMode = true;
  term().ExitNow = true;
  LottoAccess(term(), book());
  const std::string screen = Screen();
  EXPECT_EQ(screen.rfind("Lotto!\n\n!|the lotto menu\n{14}{CLS}Welcome to the KAVRO Lotto Access!",
                         0),
            0u)
      << screen;
  EXPECT_EQ(screen.find("<SL>"), std::string::npos) << "a RIP caller's menu is the RIP screen";
  EXPECT_EQ(screen.substr(screen.size() - std::string("{15}[**] LOTTO ACCESS ").size()),
            "{15}[**] LOTTO ACCESS ")
      << "the field is not drawn once the visit ends";
  // A text menu makes two reseeds for each pass; without its lines one remains.
  EXPECT_EQ(random().reseeds(), 1);
}

// The balance of 100 covers every ante on the way. The guess wins 15, then XYZ against AAA loses
// 10 and BCDEF against AAAAA loses 15, leaving 90. The jackpot pays 15 and gains 40% of each lost
// ante, 4 and 6, leaving 95.
TEST_F(LottoScreensTest, TheMenuOpensEachGameAndTheHelp) {
  visit().settings.LRATE = 0.4;
  account().Minutes = 100;
  // The draws are queued in the order the games are opened below: one digit, three letters, then
  // five. Changing the order of play means changing this too.
  random().Add({5});
  Draw("AAA");
  Draw("AAAAA");
  // HE and ? both open the help; each pause there takes an Enter.
  line().Type("LG\r5\rLO\rXYZ\rSL\rBCDEF\rHE\r\r?\r\rQP\r");
  LottoAccess(term(), book());
  EXPECT_EQ(account().Minutes, 100 + 15 - 10 - 15);  // the guess was right
  EXPECT_EQ(files_.Jackpot(), 100 - 15 + 4 + 6);
  std::size_t helps = 0;
  const std::string screen = Screen();
  for (auto at = screen.find("Lotto Access Help!"); at != std::string::npos;
       at = screen.find("Lotto Access Help!", at + 1)) {
    ++helps;
  }
  EXPECT_EQ(helps, 2u);
}

// An ordinary caller gets the help in one piece with a single pause at the end. A RIP caller gets
// a second pause in the middle, before the games are described, hence the two Enters.
TEST_F(LottoScreensTest, HelpScreen) {
  line().Type("\r");
  LottoHelp(term());
  EXPECT_EQ(Screen(),
            "Help!\n\n{CLS}{14}Lotto Access Help!\n{10}"
            "The Lotto Access section allows you to play several different games\n"
            "of chance to allow you to increase the time you have w/o waiting for\n"
            "interest to build up in either the Money Market Account or Group\n"
            "Group Accounts.  The three games have an 'ANTE' attached to them.\n"
            "This is the amount time you need in your Account to play, and the amount.\n"
            "you will forfeit if you lose the game.  All winings and losses are taken\n"
            "from and to the Jackpot, so if you win 100 minutes, and the jackpot only\n"
            "has 50 minutes, that's all you win.\n"
            "{15}Lucky Guess: \n{10}In this game, you choose a number between 0 and 9.\n"
            "{15}Lotto:\n{10}In this game, you choose three letters and get paid as per match.\n"
            "{15}Super Lotto: \n{10}Similar to Lotto, but you must choose 5 letters, and you "
            "could win\nthe entire Jackpot!\n\n{ENTER}");
  NewVisit();
  term().out.RipMode = true;
  line().Type("\r\r");
  LottoHelp(term());
  EXPECT_TRUE(Shows("that's all you win.\n{15}{ENTER}Lucky Guess: ")) << Screen();
}

// The daily lotto has no ante, so a caller with no minutes can play. Four matches in any order pay
// 20.
TEST_F(LottoScreensTest, DailyLottoPlayedPaysTheHouseAndRecordsTheDay) {
  // Taken from the terminal's own clock, so the test and the code under test agree on which day it
  // is.
  const int today = DayNumber(t_->clock);
  account().LastVisitDay = static_cast<int16_t>(today - 1);
  account().WithdrawnToday = 30;
  account().Minutes = 0;
  // The question takes Y as a single key without Enter, so the letters of the pick follow it
  // directly.
  line().Type("YABCD\r");
  Draw("DCBA");
  DailyLotto(term(), book());
  EXPECT_EQ(Screen(),
            "{11}Do you want to participate in the Daily Lotto? {ASK}Yes!\n"
            "Enter your 4 letter choice: {TEXT 4}{14}A{14}B{14}C{14}D\n"
            "{15}The winning selection was : [{3}{11}D{3}{11}C{3}{11}B{3}{11}A{15}]  4 matched.\n"
            "{11}You won 20 minutes!\n{ENTER}");
  EXPECT_EQ(account().Minutes, 20);
  EXPECT_EQ(files_.Jackpot(), 100) << "the house pays, not the jackpot";
  EXPECT_EQ(account().WithdrawnToday, 0);
  EXPECT_EQ(account().LastVisitDay, today);
  EXPECT_EQ(random().reseeds(), 1);
}

// Recording the day does not depend on playing: declining still clears the 30 withdrawn minutes
// and uses up the day's offer. On a second visit the same day nothing is shown and the 30 stay,
// because they still count for today.
TEST_F(LottoScreensTest, DailyLottoByMatchesDeclinedOrOnASecondVisit) {
  const int today = DayNumber(t_->clock);
  struct Case {
    const char* what;
    int days_since;
    std::string typed;
    std::string draw;
    std::string out;
    int32_t minutes_after;
    int16_t withdrawn_after;
  } cases[] = {
      {"no match", 1, "YABCD\r", "ZZZZ",
       "{11}Do you want to participate in the Daily Lotto? {ASK}Yes!\n"
       "Enter your 4 letter choice: {TEXT 4}{14}A{14}B{14}C{14}D\n"
       "{15}The winning selection was : [{3}Z{3}Z{3}Z{3}Z{15}]  0 matched.\n"
       "{11}Sorry, you did not win anything today.\n{ENTER}",
       0, 0},
      {"one match", 1, "YABCD\r", "ZZZA",
       "{11}Do you want to participate in the Daily Lotto? {ASK}Yes!\n"
       "Enter your 4 letter choice: {TEXT 4}{14}A{14}B{14}C{14}D\n"
       "{15}The winning selection was : [{3}Z{3}Z{3}Z{3}{11}A{15}]  1 matched.\n"
       "{11}You won 2 minutes!\n{ENTER}",
       2, 0},
      {"declined", 1, "N", "ZZZZ", "{11}Do you want to participate in the Daily Lotto? {ASK}No! \n",
       0, 0},
      {"the same day again", 0, "YABCD\r", "ZZZZ", "", 0, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewVisit();
    // The day is read once, from the first terminal, so this relies on the clock of each new
    // terminal starting on that same day.
    account().LastVisitDay = static_cast<int16_t>(today - c.days_since);
    account().WithdrawnToday = 30;
    line().Type(c.typed);
    // The draws go unused when the caller declines or is not asked.
    Draw(c.draw);
    DailyLotto(term(), book());
    EXPECT_EQ(Screen(), c.out);
    EXPECT_EQ(account().Minutes, c.minutes_after);
    EXPECT_EQ(account().WithdrawnToday, c.withdrawn_after);
    EXPECT_EQ(account().LastVisitDay, today);
  }
}

// The caller's first visit of the day is running on another node too: the
// node that records the day first offers the daily lotto, the other does
// not, whatever its copy of the record loaded at the greeting says.
TEST_F(LottoScreensTest, TheDailyLottoIsOfferedOnlyByTheNodeThatRecordsTheDay) {
  const int today = DayNumber(t_->clock);
  // Replaces KAVRO.USR with this one record, standing in for whatever a node last wrote there.
  auto write_record = [&](int16_t last_visit_day, int32_t withdrawn_today) {
    AccountRecord record;
    record.Name = "JOHN DOE";
    record.LastVisitDay = last_visit_day;
    record.WithdrawnToday = withdrawn_today;
    uint8_t bytes[kAccountRecordSize];
    EncodeAccount(record, bytes);
    dir_.Write("KAVRO.USR", std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
  };
  write_record(static_cast<int16_t>(today - 1), 9);
  Account account;
  // Loads the copy that soon goes stale: yesterday's day and 9 minutes withdrawn. The order
  // matters, since opening after the next write would find today already recorded and test
  // nothing.
  ASSERT_TRUE(OpenAccount(dir_.File("KAVRO.USR"), "JOHN DOE", t_->clock, account).ok());
  // The other node greets the caller, records today and withdraws.
  write_record(static_cast<int16_t>(today), 4);
  NullJournal journal;
  FileAccountBook book(account, visit().settings, t_->clock, journal);
  // These keys would accept and play the lotto if it were offered.
  line().Type("YABCD\r");
  DailyLotto(term(), book);
  EXPECT_EQ(line().sent().find("Daily Lotto"), std::string::npos) << line().sent();
  // The copy in memory has taken over the file's values. A count of 9 would be the stale copy, and
  // 0 would mean this node had started the day a second time.
  EXPECT_EQ(account.record.LastVisitDay, today);
  EXPECT_EQ(account.record.WithdrawnToday, 4) << "the other node's count of today stands";
}

}  // namespace
}  // namespace kavro
