// Ending the program from wherever the visit has to stop, as DOS's Halt
// did: the restorers registered along the way (terminal modes, the sysop's
// screen) run in reverse order, then the process exits with the code the
// BBS's batch file sees.
//
// An end through EndProgram is a visit that stops where it is, for a
// failure the door reports itself (exit code 1, 2 or a run-time error).
// Such an end is still orderly: before the restorers, the hooks of the
// visit put its state in order (the node journal resolved, the caller
// told), newest first. A normal return from main runs the restorers only.
#pragma once

#include <functional>

namespace kavro {

// Registers a restorer that must run however the program ends.
void AtProgramEnd(std::function<void()> restorer);
// Runs the restorers once (also from a signal-free normal return of main).
void RunProgramEndRestorers();
// A failure met while the hooks of an earlier EndProgram run ends the
// program with that earlier code, the rest of the hooks skipped.
[[noreturn]] void EndProgram(int exit_code);

// A hook EndProgram runs with its exit code, registered for the guard's
// life (the visit that it puts in order).
class OrderlyEndHook {
 public:
  explicit OrderlyEndHook(std::function<void(int exit_code)> hook);
  ~OrderlyEndHook();
  OrderlyEndHook(const OrderlyEndHook&) = delete;
  OrderlyEndHook& operator=(const OrderlyEndHook&) = delete;

 private:
  unsigned long id_;
};

}  // namespace kavro
