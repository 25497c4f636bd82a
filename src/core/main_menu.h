// The main menu and the account screens drawn around it.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/visit.h"

namespace kavro {

// True when the visit is to end.
bool MainMenu(Visit& visit);
void ShowBalance(Visit& visit);
void ShowMenuLines(Visit& visit);
void ShowDailyLimit(Visit& visit);
void ShowTimeOn(Visit& visit);
void ShowMenuHelp(Visit& visit);
// A balance block: the title and name, then minutes and bytes (N/A with
// BYTES off) under labels indented by `indent`.
void ShowLedger(Visit& visit, std::string_view title, std::string_view name,
                std::string_view indent, int32_t minutes, int32_t bytes);

}  // namespace kavro
