// The Lotto Access menu's and the daily lotto's decisions: commands, the
// zero-balance door, the lines built from configured amounts, and the
// daily lotto's once-a-day bookkeeping, played or declined.
#include "games/lotto_flow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavro {
namespace {

// The last four rows pin the fall-through to kNothing: a lone first letter, an empty entry, an
// unknown pair beginning with a valid letter, and a real command in lower case.
TEST(LottoCommandTest, EachCommandAndNothingForTheRest) {
  struct Case {
    std::string typed;
    LottoCommand command;
  } cases[] = {
      {"SL", LottoCommand::kSuperLotto}, {"LO", LottoCommand::kLotto},
      {"LG", LottoCommand::kLuckyGuess}, {"?", LottoCommand::kHelp},
      {"HE", LottoCommand::kHelp},       {"QP", LottoCommand::kQuit},
      {"S", LottoCommand::kNothing},     {"", LottoCommand::kNothing},
      {"QX", LottoCommand::kNothing},    {"sl", LottoCommand::kNothing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(ParseLottoCommand(c.typed), c.command);
  }
}

TEST(LottoCommandTest, OnlyAZeroBalanceIsTurnedAway) {
  EXPECT_FALSE(MayEnterLotto(0));
  EXPECT_TRUE(MayEnterLotto(1));  // below every ante: the games refuse it themselves
}

// Only the Super Lotto ante is overridden, with a value large enough to need a separator; the 10
// and 5 come from the LottoPrizes defaults, so changing those defaults changes the expected lines.
// The vector comparison also fixes the order of the menu.
TEST(LottoTextTest, MenuLinesCarryTheAntes) {
  LottoPrizes prizes;
  prizes.SLANT = 1500;
  EXPECT_EQ(LottoMenuLines(prizes),
            (std::vector<std::string>{"  <SL>  Super Lotto    [1,500 Min. Ante]   (Win the Jackpot!)",
                                      "  <LO>  Lotto          [10 Min. Ante]",
                                      "  <LG>  Lucky Guess    [5 Min. Ante]",
                                      "  <QP>  Quit to Previous (Main menu)", "  <HE>  Help!"}));
}

TEST(LottoTextTest, PrizeTablesInMatchOrder) {
  const LottoPrizes prizes;
  std::vector<PrizeLine> lotto = LottoPrizeTable(prizes);
  // ASSERT rather than EXPECT, because the lines below index into the vector and must not run if
  // it is shorter.
  ASSERT_EQ(lotto.size(), 3u);
  EXPECT_EQ(lotto[0].amount, 10);
  EXPECT_EQ(lotto[0].text, "] minutes for one match!");
  EXPECT_EQ(lotto[2].amount, 20);
  EXPECT_EQ(lotto[2].text, "] minutes for matching all three!");
  std::vector<PrizeLine> super = SuperLottoPrizeTable(prizes);
  ASSERT_EQ(super.size(), 4u);
  EXPECT_EQ(super[2].amount, 20);
  EXPECT_EQ(super[2].text, "] minutes for three matches!");
  EXPECT_EQ(super[3].amount, 40);
  EXPECT_EQ(super[3].text, "] minutes for four matches!");
}

// The two match lines differ in punctuation and capitals, so each is compared whole. The daily
// amounts 2, 5, 10 and 20 are the default prizes for one to four matches.
TEST(LottoTextTest, MatchLinesAndTheDailyResult) {
  EXPECT_EQ(GameMatchedText(2), "].  2 Matched.");
  EXPECT_EQ(DailyMatchedText(0), "]  0 matched.");
  const LottoPrizes prizes;
  struct Case {
    int matches;
    std::string line;
  } cases[] = {{0, "Sorry, you did not win anything today."}, {1, "You won 2 minutes!"},
               {2, "You won 5 minutes!"},                     {3, "You won 10 minutes!"},
               {4, "You won 20 minutes!"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.matches);
    EXPECT_EQ(DailyLottoResultLine(prizes, c.matches), c.line);
  }
}

// Each case starts with 7 minutes withdrawn, so a cleared counter can be told from a kept one: day
// 199 to 200 ends at 0, while 200 to 200 stays at 7. The year-end row goes from 365 down to 1 and
// must still count as a new day.
TEST(DailyLottoDayTest, OfferedOnTheFirstVisitOfADayAndTheDayRecordedEitherWay) {
  struct Case {
    const char* what;
    int16_t last_visit_day;
    int today;
    bool due;
    int16_t withdrawn_after;
  } cases[] = {
      {"a new day, played or declined", 199, 200, true, 0},
      {"across the year end", 365, 1, true, 0},
      {"a second visit the same day keeps the withdrawals", 200, 200, false, 7},
      {"the first visit ever", 0, 45, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AccountRecord account;
    account.LastVisitDay = c.last_visit_day;
    account.WithdrawnToday = 7;
    // Taken before RecordVisitDay, which overwrites the day this answer depends on.
    const bool due = DailyLottoDue(account.LastVisitDay, c.today);
    EXPECT_EQ(due, c.due);
    RecordVisitDay(account, c.today, due);
    EXPECT_EQ(account.WithdrawnToday, c.withdrawn_after);
    EXPECT_EQ(account.LastVisitDay, c.today);
    // Asking again with the same day must now give false, which is what limits the offer to once a
    // day.
    EXPECT_FALSE(DailyLottoDue(account.LastVisitDay, c.today));
  }
}

}  // namespace
}  // namespace kavro
