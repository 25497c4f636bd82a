// The time window: set provisionally at start-up, then from the door file
// after every change of the caller's extra seconds.
#include "core/visit.h"

namespace kavro {

void SetTimeWindow(Visit& visit, int32_t start, int32_t length) {
  visit.window.WindowStart = start;
  visit.window.WindowLength = length;
}

void ResetTimeWindow(Visit& visit) {
  // The design computes the length in 32-bit arithmetic; wrap as it would
  // instead of overflowing a signed int.
  uint32_t length = 60u * visit.caller.TimeLimitMinutes +
                    static_cast<uint32_t>(visit.caller.ExtraSeconds);
  SetTimeWindow(visit, visit.caller.LogonSeconds, static_cast<int32_t>(length));
}

}  // namespace kavro
