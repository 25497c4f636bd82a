// The lotto screens against a recording door: every text and colour in
// order, the picks typed, the draws scripted, what each play settles, the
// reseeding points, and the daily lotto's once-a-day offer.
#include "games/lotto_screens.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "games/lotto_flow.h"
#include "testing/scripted_random.h"

namespace kavro {
namespace {

// Colours as {n}, line ends as \n, other calls in braces.
class RecordingDoor : public LottoDoor {
 public:
  // Output calls add to one string, so a single comparison checks texts, colours and their order
  // together.
  void SetColor(int colour) override { out += "{" + std::to_string(colour) + "}"; }
  void SendText(std::string_view text) override { out += text; }
  void PrintLine(std::string_view text) override { (out += text) += "\n"; }
  void NewLine() override { out += "\n"; }
  void ClearScreen() override { out += "{CLS}"; }
  void ShowRipScreen(std::string_view name) override {
    // The games ask for their RIP screen in either mode; the mark is written in RIP mode only, so
    // expected text for other callers has none.
    if (rip) out += "{RIP " + std::string(name) + "}";
  }
  void PressEnter() override { out += "{ENTER}"; }
  bool AskYesNo(bool default_yes) override {
    out += "{ASK}";
    // Without a scripted answer the screen's own default counts. DailyLotto passes false, so a
    // test that queues no answer declines the offer.
    if (answers.empty()) return default_yes;
    bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::string EditField(int length, bool masked) override {
    // The length and the masking are recorded, so a changed argument fails the comparison even
    // though the returned text is the same.
    out += "{FIELD " + std::to_string(length) + (masked ? " X" : "") + "}";
    return Next();
  }
  std::string EditText(int length, bool letters) override {
    // The kind asked for is recorded but not enforced: the scripted text comes back as it is, and
    // the filtering is left to PlayedPick.
    out += "{TEXT " + std::to_string(length) + (letters ? " letters" : " digits") + "}";
    return Next();
  }
  // A fixed flag that running out of input doesn't set. A test that enters the menu loop therefore
  // ends it by typing QP or by setting exit_now.
  bool ExitNow() override { return exit_now; }
  bool AnsiMode() override { return ansi; }
  bool RipMode() override { return rip; }
  // The same default time on every call, so no result depends on the clock.
  LocalTime Now() override { return {}; }
  AccountRecord& Account() override { return account; }
  void ShowBalance() override { out += "{BALANCE}"; }
  void ShowJackpot() override { out += "{JACKPOT}"; }
  void ShowTimeOn() override { out += "{TIME}"; }
  // Adds the prize in full, with no jackpot to limit it. A whole jackpot adds nothing to the
  // balance here, as its prize is 0; tests look at the stored result instead.
  void Settle(const LottoResult& result) override {
    settled.push_back(result);
    account.Minutes -= result.ante_lost;
    account.Minutes += result.prize;
    out += "{SETTLE}";
  }
  // Leaves no mark in the transcript, so tests read the payment from daily_paid and the balance.
  void PayDaily(int32_t prize) override {
    daily_paid += prize;
    account.Minutes += prize;
  }
  bool ClaimVisitDay(int today) override {
    // Worked out before the day is recorded: afterwards LastVisitDay would already be today, and a
    // new day could no longer be told from a second visit.
    const bool due = DailyLottoDue(account.LastVisitDay, today);
    kavro::RecordVisitDay(account, today, due);
    return due;
  }

  // Menu commands and picks come from one queue, in the order in which the screens ask for them.
  // An empty queue gives an empty string, like a caller who types nothing.
  std::string Next() {
    if (typed.empty()) return "";
    std::string next = typed.front();
    typed.pop_front();
    return next;
  }

  std::string out;
  std::deque<std::string> typed;
  std::deque<bool> answers;
  bool exit_now = false;
  bool ansi = true;
  bool rip = false;
  AccountRecord account;
  // Gets one entry for each call of Settle, so checking its size catches a game that settles twice
  // or not at all.
  std::vector<LottoResult> settled;
  int32_t daily_paid = 0;
};

// The number that makes the draw give this capital: L('A') is 0 and L('K') is 10.
int L(char c) { return c - 'A'; }

// Each test starts with a new door and generator. Tests that loop over cases replace the door but
// keep the generator, so its counts run on from one case to the next.
class LottoScreensTest : public ::testing::Test {
 protected:
  RecordingDoor door;
  ScriptedRandom random;
  LottoPrizes prizes;
  bool Shows(const std::string& text) const { return door.out.find(text) != std::string::npos; }
};

TEST_F(LottoScreensTest, LuckyGuessWonShowsBothDigitsBlinksAndSettlesThePrizeOnly) {
  door.account.Minutes = 5;  // exactly the ante
  random.Add({7});
  door.typed = {"7"};
  LuckyGuess(door, random, prizes);
  EXPECT_EQ(door.out,
            "{10}Pick a number between 0 and 9.\nPick the same one the computer picked and win "
            "{11}15{10} minutes!\n{14}The computer has selected.\n{15}Your guess is "
            "{TEXT 1 digits}\n{10}You picked [{14}7{10}] and the computer picked [{14}7{10}].  "
            "{11}\x1b[5mYOU WIN!!!\n\x1b[0m{SETTLE}{ENTER}");
  ASSERT_EQ(door.settled.size(), 1u);
  EXPECT_EQ(door.settled[0].ante_lost, 0);
  EXPECT_EQ(door.settled[0].prize, 15);
  // 5 + 15. Had the win been charged the ante as well, 15 would be left.
  EXPECT_EQ(door.account.Minutes, 20);
  EXPECT_EQ(random.reseeds(), 0);
}

TEST_F(LottoScreensTest, LuckyGuessLostOrCutShortChargesTheAnte) {
  struct Case {
    const char* what;
    std::string typed;
    std::string shown;
  } cases[] = {{"another digit", "3", "You picked [{14}3{10}]"},
               {"nothing typed as the visit ends", "", "You picked [{14}{10}]"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the transcript, the settlements and the balance left by the case before.
    door = RecordingDoor();
    door.ansi = false;
    door.account.Minutes = 5;
    random.Add({7});
    door.typed = {c.typed};
    LuckyGuess(door, random, prizes);
    EXPECT_TRUE(Shows(c.shown)) << door.out;
    EXPECT_TRUE(Shows("{SETTLE}Sorry, you lost.\n{ENTER}")) << door.out;
    ASSERT_EQ(door.settled.size(), 1u);
    EXPECT_EQ(door.settled[0].ante_lost, 5);
    // 5 - 5: a loss at a balance equal to the ante goes down to zero and not below it.
    EXPECT_EQ(door.account.Minutes, 0);
  }
}

TEST_F(LottoScreensTest, EachGameTurnsAwayABalanceBelowItsAnte) {
  // 4, 9 and 14 are each one minute short of the default antes 5, 10 and 15. No input or draw is
  // queued, since a refusal comes before either is needed, and the one door collects all three
  // refusals.
  door.account.Minutes = 4;
  LuckyGuess(door, random, prizes);
  door.account.Minutes = 9;
  Lotto(door, random, prizes);
  door.account.Minutes = 14;
  SuperLotto(door, random, prizes);
  const std::string refusal = "\nYou don't have enough time in your account!\n{ENTER}";
  EXPECT_EQ(door.out, refusal + refusal + refusal);
  EXPECT_TRUE(door.settled.empty());
}

TEST_F(LottoScreensTest, LottoShowsItsTableAndTheDrawnLettersByMatch) {
  door.account.Minutes = 40;
  door.rip = true;
  // Against the draw ABA, the first A uses up one A of the pick, B finds nothing and the last A
  // uses up a second. The third A of the pick is left over, so there are two matches and the prize
  // is 15.
  door.typed = {"AAA"};
  for (char c : std::string("ABA")) random.Add({L(c)});
  Lotto(door, random, prizes);
  EXPECT_EQ(door.out,
            "{RIP AZLOTTO}{10}\nLOTTO: Chose 3 letters, and win the following: \n"
            " [{11}10{10}] minutes for one match!\n [{11}15{10}] minutes for two matches!\n"
            " [{11}20{10}] minutes for matching all three!\n\n{15}Choose your 3 Lotto letters "
            "{TEXT 3 letters}{10}The computer chose [{3}{11}A{3}B{3}{11}A{10}].  2 Matched."
            "{SETTLE}{ENTER}");
  ASSERT_EQ(door.settled.size(), 1u);
  EXPECT_EQ(door.settled[0].prize, 15);
  EXPECT_EQ(door.settled[0].ante_lost, 0);
  EXPECT_EQ(door.settled[0].log_prefix, "LO: User just won ");
  EXPECT_EQ(random.reseeds(), 1);
}

TEST_F(LottoScreensTest, LottoAllThreeIsShoutedAndAnEmptyPickDrawsNothingAndLoses) {
  door.account.Minutes = 40;
  door.typed = {"KAV"};
  // VAK holds the letters of KAV in another order, so all three match wherever they stand.
  for (char c : std::string("VAK")) random.Add({L(c)});
  Lotto(door, random, prizes);
  // The shout follows the count directly, with no line end between them, unlike in Super Lotto.
  EXPECT_TRUE(Shows("].  3 Matched.{11}\x1b[5mYOU GOT ALL THREE!!!\n\x1b[0m{SETTLE}")) << door.out;
  EXPECT_EQ(door.settled.back().prize, 20);

  door.typed = {""};
  // The counter includes the three draws of the first play, so the second is measured against the
  // value kept here.
  const int draws = random.draws();
  Lotto(door, random, prizes);
  EXPECT_TRUE(Shows("The computer chose [{10}].  0 Matched.{SETTLE}")) << door.out;
  EXPECT_EQ(random.draws(), draws);
  // The same door served both plays, so the last entry belongs to the empty pick.
  EXPECT_EQ(door.settled.back().ante_lost, 10);
}

TEST_F(LottoScreensTest, SuperLottoFiveMatchesWinTheWholeJackpot) {
  door.account.Minutes = 15;
  door.typed = {"KAVRO"};
  // OKRAV is KAVRO rearranged, so each drawn letter finds its own partner and all five count.
  for (char c : std::string("OKRAV")) random.Add({L(c)});
  SuperLotto(door, random, prizes);
  EXPECT_EQ(door.out,
            "{10}SUPER LOTTO: Chose 5 letters, and win the following: \n"
            " [{11}5{10}] minutes for one match!\n [{11}10{10}] minutes for two matches!\n"
            " [{11}20{10}] minutes for three matches!\n [{11}40{10}] minutes for four matches!\n"
            " MATCH ALL FIVE AND WIN THE JACKPOT!!! \n\n{15}Choose your Super Lotto 5 letters "
            "{TEXT 5 letters}{10}The computer chose [{3}{11}O{3}{11}K{3}{11}R{3}{11}A{3}{11}V"
            "{10}].  5 Matched.\n{11}\x1b[5m*** JACKPOT ***\n\x1b[0m{SETTLE}{ENTER}");
  ASSERT_EQ(door.settled.size(), 1u);
  // The recording door holds no jackpot, so the flag is checked here and not a new balance.
  EXPECT_TRUE(door.settled[0].whole_jackpot);
  EXPECT_EQ(door.settled[0].ante_lost, 0);
}

// Z is not in ABCDE, so it fills each draw up to five letters without matching. The rows run from
// no match to four; five matches have their own test.
TEST_F(LottoScreensTest, SuperLottoByMatches) {
  struct Case {
    std::string draw;
    int32_t ante_lost, prize;
  } cases[] = {{"ZZZZZ", 15, 0}, {"AZZZZ", 0, 5}, {"ABZZZ", 0, 10}, {"ABCZZ", 0, 20},
               {"ABCDZ", 0, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.draw);
    door = RecordingDoor();
    door.account.Minutes = 100;
    door.typed = {"ABCDE"};
    for (char letter : c.draw) random.Add({L(letter)});
    SuperLotto(door, random, prizes);
    ASSERT_EQ(door.settled.size(), 1u);
    EXPECT_EQ(door.settled[0].ante_lost, c.ante_lost);
    EXPECT_EQ(door.settled[0].prize, c.prize);
    EXPECT_FALSE(door.settled[0].whole_jackpot);
  }
}

TEST_F(LottoScreensTest, TheMenuRefusesAZeroBalanceAndLoopsUntilQp) {
  // Nothing is typed for this first call, because the refusal returns before the menu asks for a
  // command.
  LottoAccess(door, random, prizes);
  EXPECT_EQ(door.out,
            "Lotto!\n\nYou must have time deposited into your account in order\n"
            "to participate in the Lotto!\n{ENTER}");

  door = RecordingDoor();
  // One minute is enough to see the menu, though it is below every default ante.
  door.account.Minutes = 1;
  // XX is no command and brings the menu up again, and QP then ends the loop. That makes two
  // passes, so the expected text holds the menu twice.
  door.typed = {"XX", "QP"};
  LottoAccess(door, random, prizes);
  const std::string menu =
      "{14}{CLS}Welcome to the KAVRO Lotto Access!\n\n{BALANCE}\n{JACKPOT}\n"
      "{15}  <SL>  Super Lotto    [15 Min. Ante]   (Win the Jackpot!)\n"
      "  <LO>  Lotto          [10 Min. Ante]\n  <LG>  Lucky Guess    [5 Min. Ante]\n"
      "  <QP>  Quit to Previous (Main menu)\n  <HE>  Help!\n\n{TIME}{15}[**] LOTTO ACCESS "
      "{FIELD 2}";
  EXPECT_EQ(door.out, "Lotto!\n\n" + menu + menu);
  EXPECT_EQ(random.reseeds(), 4);  // two for each pass of the menu lines
}

TEST_F(LottoScreensTest, TheMenuForARipCallerAndTheEndOfTheVisit) {
  door.account.Minutes = 50;
  door.rip = true;
  // The visit is over before the menu starts, yet one pass is expected, because the loop asks
  // ExitNow only after it.
  door.exit_now = true;
  LottoAccess(door, random, prizes);
  EXPECT_EQ(door.out,
            "Lotto!\n\n{RIP KVRLOTT}{14}{CLS}Welcome to the KAVRO Lotto Access!\n\n{BALANCE}\n"
            "{JACKPOT}\n{TIME}{15}[**] LOTTO ACCESS {FIELD 2}");
  // The second reseed goes with the text menu, which a RIP caller doesn't get.
  EXPECT_EQ(random.reseeds(), 1);
}

TEST_F(LottoScreensTest, TheMenuOpensEachGameAndTheHelp) {
  door.account.Minutes = 100;
  // A command and then its pick: LG takes 5, LO takes XYZ and SL takes BCDEF. HE and ? both open
  // the help, which needs no typed text, and QP leaves.
  door.typed = {"LG", "5", "LO", "XYZ", "SL", "BCDEF", "HE", "?", "QP"};
  // Only the digit is scripted, and it equals the guess. The two letter games draw with nothing
  // queued and are expected to miss both picks, neither of which holds an A.
  random.Add({5});
  LottoAccess(door, random, prizes);
  ASSERT_EQ(door.settled.size(), 3u);
  EXPECT_EQ(door.settled[0].prize, 15);  // the guess was right
  EXPECT_EQ(door.settled[1].ante_lost, 10);
  EXPECT_EQ(door.settled[2].ante_lost, 15);
  std::size_t helps = 0;
  // Searching from one past the last hit moves the loop on; from the hit itself it would find the
  // same heading again without end.
  for (auto at = door.out.find("Lotto Access Help!"); at != std::string::npos;
       at = door.out.find("Lotto Access Help!", at + 1)) {
    ++helps;
  }
  EXPECT_EQ(helps, 2u);
}

TEST_F(LottoScreensTest, HelpScreen) {
  LottoHelp(door);
  EXPECT_EQ(door.out,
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
  // The second run looks only at the place of the extra RIP pause, since the full text was
  // compared above.
  door = RecordingDoor();
  door.rip = true;
  LottoHelp(door);
  EXPECT_TRUE(Shows("that's all you win.\n{15}{ENTER}Lucky Guess: ")) << door.out;
}

TEST_F(LottoScreensTest, DailyLottoPlayedPaysByMatchesAndRecordsTheDay) {
  // The day before the 200 passed below, so the visit falls on a new day and the offer is made.
  door.account.LastVisitDay = 199;
  door.account.WithdrawnToday = 30;
  // With nothing in the account the play still goes ahead, as the daily lotto asks for no ante.
  door.account.Minutes = 0;
  door.answers = {true};
  door.typed = {"ABCD"};
  // DCBA is the pick reversed: all four letters match, and DLOT[3] pays 20.
  for (char c : std::string("DCBA")) random.Add({L(c)});
  DailyLotto(door, random, prizes, 200);
  EXPECT_EQ(door.out,
            "{11}Do you want to participate in the Daily Lotto? {ASK}Enter your 4 letter choice: "
            "{TEXT 4 letters}{15}The winning selection was : [{3}{11}D{3}{11}C{3}{11}B{3}{11}A"
            "{15}]  4 matched.\n{11}You won 20 minutes!\n{ENTER}");
  EXPECT_EQ(door.daily_paid, 20);
  EXPECT_EQ(door.account.Minutes, 20);
  EXPECT_TRUE(door.settled.empty());  // the house pays, not the jackpot
  // The 30 withdrawn on the day before is cleared when the new day is recorded.
  EXPECT_EQ(door.account.WithdrawnToday, 0);
  EXPECT_EQ(door.account.LastVisitDay, 200);
  EXPECT_EQ(random.reseeds(), 1);
}

// The first two rows fall on a new day and differ in the answer. The third has a yes queued too,
// but expects an empty transcript, since the question must not be asked twice in one day.
TEST_F(LottoScreensTest, DailyLottoWithoutAMatchDeclinedOrOnASecondVisit) {
  struct Case {
    const char* what;
    int16_t last_visit_day;
    std::deque<bool> answers;
    std::string out;
    int16_t withdrawn_after;
  } cases[] = {
      {"no match", 199, {true},
       "{11}Do you want to participate in the Daily Lotto? {ASK}Enter your 4 letter choice: "
       "{TEXT 4 letters}{15}The winning selection was : [{3}Z{3}Z{3}Z{3}Z{15}]  0 matched.\n"
       "{11}Sorry, you did not win anything today.\n{ENTER}",
       0},
      {"declined", 199, {false}, "{11}Do you want to participate in the Daily Lotto? {ASK}", 0},
      {"the same day again", 200, {true}, "", 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    door = RecordingDoor();
    door.account.LastVisitDay = c.last_visit_day;
    door.account.WithdrawnToday = 30;
    door.answers = c.answers;
    door.typed = {"ABCD"};
    // Queued even for the rows that draw nothing. Since all are Z, numbers left over can't turn
    // into a match with ABCD in a later row.
    for (int i = 0; i < 4; ++i) random.Add({L('Z')});
    DailyLotto(door, random, prizes, 200);
    EXPECT_EQ(door.out, c.out);
    EXPECT_EQ(door.daily_paid, 0);
    // A new day clears the 30 to 0 even when the offer is declined; a second visit on the same day
    // leaves it at 30.
    EXPECT_EQ(door.account.WithdrawnToday, c.withdrawn_after);
    EXPECT_EQ(door.account.LastVisitDay, 200);
  }
}

}  // namespace
}  // namespace kavro
