// The Lotto Access menu's and the daily lotto's decisions, apart from any
// screen: the command typed, who may enter, the menu and prize-table lines
// built from the configured amounts, the match lines, and the daily
// lotto's day bookkeeping.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "games/lotto_rules.h"
#include "storage/account_record.h"

namespace kavro {

enum class LottoCommand { kSuperLotto, kLotto, kLuckyGuess, kHelp, kQuit, kNothing };
// SL, LO, LG, ? or HE, QP; anything else does nothing.
LottoCommand ParseLottoCommand(std::string_view typed);

// Only a balance of exactly 0 is turned away at the door; each game
// checks its own ante.
bool MayEnterLotto(int32_t minutes);

// The five menu lines, with the antes.
std::vector<std::string> LottoMenuLines(const LottoPrizes& prizes);

// A prize-table line: " [" (colour 10), the amount (colour 11), the text
// (colour 10).
struct PrizeLine {
  int32_t amount;
  std::string_view text;  // "] minutes for one match!" ...
};
std::vector<PrizeLine> LottoPrizeTable(const LottoPrizes& prizes);
std::vector<PrizeLine> SuperLottoPrizeTable(const LottoPrizes& prizes);

// "].  2 Matched." after a Lotto or Super Lotto draw; "]  2 matched."
// after the daily lotto's.
std::string GameMatchedText(int matches);
std::string DailyMatchedText(int matches);
// "Sorry, you did not win anything today." or "You won 20 minutes!".
std::string DailyLottoResultLine(const LottoPrizes& prizes, int matches);

// The daily lotto is offered on the caller's first visit of a day.
bool DailyLottoDue(int16_t last_visit_day, int today);
// The day's bookkeeping after the offer, played or declined (or not made):
// a new day clears WithdrawnToday; every visit records today.
void RecordVisitDay(AccountRecord& account, int today, bool new_day);

}  // namespace kavro
