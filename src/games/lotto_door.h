// The lotto screens' door on the caller's terminal and account record: the
// output and input layers, the balance and time lines, the jackpot, and the
// settlement with KAVRO.LTO.
#pragma once

#include "games/lotto_screens.h"
#include "storage/account_book.h"
#include "storage/account_record.h"
#include "term/screen/screen_door.h"
#include "term/terminal.h"

namespace kavro {

class TerminalLottoDoor final : public TerminalScreenDoor<LottoDoor> {
 public:
  TerminalLottoDoor(Terminal& term, AccountBook& book) : TerminalScreenDoor(term), book_(book) {}

  bool AskYesNo(bool default_yes) override;
  std::string EditText(int length, bool letters) override;
  bool AnsiMode() override { return term_.out.AnsiMode; }
  LocalTime Now() override { return term_.clock.Now(); }
  AccountRecord& Account() override { return book_.account().record; }
  void ShowBalance() override;
  void ShowJackpot() override;
  void Settle(const LottoResult& result) override;
  void PayDaily(int32_t prize) override;
  bool ClaimVisitDay(int today) override;

 private:
  AccountBook& book_;
};

// The Lotto Access menu and the daily lotto on the terminal, with the
// configured prizes and the terminal's generator.
void LottoAccess(Terminal& term, AccountBook& book);
void PlayDailyLotto(Terminal& term, AccountBook& book);

}  // namespace kavro
