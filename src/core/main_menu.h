// The main menu and the account screens drawn around it.
#pragma once

#include "core/visit.h"

namespace kavro {

// True when the visit is to end.
bool MainMenu(Visit& visit);
void ShowMenuLines(Visit& visit);
void ShowDailyLimit(Visit& visit);
void ShowMenuHelp(Visit& visit);
}  // namespace kavro
