// Ending the program from wherever the visit has to stop, as DOS's Halt
// did: the restorers registered along the way (terminal modes, the sysop's
// screen) run in reverse order, then the process exits with the code the
// BBS's batch file sees.
#pragma once

#include <functional>

namespace kavro {

// Registers a restorer that must run however the program ends.
void AtProgramEnd(std::function<void()> restorer);
// Runs the restorers once (also from a signal-free normal return of main).
void RunProgramEndRestorers();
[[noreturn]] void EndProgram(int exit_code);

}  // namespace kavro
