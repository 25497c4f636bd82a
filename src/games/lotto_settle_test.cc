// Lotto plays settled against a real KAVRO.LTO: the balance, the jackpot in
// the file, its winner and the log line of each kind of play.
#include "games/lotto_settle.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "games/jackpot.h"
#include "storage/account_limits.h"
#include "testing/held_lock.h"
#include "testing/temp_dir.h"
#include "testing/test_terminal.h"

namespace kavro {
namespace {

// The start of a log line as the file holds it: ten spaces and the byte 0xDD before the text. The
// line ending is left to the check.
std::string LogLine(const std::string& text) { return std::string(10, ' ') + "\xDD" + text; }

// Settles results built straight from the rules, with no picks or draws, so each check concerns
// only the money, the file and the log.
class LottoSettleTest : public ::testing::Test {
 protected:
  // The rate of 0.85 gives shares that are not whole minutes, so the rounding is tested too: 8.5
  // becomes 9, 4.25 becomes 4 and 12.75 becomes 13.
  LottoSettleTest() {
    visit_.settings.FPATH = dir_.prefix();
    visit_.settings.JKPOT = 50;
    visit_.settings.LRATE = 0.85;
    visit_.account.record.Name = "JOHN Q DOE";
  }
  // Writes an earlier winner's name with the amount, so a check can tell whether a settlement
  // replaced it or left it alone.
  void SetJackpot(int32_t jackpot) {
    uint8_t bytes[kJackpotRecordSize];
    EncodeJackpot({jackpot, "JANE ROE"}, bytes);
    dir_.Write("KAVRO.LTO", std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
  }
  JackpotRecord FileRecord() const {
    std::string bytes = dir_.Read("KAVRO.LTO");
    return DecodeJackpot(reinterpret_cast<const uint8_t*>(bytes.data()));
  }

  TempDir dir_;
  TestTerminal t_;
  // Both references point into t_, which must therefore be declared above them.
  TerminalParts& visit_ = t_.visit;
  AccountRecord& account_ = visit_.account.record;
};

// Taking 20 from a jackpot of 50 leaves 30, which stays below the floor. A prize of 80 against 60
// pays 60 and empties the jackpot, which restarts at the floor of 50. The log still names the full
// prize of 80, while the return value is the 60 really gained.
TEST_F(LottoSettleTest, EachPlaySettlesWithTheBalanceAndTheJackpotFile) {
  const LottoPrizes prizes = LottoPrizesOf(visit_.settings);
  LottoPrizes rich = prizes;
  rich.LGWIN = 80;
  struct Case {
    const char* what;
    LottoResult result;
    int32_t minutes, jackpot;
    int32_t minutes_after, jackpot_after, gained;
    std::string winner_after;
    std::string log;
  } cases[] = {
      {"Lotto 2 matches: LOWN2, no ante", LottoResultFor(prizes, 2), 40, 100, 55, 85, 15,
       "JANE ROE", "LO: User just won 15"},
      {"Lotto 3 matches from the floor: 20 of 50", LottoResultFor(prizes, 3), 40, 50, 60, 30, 20,
       "JANE ROE", "LO: User just won 20"},
      {"Lotto lost with the balance equal to the ante", LottoResultFor(prizes, 0), 10, 100, 0,
       109, 0, "JANE ROE", ""},
      {"Lucky Guess lost: the ante's share", LuckyGuessResult(prizes, false), 5, 100, 0, 104, 0,
       "JANE ROE", ""},
      {"Lucky Guess won past the jackpot", LuckyGuessResult(rich, true), 5, 60, 65, 50, 60,
       "JANE ROE", "LG: User just won 80"},
      {"Super Lotto 4 matches", SuperLottoResultFor(prizes, 4), 15, 100, 55, 60, 40, "JANE ROE",
       "SL: User just won 40"},
      {"Super Lotto lost", SuperLottoResultFor(prizes, 0), 15, 100, 0, 113, 0, "JANE ROE", ""},
      {"Super Lotto 5 matches: the whole jackpot", SuperLottoResultFor(prizes, 5), 15, 1234, 1249,
       50, 1234, "JOHN Q DOE", "SL: *** JACKPOT *** 1234"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case compares the whole log, so the previous case's line must go first. A case with no
    // log text expects nothing to have been written.
    std::remove(dir_.File("KVRLOG.1").c_str());
    SetJackpot(c.jackpot);
    account_.Minutes = c.minutes;
    EXPECT_EQ(SettleLotto(visit_.term, visit_.book, c.result), c.gained);
    EXPECT_EQ(account_.Minutes, c.minutes_after);
    EXPECT_EQ(FileRecord().Jackpot, c.jackpot_after);
    EXPECT_EQ(FileRecord().WinnerName, c.winner_after);
    EXPECT_EQ(dir_.Read("KVRLOG.1"), c.log.empty() ? "" : LogLine(c.log) + "\r\n");
  }
}

// In the second case the account has room for 1000 of the 1234, so 234 stay in the jackpot and it
// does not restart at the floor. The caller is named the winner all the same.
TEST_F(LottoSettleTest, TheWholeJackpotIsOneTransactionWithTheAccount) {
  const LottoResult five = SuperLottoResultFor(LottoPrizesOf(visit_.settings), 5);
  struct Case {
    const char* what;
    int32_t minutes, jackpot;
    int32_t minutes_after, jackpot_after;
  } cases[] = {
      {.what = "all of it", .minutes = 15, .jackpot = 1234, .minutes_after = 1249,
       .jackpot_after = 50},
      {.what = "what the account can take; the rest stays in the jackpot",
       .minutes = MaxBalance - 1000, .jackpot = 1234, .minutes_after = MaxBalance,
       .jackpot_after = 234},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetJackpot(c.jackpot);
    account_.Minutes = c.minutes;
    std::remove(dir_.File("KVRLOG.1").c_str());
    // The book keeps the transactions of earlier cases, so one settlement is seen as a growth of
    // one.
    const std::size_t before = visit_.book.transactions().size();
    SettleLotto(visit_.term, visit_.book, five);
    // The line names the jackpot won, whatever the account could take of it.
    EXPECT_EQ(dir_.Read("KVRLOG.1"), LogLine("SL: *** JACKPOT *** 1234") + "\r\n");
    EXPECT_EQ(account_.Minutes, c.minutes_after);
    EXPECT_EQ(FileRecord().Jackpot, c.jackpot_after);
    EXPECT_EQ(FileRecord().WinnerName, "JOHN Q DOE");
    // Stops the test here on failure, because the lines below take the last transaction and index
    // its legs.
    ASSERT_EQ(visit_.book.transactions().size(), before + 1);
    const std::vector<Leg>& legs = visit_.book.transactions().back();
    ASSERT_EQ(legs.size(), 2u);
    EXPECT_EQ(legs[0].pot, Pot::kAccount);
    EXPECT_EQ(legs[0].minutes, c.minutes_after - c.minutes);
    EXPECT_EQ(legs[1].pot, Pot::kJackpot);
    // The legs need not cancel out: in the first case the account gains 1234, but the jackpot goes
    // from 1234 to 50, a change of -1184, as the floor is put back in the same step.
    EXPECT_EQ(legs[1].minutes, c.jackpot_after - c.jackpot);
  }
}

// Switching the log off must not affect the money: one match still pays 10. The log file is not
// even created.
TEST_F(LottoSettleTest, NoLogLineWithUslogOff) {
  visit_.settings.USLOG = false;
  SetJackpot(100);
  account_.Minutes = 10;
  SettleLotto(visit_.term, visit_.book, LottoResultFor(LottoPrizesOf(visit_.settings), 1));
  EXPECT_EQ(account_.Minutes, 20);
  EXPECT_FALSE(dir_.Exists("KVRLOG.1"));
}

// The prizes are indexed from zero, so DLOT[3] is the one for four matches: 7 + 20 = 27. Near the
// limit the payment is cut to what fits, here 1 of the 20 minutes.
TEST_F(LottoSettleTest, TheDailyLottoIsPaidByTheHouse) {
  SetJackpot(100);
  account_.Minutes = 7;
  PayDailyLotto(visit_.term, visit_.book, LottoPrizesOf(visit_.settings).DLOT[3]);
  EXPECT_EQ(account_.Minutes, 27);
  EXPECT_EQ(FileRecord().Jackpot, 100);
  EXPECT_FALSE(dir_.Exists("KVRLOG.1"));
  account_.Minutes = MaxBalance - 1;
  PayDailyLotto(visit_.term, visit_.book, 20);
  EXPECT_EQ(account_.Minutes, MaxBalance);
}

// Every value from 1 to 15 is used once, so two settings swapped in the copying would show up as a
// mismatch.
TEST_F(LottoSettleTest, TheConfiguredAntesAndPrizesAreTheOnesPlayed) {
  visit_.settings.LGANT = 1;
  visit_.settings.LGWIN = 2;
  visit_.settings.LOANT = 3;
  visit_.settings.LOWN = {4, 5, 6};
  visit_.settings.SLANT = 7;
  visit_.settings.SLWN = {8, 9, 10, 11};
  visit_.settings.DLOT = {12, 13, 14, 15};
  const LottoPrizes p = LottoPrizesOf(visit_.settings);
  EXPECT_EQ(p.LGANT, 1);
  EXPECT_EQ(p.LGWIN, 2);
  EXPECT_EQ(p.LOANT, 3);
  // The extra parentheses keep the commas of the type and the list from being read as separate
  // macro arguments.
  EXPECT_EQ(p.LOWN, (std::array<int32_t, 3>{4, 5, 6}));
  EXPECT_EQ(p.SLANT, 7);
  EXPECT_EQ(p.SLWN, (std::array<int32_t, 4>{8, 9, 10, 11}));
  EXPECT_EQ(p.DLOT, (std::array<int32_t, 4>{12, 13, 14, 15}));
}

// The whole jackpot, kept by another node past the lock's bound, is not
// paid as the floor in its place.
TEST_F(LottoSettleTest, TheWholeJackpotIsNotPaidAsTheFloorWhileAnotherNodeKeepsIt) {
  SetJackpot(1234);
  account_.Minutes = 15;
  // Covers the whole record and lasts until the end of the test, so the settlement cannot get the
  // lock however long it waits.
  LockHeldElsewhere other(dir_.File("KAVRO.LTO"), 0, kJackpotRecordSize);  // another node's
  // Without the lock the play would settle as an ordinary win, and the checks below would fail for
  // the wrong reason.
  ASSERT_TRUE(other.held());
  SettleLotto(visit_.term, visit_.book, SuperLottoResultFor(LottoPrizesOf(visit_.settings), 5));
  // Paying the floor instead would give 15 + 50 = 65. An abandoned settlement changes neither the
  // balance nor the file, and SettleLotto returns before it reaches the log.
  EXPECT_EQ(account_.Minutes, 15);
  EXPECT_EQ(FileRecord().Jackpot, 1234);
  EXPECT_EQ(dir_.Read("KVRLOG.1").find("JACKPOT"), std::string::npos)
      << "no jackpot line for a win that was not settled: " << dir_.Read("KVRLOG.1");
}

}  // namespace
}  // namespace kavro
