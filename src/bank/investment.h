// Investment banking: the money market, where minutes and bytes from the
// personal account earn interest over a fixed term, with a penalty of half
// the balance for taking anything out before the term is over.
#pragma once

#include <string_view>

#include "storage/account_record.h"
#include "term/terminal.h"

namespace kavro {

// The investment menu, until the caller quits it or the term ends.
void InvestmentBanking(Terminal& term, AccountRecord& account);
// The option list under the balances of the investment menu (false) and of
// the group menu (true, with the password change).
void ShowBankOptions(Terminal& term, bool with_change_password);
// label + " weekly interest rate is 15.0%." in colour 10.
void ShowWeeklyRate(Terminal& term, std::string_view label, double weekly_rate);

}  // namespace kavro
