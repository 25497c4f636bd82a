// The Lotto Access menu, its three games, its help and the daily lotto as
// the caller sees them. They reach the caller's terminal, the account and
// the jackpot only through LottoDoor, which the door fills from the
// output and input layers and the settlement of games/lotto_settle.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "games/lotto_rules.h"
#include "storage/account_record.h"
#include "term/screen/screen_door.h"

namespace kavro {

class LottoDoor : public ScreenDoor {
 public:
  virtual bool AskYesNo(bool default_yes) = 0;
  virtual std::string EditText(int length, bool letters) = 0;
  virtual bool AnsiMode() = 0;
  virtual LocalTime Now() = 0;
  virtual AccountRecord& Account() = 0;
  // The account screens and the jackpot.
  virtual void ShowBalance() = 0;
  virtual void ShowJackpot() = 0;
  // Settles a play with the account and KAVRO.LTO and logs it
  // (SettleLotto); the daily lotto's house prize (PayDailyLotto).
  virtual void Settle(const LottoResult& result) = 0;
  virtual void PayDaily(int32_t prize) = 0;
  // The day's bookkeeping, before the offer: records today as the caller's
  // visit day (a new day clears WithdrawnToday) and says whether this visit
  // made that change. Only then is the daily lotto offered, so a caller on
  // two nodes at once is offered it once.
  virtual bool ClaimVisitDay(int today) = 0;
};

void LottoAccess(LottoDoor& door, RandomSource& random, const LottoPrizes& prizes);
void LuckyGuess(LottoDoor& door, RandomSource& random, const LottoPrizes& prizes);
void Lotto(LottoDoor& door, RandomSource& random, const LottoPrizes& prizes);
void SuperLotto(LottoDoor& door, RandomSource& random, const LottoPrizes& prizes);
void LottoHelp(LottoDoor& door);
// The once-a-day block before the main menu: the offer on a new day, then
// the day's bookkeeping on every visit.
void DailyLotto(LottoDoor& door, RandomSource& random, const LottoPrizes& prizes, int today);

}  // namespace kavro
