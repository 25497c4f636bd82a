// The time window: set provisionally at start-up, then from the door file
// after every change of the caller's extra seconds.
#include "term/terminal.h"

namespace kavro {

void SetTimeWindow(Terminal& term, int32_t start, int32_t length) {
  term.window.WindowStart = start;
  term.window.WindowLength = length;
}

void ResetTimeWindow(Terminal& term) {
  // The length is worked out in 32-bit unsigned arithmetic, which wraps
  // as the door's figures always have, rather than in a signed int, whose
  // overflow would be undefined.
  uint32_t length =
      60u * term.caller.TimeLimitMinutes + static_cast<uint32_t>(term.caller.ExtraSeconds);
  SetTimeWindow(term, term.caller.LogonSeconds, static_cast<int32_t>(length));
}

}  // namespace kavro
