// The headless console: its lines routed by who owns standard error.
#include "term/console/headless_console.h"

#include <unistd.h>

#include "term/console/caller_reach.h"

namespace kavro {

// Works out whether standard error reaches the caller and tells the router, first from standard
// I/O's caller at construction, then again in KnowCaller.
HeadlessConsole::HeadlessConsole()
    : HeadlessConsole(RealLocalLineOutlets(), CallerOnStandardIo().stderr_relayed ||
                                                  ReachesCaller(STDERR_FILENO, CallerOnStandardIo())) {}

HeadlessConsole::HeadlessConsole(LocalLineOutlets outlets, bool standard_error_is_callers)
    : router_(std::move(outlets), standard_error_is_callers) {}

void HeadlessConsole::KnowCaller(const CallerReach& caller) {
  // A relayed standard error counts as the caller's without asking ReachesCaller about the
  // descriptor.
  router_.SetStandardErrorIsCallers(caller.stderr_relayed || ReachesCaller(STDERR_FILENO, caller));
}

}  // namespace kavro
