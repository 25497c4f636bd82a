// The lotto rules with scripted draws: the letter matching that ignores
// positions, the picks a game plays, the antes, and what every number of
// matches settles and logs.
#include "games/lotto_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "seams/entropy_random.h"
#include "testing/scripted_random.h"

namespace kavro {
namespace {

// Checks the lotto rules mostly through tables of cases, with a trace in each loop so that a
// failure names its row. The draw tests queue numbers in a ScriptedRandom, 0 for A up to 25 for Z,
// and compare the letters, the matches and the counts of reseeds and draws. One test uses
// EntropySeededRandom instead, to see that real seeding varies. The pick, ante and prize tests
// need no generator, since those rules depend on their arguments alone.
int Letter(char c) { return c - 'A'; }

// In the first row three drawn Bs compete for two in ABBA, so the last one stays unmatched; the
// second row moves the C and with it the flags, but not the count. KAVRO against OKRAV matches
// fully out of order, and ABCDE against AAAAA shows that one A can be matched once only.
TEST(DrawAndMatchTest, EachDrawnLetterUsesUpOneEqualLetterOfTheChoice) {
  struct Case {
    std::string choice;
    std::string draw;
    int matches;
    std::vector<bool> matched;
  } cases[] = {
      {.choice = "ABBA", .draw = "CBBB", .matches = 2, .matched = {false, true, true, false}},
      {.choice = "ABBA", .draw = "BCBB", .matches = 2, .matched = {true, false, true, false}},
      {.choice = "AAA", .draw = "ABA", .matches = 2, .matched = {true, false, true}},
      {.choice = "ABC", .draw = "CBA", .matches = 3, .matched = {true, true, true}},
      {.choice = "ABC", .draw = "XYZ", .matches = 0, .matched = {false, false, false}},
      {.choice = "ZZZZZ", .draw = "ZZZZZ", .matches = 5, .matched = {true, true, true, true, true}},
      {.choice = "KAVRO", .draw = "OKRAV", .matches = 5, .matched = {true, true, true, true, true}},
      {.choice = "ABCDE", .draw = "AAAAA", .matches = 1, .matched = {true, false, false, false, false}},
      {.choice = "", .draw = "", .matches = 0, .matched = {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice + " against " + c.draw);
    ScriptedRandom random;
    for (char letter : c.draw) random.Add({Letter(letter)});
    LetterDraw draw = DrawAndMatch(c.choice, random, LocalTime{});
    EXPECT_EQ(draw.drawn, c.draw);
    EXPECT_EQ(draw.matches, c.matches);
    // Checks the flags of the drawn positions; the array is five long whatever the choice, so the
    // rest are not compared.
    for (std::size_t i = 0; i < c.matched.size(); ++i) EXPECT_EQ(draw.matched[i], c.matched[i]) << i;
    // Holds for the empty choice too, because the reseed comes before the loop over the letters.
    EXPECT_EQ(random.reseeds(), 1);
    EXPECT_EQ(random.draws(), static_cast<int>(c.choice.size()));
  }
}

TEST(DrawAndMatchTest, DrawsLettersOverTheWholeAlphabetAndAtMostFive) {
  // Seven numbers for seven letters, of which the last two must stay unread. 0 and 25 are the two
  // ends of the range and must give A and Z.
  ScriptedRandom random{0, 25, 12, 3, 4, 5, 6};
  LetterDraw draw = DrawAndMatch("AZMDEFG", random, LocalTime{});
  EXPECT_EQ(draw.drawn, "AZMDE");
  EXPECT_EQ(draw.matches, 5);
  EXPECT_EQ(random.draws(), 5);
}

TEST(DrawAndMatchTest, TheDigitIsDrawnWithoutReseeding) {
  // Includes 0 and 9, the ends of what Below(10) can give.
  ScriptedRandom random{7, 0, 9};
  EXPECT_EQ(DrawDigit(random), '7');
  EXPECT_EQ(DrawDigit(random), '0');
  EXPECT_EQ(DrawDigit(random), '9');
  EXPECT_EQ(random.reseeds(), 0);
}

TEST(DrawAndMatchTest, ReseedingFromTheSystemAtOneTimeOfDayGivesDifferentDraws) {
  EntropySeededRandom random;
  LocalTime noon;
  noon.hour = 12;
  std::string first, second;
  // Every call reseeds at the same noon. If the seed came from the time alone, each call would
  // draw the same five letters and both strings would be equal.
  for (int i = 0; i < 6; ++i) first += DrawAndMatch("ABCDE", random, noon).drawn;
  for (int i = 0; i < 6; ++i) second += DrawAndMatch("ABCDE", random, noon).drawn;
  EXPECT_NE(first, second);  // 30 letters alike by chance: 26^-30
}

// A character of the wrong kind is skipped and doesn't end the pick: A1B2C3D still gives ABCD.
// Lower case is dropped, not raised, so abcd gives an empty pick.
TEST(PickTest, OnlyLettersOrDigitsUpToTheLengthArePlayed) {
  struct Case {
    std::string typed;
    int length;
    PickKind kind;
    std::string played;
    bool complete;
  } cases[] = {
      {.typed = "ABCD", .length = 4, .kind = PickKind::kLetters, .played = "ABCD", .complete = true},
      {.typed = "AB", .length = 4, .kind = PickKind::kLetters, .played = "AB", .complete = false},
      {.typed = "", .length = 4, .kind = PickKind::kLetters, .played = "", .complete = false},
      {.typed = "A1B2C3D", .length = 4, .kind = PickKind::kLetters, .played = "ABCD",
       .complete = true},
      {.typed = "abcd", .length = 4, .kind = PickKind::kLetters, .played = "", .complete = false},
      {.typed = "ABCDE", .length = 4, .kind = PickKind::kLetters, .played = "ABCD",
       .complete = true},
      {.typed = "7", .length = 1, .kind = PickKind::kDigits, .played = "7", .complete = true},
      {.typed = "X", .length = 1, .kind = PickKind::kDigits, .played = "", .complete = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed + "/" + std::to_string(c.length));
    const std::string played = PlayedPick(c.typed, c.length, c.kind);
    EXPECT_EQ(played, c.played);
    // The pick has been filtered already, so a false here means too few characters.
    EXPECT_EQ(CompletePick(played, c.length, c.kind), c.complete);
  }
  // PlayedPick can't return a mixed pick like this one, so CompletePick is called directly to
  // reach its check of the kind.
  EXPECT_FALSE(CompletePick("AB1D", 4, PickKind::kLetters));
}

TEST(LottoRulesTest, ABalanceEqualToTheAnteMayPlay) {
  LottoPrizes prizes;
  // Set here so that the expected antes don't depend on the defaults.
  prizes.LGANT = 5;
  prizes.LOANT = 10;
  prizes.SLANT = 15;
  struct Case {
    LottoGame game;
    int32_t ante;
  } cases[] = {{LottoGame::kLuckyGuess, 5}, {LottoGame::kLotto, 10}, {LottoGame::kSuperLotto, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ante);
    EXPECT_EQ(AnteOf(prizes, c.game), c.ante);
    EXPECT_TRUE(CanPlay(c.ante, prizes, c.game));
    // One minute short, 4, 9 or 14, is the closest balance that must be refused.
    EXPECT_FALSE(CanPlay(c.ante - 1, prizes, c.game));
  }
}

TEST(LottoRulesTest, EveryNumberOfMatchesSettlesAndLogsItsPrize) {
  // Prizes unlike the defaults, so that each one shows which it is.
  const LottoPrizes prizes{.LGANT = 6, .LGWIN = 17, .LOANT = 11, .LOWN = {12, 16, 21},
                           .SLANT = 14, .SLWN = {4, 9, 19, 39}, .DLOT = {3, 6, 11, 22}};
  struct Case {
    const char* what;
    LottoResult result;
    int32_t ante_lost, prize;
    bool whole;
    std::string log;
  } cases[] = {
      {"LG lost", LuckyGuessResult(prizes, false), 6, 0, false, ""},
      {"LG won", LuckyGuessResult(prizes, true), 0, 17, false, "LG: User just won 17"},
      {"LO 0", LottoResultFor(prizes, 0), 11, 0, false, ""},
      {"LO 1", LottoResultFor(prizes, 1), 0, 12, false, "LO: User just won 12"},
      {"LO 2", LottoResultFor(prizes, 2), 0, 16, false, "LO: User just won 16"},
      {"LO 3", LottoResultFor(prizes, 3), 0, 21, false, "LO: User just won 21"},
      {"SL 0", SuperLottoResultFor(prizes, 0), 14, 0, false, ""},
      {"SL 1", SuperLottoResultFor(prizes, 1), 0, 4, false, "SL: User just won 4"},
      {"SL 2", SuperLottoResultFor(prizes, 2), 0, 9, false, "SL: User just won 9"},
      {"SL 3", SuperLottoResultFor(prizes, 3), 0, 19, false, "SL: User just won 19"},
      {"SL 4", SuperLottoResultFor(prizes, 4), 0, 39, false, "SL: User just won 39"},
      {"SL 5", SuperLottoResultFor(prizes, 5), 0, 0, true, "SL: *** JACKPOT *** 1234"},
  };
  // Each row passes 1234 as the jackpot won, but only SL 5 may show it; a win with a fixed prize
  // must ignore it, and a loss must log nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.result.ante_lost, c.ante_lost);
    EXPECT_EQ(c.result.prize, c.prize);
    EXPECT_EQ(c.result.whole_jackpot, c.whole);
    // The configured prize is logged, even when the jackpot paid less; the
    // whole jackpot by what it paid.
    EXPECT_EQ(LottoLogLine(c.result, 1234), c.log);
  }
  for (int matches = 0; matches <= 4; ++matches) {
    SCOPED_TRACE(matches);
    // Zero is kept away from the table here as well, since matches - 1 would be -1. One to four
    // matches read 3, 6, 11 and 22.
    EXPECT_EQ(DailyLottoPrize(prizes, matches), matches == 0 ? 0 : prizes.DLOT[matches - 1]);
  }
}

}  // namespace
}  // namespace kavro
