// The visit from start-up to exit: command line, door file, configuration,
// line, greeting, main loop and the endings.
#pragma once

#include "core/visit.h"

namespace kavro {

// Runs one visit and gives the exit code for the BBS's batch file.
int RunVisit(Visit& visit, int argc, const char* const* argv);

}  // namespace kavro
