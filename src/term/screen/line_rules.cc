// The caller's line under the visit's rules.
#include "term/screen/line_rules.h"

#include <string>

#include "term/line/caller_line.h"
#include "term/screen/log_event.h"
#include "term/screen/wait.h"
#include "util/stop_signals.h"
#include "util/wait_tick.h"

namespace kavro {

bool OutputMayWait(Terminal& term, int64_t stalled_ms) {
  // What the visit keeps up while it waits (its journal's lease) goes on;
  // a failure it finds ends the visit at its next prompt.
  (void)WhileWaiting();
  if (StopSignalled()) return false;
  if (TimeFiguresNow(term).left <= kLowTimeSeconds) {
    LogEvent(term, false,
             "CL: Taken for gone (the caller's time ran out while the door's output waited for "
             "them to read it).");
    return false;
  }
  if (stalled_ms > int64_t{kInactivitySeconds} * 1000) {
    LogEvent(term, false,
             "CL: Taken for gone (the caller read nothing for " +
                 std::to_string(kInactivitySeconds) + " seconds).");
    return false;
  }
  return true;
}

void ApplyLineRules(Terminal& term) {
  if (!term.line) return;
  term.line->SetOutputWait([&term](int64_t stalled_ms) { return OutputMayWait(term, stalled_ms); });
  if (auto* caller = dynamic_cast<CallerLine*>(term.line.get()))
    caller->SetNotes([&term](const std::string& note) { LogEvent(term, false, note); });
}

}  // namespace kavro
