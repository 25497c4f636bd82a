// The rules of the lotto games and the daily lotto, apart from any screen:
// the letter draw and its matching, what a pick may hold, the antes and
// prizes, and what each play settles. The menus show what these decide.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "seams/random.h"

namespace kavro {

// The antes and prizes in whole minutes, under their KAVRO.CFG names.
struct LottoPrizes {
  int32_t LGANT = 5;
  int32_t LGWIN = 15;
  int32_t LOANT = 10;
  std::array<int32_t, 3> LOWN = {10, 15, 20};     // LOWN1-LOWN3
  int32_t SLANT = 15;
  std::array<int32_t, 4> SLWN = {5, 10, 20, 40};  // SLWN1-SLWN4
  std::array<int32_t, 4> DLOT = {2, 5, 10, 20};   // DLOT1-DLOT4
};

constexpr int kLottoLetters = 3;
constexpr int kSuperLottoLetters = 5;
constexpr int kDailyLottoLetters = 4;
constexpr int kMostDrawnLetters = 5;

// A letter draw: the letters drawn in order, which of them used up a letter
// of the choice, and how many did.
struct LetterDraw {
  std::string drawn;
  std::array<bool, kMostDrawnLetters> matched{};
  int matches = 0;
};

// Reseeds the generator, then draws one letter A-Z for each letter of the
// choice (at most five). Each drawn letter uses up the first equal letter
// of the choice not used up yet, wherever it stands; letters may repeat on
// either side.
LetterDraw DrawAndMatch(std::string_view choice, RandomSource& random, const LocalTime& now);

// Lucky Guess's digit, drawn without reseeding.
char DrawDigit(RandomSource& random);

enum class PickKind { kLetters, kDigits };
// What of a typed pick is played: the characters of the kind (letters A-Z,
// or digits), at most `length`. A pick cut short by the end of the visit is
// played as it stands, with fewer draws.
std::string PlayedPick(std::string_view typed, int length, PickKind kind);
// True when the pick holds exactly `length` characters of its kind.
bool CompletePick(std::string_view pick, int length, PickKind kind);

enum class LottoGame { kLuckyGuess, kLotto, kSuperLotto };

int32_t AnteOf(const LottoPrizes& prizes, LottoGame game);
// A balance equal to the ante may play; a loss then leaves 0.
bool CanPlay(int32_t minutes, const LottoPrizes& prizes, LottoGame game);

// What one play settles. A loss charges the ante and pays nothing; a win
// charges nothing and asks the jackpot for the prize (or, for five Super
// Lotto matches, all of it).
struct LottoResult {
  int32_t ante_lost = 0;
  int32_t prize = 0;            // asked of the jackpot; it pays at most what it holds
  bool whole_jackpot = false;   // five Super Lotto matches
  std::string_view log_prefix;  // "LG: User just won " and the like; empty: no line
};

LottoResult LuckyGuessResult(const LottoPrizes& prizes, bool guessed);
LottoResult LottoResultFor(const LottoPrizes& prizes, int matches);
LottoResult SuperLottoResultFor(const LottoPrizes& prizes, int matches);
// The daily lotto's prize for its matches, paid by the house: 0 for none.
int32_t DailyLottoPrize(const LottoPrizes& prizes, int matches);

// The activity-log line of a settled play: the configured prize (even when
// the jackpot paid less), or for the whole jackpot the jackpot won, even
// where the account could take less of it; numbers in plain decimal as
// everywhere in files. Empty for a loss.
std::string LottoLogLine(const LottoResult& result, int32_t jackpot_won);

}  // namespace kavro
