// Scheduled events and the emergency withdrawal are not read or offered
// yet: with no event file every figure is "no event", and a wait that ends
// the visit is left to end it.
#include "host/events.h"

namespace kavro {

uint16_t MinutesToNextEvent(Visit&, const std::string&) { return kNoEvent; }

void EmergencyWithdrawal(Visit&, int32_t, int32_t) {}

}  // namespace kavro
