// Investment banking: the money market, where minutes and bytes from the
// personal account earn interest over a fixed term, with a penalty of half
// the balance for taking anything out before the term is over.
#pragma once

#include "core/visit.h"

namespace kavro {

// The investment menu, until the caller quits it or the visit ends.
void InvestmentBanking(Visit& visit);
// The option list under the balances of the investment menu (false) and of
// the group menu (true, with the password change).
void ShowBankOptions(Visit& visit, bool with_change_password);

}  // namespace kavro
