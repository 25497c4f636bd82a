// The draw takes one random integer in [0, 26) per letter after a single
// reseed; the matching keeps one flag per position of the choice.
#include "games/lotto_rules.h"

#include <algorithm>

#include "util/text.h"

namespace kavro {
namespace {

// Turns a choice and a random source into a draw with its matches, and match counts into results
// for a caller to settle. The count from DrawAndMatch goes to one of the prize functions, and
// those for the jackpot games build a LottoResult. A loss has an empty log prefix, which is how
// LottoLogLine tells it from a win. Nothing here changes an account or keeps state between calls;
// only the generator passed in moves on.
constexpr std::string_view kLuckyGuessWon = "LG: User just won ";
constexpr std::string_view kLottoWon = "LO: User just won ";
constexpr std::string_view kSuperLottoWon = "SL: User just won ";
constexpr std::string_view kSuperLottoJackpot = "SL: *** JACKPOT *** ";

bool OfKind(char c, PickKind kind) {
  return kind == PickKind::kLetters ? c >= 'A' && c <= 'Z' : c >= '0' && c <= '9';
}

LottoResult Lost(int32_t ante) {
  LottoResult result;
  result.ante_lost = ante;
  return result;
}

LottoResult Won(int32_t prize, std::string_view log_prefix) {
  LottoResult result;
  result.prize = prize;
  // The view is stored without a copy, so the text must outlive the result; the constants above
  // are string literals and do.
  result.log_prefix = log_prefix;
  return result;
}

}  // namespace

LetterDraw DrawAndMatch(std::string_view choice, RandomSource& random, const LocalTime& now) {
  random.Reseed(now);
  // Bounds both flag arrays: a choice of seven letters gets five draws, and its last two letters
  // can't be matched.
  const std::size_t count = std::min<std::size_t>(choice.size(), kMostDrawnLetters);
  std::array<bool, kMostDrawnLetters> used{};
  LetterDraw draw;
  for (std::size_t i = 0; i < count; ++i) {
    const char letter = static_cast<char>('A' + random.Below(26));
    draw.drawn += letter;
    for (std::size_t at = 0; at < count; ++at) {
      // With choice ABBA and draw BCBB, the first B takes position 1, C takes nothing, the second
      // B takes position 2 and the last B finds none left: two matches. Without the break, one B
      // would use up both.
      if (!used[at] && choice[at] == letter) {
        used[at] = true;
        draw.matched[i] = true;
        ++draw.matches;
        break;
      }
    }
  }
  return draw;
}

char DrawDigit(RandomSource& random) { return static_cast<char>('0' + random.Below(10)); }

std::string PlayedPick(std::string_view typed, int length, PickKind kind) {
  std::string pick;
  for (char c : typed) {
    if (static_cast<int>(pick.size()) >= length) break;
    if (OfKind(c, kind)) pick += c;
  }
  return pick;
}

bool CompletePick(std::string_view pick, int length, PickKind kind) {
  return static_cast<int>(pick.size()) == length &&
         std::all_of(pick.begin(), pick.end(), [kind](char c) { return OfKind(c, kind); });
}

int32_t AnteOf(const LottoPrizes& prizes, LottoGame game) {
  switch (game) {
    case LottoGame::kLuckyGuess:
      return prizes.LGANT;
    case LottoGame::kLotto:
      return prizes.LOANT;
    case LottoGame::kSuperLotto:
      return prizes.SLANT;
  }
  return 0;
}

bool CanPlay(int32_t minutes, const LottoPrizes& prizes, LottoGame game) {
  return minutes >= AnteOf(prizes, game);
}

LottoResult LuckyGuessResult(const LottoPrizes& prizes, bool guessed) {
  return guessed ? Won(prizes.LGWIN, kLuckyGuessWon) : Lost(prizes.LGANT);
}

LottoResult LottoResultFor(const LottoPrizes& prizes, int matches) {
  if (matches <= 0) return Lost(prizes.LOANT);
  // Three matches read LOWN[2]. The return above keeps zero from indexing -1, and the cap keeps
  // larger counts inside the table.
  const int k = std::min(matches, kLottoLetters);
  return Won(prizes.LOWN[static_cast<std::size_t>(k - 1)], kLottoWon);
}

LottoResult SuperLottoResultFor(const LottoPrizes& prizes, int matches) {
  if (matches <= 0) return Lost(prizes.SLANT);
  // SLWN ends at four matches, so five must be caught before the lookup. The prize stays 0 here.
  if (matches >= kSuperLottoLetters) {
    LottoResult result;
    result.whole_jackpot = true;
    result.log_prefix = kSuperLottoJackpot;
    return result;
  }
  return Won(prizes.SLWN[static_cast<std::size_t>(matches - 1)], kSuperLottoWon);
}

int32_t DailyLottoPrize(const LottoPrizes& prizes, int matches) {
  if (matches <= 0) return 0;
  return prizes.DLOT[static_cast<std::size_t>(std::min(matches, kDailyLottoLetters) - 1)];
}

std::string LottoLogLine(const LottoResult& result, int32_t jackpot_won) {
  if (result.log_prefix.empty()) return {};
  return std::string(result.log_prefix) +
         IntToText(result.whole_jackpot ? jackpot_won : result.prize);
}

}  // namespace kavro
