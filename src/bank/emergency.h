// The emergency withdrawal offered when the caller's time is about to run
// out, whichever prompt is waiting: installed as the terminal's low-time hook.
#pragma once

#include <cstdint>

#include "storage/account_record.h"
#include "term/terminal.h"

namespace kavro {

// The most minutes one emergency withdrawal moves onto the BBS clock.
constexpr int32_t kEmergencyMinutes = 10;

// Offers up to kEmergencyMinutes from the account when a wait has ended
// with seconds_left at or below a minute and the caller still on the line.
void EmergencyWithdrawal(Terminal& term, AccountRecord& account, int32_t seconds_used,
                         int32_t seconds_left);
// The withdrawal from `account` as a terminal's low-time hook.
LowTimeHook EmergencyWithdrawalHook(AccountRecord& account);

}  // namespace kavro
