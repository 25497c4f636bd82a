// The sysop's shell on the sysop's terminal (Alt-J).
#pragma once

#include "term/terminal.h"

namespace kavro {

// Runs the sysop's shell on the sysop's terminal and waits for it: the
// program KAVRO.CFG names (SHELL), never one from the environment, started
// directly, never through another shell, with no arguments. Without a
// terminal of the sysop's, or when it cannot start, nothing happens. A stop
// signal hangs the shell up (and kills it if it will not go).
void RunSysopShell(Terminal& term);

}  // namespace kavro
