// The lotto screens' door on the caller's terminal and account record: the
// output and input layers, the balance and time lines, the jackpot, and the
// settlement with KAVRO.LTO.
#pragma once

#include "games/lotto_screens.h"
#include "storage/account_record.h"
#include "term/terminal.h"

namespace kavro {

class TerminalLottoDoor final : public LottoDoor {
 public:
  TerminalLottoDoor(Terminal& term, AccountRecord& account) : term_(term), account_(account) {}

  void SetColor(int colour) override;
  void SendText(std::string_view text) override;
  void PrintLine(std::string_view text) override;
  void NewLine() override;
  void ClearScreen() override;
  void ShowRipScreen(std::string_view name) override;
  void PressEnter() override;
  bool AskYesNo(bool default_yes) override;
  std::string EditField(int length, bool masked) override;
  std::string EditText(int length, bool letters) override;
  bool ExitNow() override { return term_.ExitNow; }
  bool AnsiMode() override { return term_.out.AnsiMode; }
  bool RipMode() override { return term_.out.RipMode; }
  LocalTime Now() override { return term_.clock.Now(); }
  AccountRecord& Account() override { return account_; }
  void ShowBalance() override;
  void ShowJackpot() override;
  void ShowTimeOn() override;
  void Settle(const LottoResult& result) override;
  void PayDaily(int32_t prize) override;

 private:
  Terminal& term_;
  AccountRecord& account_;
};

// The Lotto Access menu and the daily lotto on the terminal, with the
// configured prizes and the terminal's generator.
void LottoAccess(Terminal& term, AccountRecord& account);
void PlayDailyLotto(Terminal& term, AccountRecord& account);

}  // namespace kavro
