// The group screens' door on the caller's terminal and account: the output
// and input layers, the bank's shared screens and prompts, the activity
// log, and the account in memory following transfers already written.
#pragma once

#include "bank/group_screens.h"
#include "storage/account_file.h"
#include "storage/password.h"
#include "storage/settings.h"
#include "term/screen/screen_door.h"
#include "term/terminal.h"

namespace kavro {

class TerminalGroupDoor final : public TerminalScreenDoor<GroupDoor> {
 public:
  TerminalGroupDoor(Terminal& term, Account& account) : TerminalScreenDoor(term), account_(account) {}

  int32_t EnterAmount() override;
  uint16_t Today() override;
  void ShowWeeklyRate(std::string_view label, double weekly_rate) override;
  void ShowAccountBalances() override;
  void ShowBankOptions() override;
  int32_t AccountBalance(GroupUnit unit) override;
  // The record in memory and its copy as loaded both become what the file
  // holds, so the save at the end of the visit does not add the transfer a
  // second time and other nodes' changes to the record are not undone.
  void AccountSettled(const AccountRecord& in_file) override;
  void Log(std::string_view line) override;
  void Pause(int64_t ms) override;
  bool RetryThroughDelay(const std::function<int()>& attempt) override;

 private:
  Account& account_;
};

// The digest cost PWOPS and PWMEM ask for, within the password module's
// floor and ceiling.
PasswordCost ConfiguredPasswordCost(const Settings& settings);

// The group menu for the main menu's G: KAVRO.GRP and KAVRO.USR in FPATH,
// BYTES and GRATE as set, the account's record number and name, new
// digests at `cost`, transfers journalled in `journal`.
void GroupAccounts(Terminal& term, Account& account, Journal& journal, PasswordCost cost);

}  // namespace kavro
