// Each call goes to the layer that owns it, unchanged.
#include "bank/group_door.h"

#include <algorithm>
#include <cstdint>

#include "bank/group_texts.h"
#include "bank/investment.h"
#include "bank/transactions.h"
#include "storage/account_limits.h"
#include "storage/password_failures.h"
#include "term/account_dialogue.h"
#include "term/info_screens.h"
#include "term/input.h"
#include "term/balance_block.h"
#include "term/log_event.h"
#include "term/output.h"

namespace kavro {

// Adapts one caller's terminal and account to the interface the group menu talks to, and starts
// that menu. GroupAccounts builds the door on its own stack, gathers file paths, account identity
// and settings into a GroupSetup, and passes both on. The door refers to the account instead of
// copying it, so a settled transfer shows at once in the caller's Account.
int32_t TerminalGroupDoor::EnterAmount() { return kavro::EnterAmount(term_); }
uint16_t TerminalGroupDoor::Today() { return static_cast<uint16_t>(DayNumber(term_.clock)); }
void TerminalGroupDoor::ShowWeeklyRate(std::string_view label, double weekly_rate) {
  // The kavro:: prefix is needed because the member of the same name hides the free function here.
  kavro::ShowWeeklyRate(term_, label, weekly_rate);
}
void TerminalGroupDoor::ShowAccountBalances() { ShowBalance(term_, account_.record); }
void TerminalGroupDoor::ShowBankOptions() { kavro::ShowBankOptions(term_, true); }

int32_t TerminalGroupDoor::AccountBalance(GroupUnit unit) {
  return unit == GroupUnit::kMinutes ? account_.record.Minutes : account_.record.Bytes;
}

void TerminalGroupDoor::AccountSettled(const AccountRecord& in_file) {
  account_.record = in_file;
  account_.at_load = in_file;
}

void TerminalGroupDoor::Log(std::string_view line) { LogEvent(term_, false, line); }
void TerminalGroupDoor::Pause(int64_t ms) {
  // Clamped before the narrowing cast, so a longer wait becomes INT32_MAX and cannot turn
  // negative.
  PauseUnlessEnding(term_, static_cast<int>(std::min<int64_t>(ms, INT32_MAX)));
}
bool TerminalGroupDoor::RetryThroughDelay(const std::function<int()>& attempt) {
  return RetryThroughNetworkDelay(term_, attempt, group_text::kLogNetworkDelay);
}

PasswordCost ConfiguredPasswordCost(const Settings& settings) {
  const uint64_t kib = uint64_t{settings.PWMEM} * 1024;
  // PWMEM is in MiB and the product is 64-bit: 4194304 MiB is 2^32 KiB, which a bare cast would
  // turn into 0, so it is capped at UINT32_MAX before the bounds apply.
  return BoundedCost({.passes = settings.PWOPS,
                      .memory_kib = static_cast<uint32_t>(std::min<uint64_t>(kib, UINT32_MAX))});
}

void GroupAccounts(Terminal& term, Account& account, Journal& journal, PasswordCost cost) {
  TerminalGroupDoor door(term, account);
  // FPATH is joined without a separator, so it must end in its own.
  GroupSetup setup{.group_path = term.settings.FPATH + "KAVRO.GRP",
                   .account_path = AccountPath(term.settings.FPATH),
                   .failures_path = PasswordFailuresPath(term.settings.FPATH),
                   .account_index = account.index,
                   .account_name = account.record.Name,
                   .bytes_on = term.settings.BYTES,
                   .weekly_rate = term.settings.GRATE,
                   .cost = cost};
  GroupAccounts(door, setup, journal, term.clock);
}

}  // namespace kavro
