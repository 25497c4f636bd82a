// Amounts shown to the caller carry thousands separators.
#include "games/lotto_flow.h"

#include "games/lotto_texts.h"
#include "util/text.h"

namespace kavro {
namespace {

namespace t = lotto_text;

std::string Ante(std::string_view before, int32_t ante, std::string_view after) {
  return std::string(before) + NumberWithCommas(ante) + std::string(after);
}

}  // namespace

// The match is exact and case-sensitive: "sl", "S" and an empty string all give kNothing, so
// letters must already be in upper case when they get here.
LottoCommand ParseLottoCommand(std::string_view typed) {
  if (typed == "SL") return LottoCommand::kSuperLotto;
  if (typed == "LO") return LottoCommand::kLotto;
  if (typed == "LG") return LottoCommand::kLuckyGuess;
  if (typed == "?" || typed == "HE") return LottoCommand::kHelp;
  if (typed == "QP") return LottoCommand::kQuit;
  return LottoCommand::kNothing;
}

// The test is for inequality, not for a positive balance, so a negative balance gets in as well as
// 1 minute.
bool MayEnterLotto(int32_t minutes) { return minutes != 0; }

std::vector<std::string> LottoMenuLines(const LottoPrizes& prizes) {
  return {Ante(t::kMenuSuperLotto, prizes.SLANT, t::kMenuSuperLottoAfter),
          Ante(t::kMenuLotto, prizes.LOANT, t::kMenuAnteAfter),
          Ante(t::kMenuLuckyGuess, prizes.LGANT, t::kMenuAnteAfter), std::string(t::kMenuQuit),
          std::string(t::kMenuHelp)};
}

// Index i holds the prize for i + 1 matches, so no row stands for zero matches. Each text is a
// view and must point at storage that outlives the returned lines.
std::vector<PrizeLine> LottoPrizeTable(const LottoPrizes& prizes) {
  return {{prizes.LOWN[0], t::kOneMatch},
          {prizes.LOWN[1], t::kTwoMatches},
          {prizes.LOWN[2], t::kAllThree}};
}

std::vector<PrizeLine> SuperLottoPrizeTable(const LottoPrizes& prizes) {
  return {{prizes.SLWN[0], t::kOneMatch},
          {prizes.SLWN[1], t::kTwoMatches},
          {prizes.SLWN[2], t::kThreeMatches},
          {prizes.SLWN[3], t::kFourMatches}};
}

std::string GameMatchedText(int matches) {
  return std::string(t::kMatchedBefore) + NumberWithCommas(matches) +
         std::string(t::kMatchedAfter);
}

std::string DailyMatchedText(int matches) {
  return std::string(t::kDailyMatchedBefore) + NumberWithCommas(matches) +
         std::string(t::kDailyMatchedAfter);
}

// Zero matches return before DailyLottoPrize is asked, so a "You won" line is built only for one
// match or more.
std::string DailyLottoResultLine(const LottoPrizes& prizes, int matches) {
  if (matches <= 0) return std::string(t::kDailyNothing);
  return std::string(t::kDailyWonBefore) + NumberWithCommas(DailyLottoPrize(prizes, matches)) +
         std::string(t::kDailyWonAfter);
}

// Comparing for difference rather than order keeps the year end working: last visit 365 and today
// 1 is due, though 1 is smaller.
bool DailyLottoDue(int16_t last_visit_day, int today) { return last_visit_day != today; }

// Pass new_day as DailyLottoDue gave it before this call, since LastVisitDay is overwritten here
// and asking afterwards would say not due. The day has to fit in 16 bits, or the stored value
// would differ from today.
void RecordVisitDay(AccountRecord& account, int today, bool new_day) {
  if (new_day) account.WithdrawnToday = 0;
  account.LastVisitDay = static_cast<int16_t>(today);
}

}  // namespace kavro
