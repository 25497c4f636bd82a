// The host BBS's scheduled events (SFEVENTS.DAT) and the emergency
// withdrawal offered when the caller's time is about to run out.
#pragma once

#include <cstdint>
#include <string>

#include "core/visit.h"

namespace kavro {

constexpr uint16_t kNoEvent = 65535;

// Minutes until the soonest event in directory + "SFEVENTS.DAT", or kNoEvent.
uint16_t MinutesToNextEvent(Visit& visit, const std::string& directory);
// Called by WaitForInput whenever a wait ends with ExitNow set.
void EmergencyWithdrawal(Visit& visit, int32_t seconds_used, int32_t seconds_left);

}  // namespace kavro
