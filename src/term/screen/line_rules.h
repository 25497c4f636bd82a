// The caller's line under the visit's rules. Output the caller does not
// read waits as every prompt waits: a lost carrier or a stop signal ends it
// at once (the line itself sees those), and so does the caller's time
// running out; a caller who reads nothing for the inactivity limit is a
// caller gone. The line's notes on its telnet and character set, and why,
// go to the activity log.
#pragma once

#include <cstdint>

#include "term/terminal.h"

namespace kavro {

// Puts term.line under the rules (nothing to do without a line).
void ApplyLineRules(Terminal& term);
// Whether output that has found no room for `stalled_ms` may wait on;
// false when the wait must end, with the reason logged.
bool OutputMayWait(Terminal& term, int64_t stalled_ms);

}  // namespace kavro
