// The balance blocks every banking screen draws: the personal account, the
// money market and the group accounts share one layout.
#pragma once

#include <cstdint>
#include <string_view>

#include "storage/account_record.h"
#include "term/terminal.h"

namespace kavro {

// A balance block: the title and name, then minutes and bytes (N/A with
// BYTES off) under labels indented by `indent`.
void ShowBalanceBlock(Terminal& term, std::string_view title, std::string_view name,
                std::string_view indent, int32_t minutes, int32_t bytes);
// The personal account's block; nothing once the visit is ending.
void ShowBalance(Terminal& term, const AccountRecord& account);

}  // namespace kavro
