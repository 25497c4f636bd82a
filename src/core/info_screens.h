// The screens at the door's edges: the usage screen, the sponsor list and
// the sysop's system-information screen.
#pragma once

#include <string>

#include "core/visit.h"

namespace kavro {

// Local screen only; ends the program with exit code 0.
[[noreturn]] void ShowUsage(Visit& visit);
// True when the file was opened and shown.
bool ShowSponsors(Visit& visit, const std::string& path, int header_colour, int list_colour);
void ShowSystemInfo(Visit& visit);

}  // namespace kavro
