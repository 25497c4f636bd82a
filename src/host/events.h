// The host BBS's scheduled events (SFEVENTS.DAT) and the emergency
// withdrawal offered when the caller's time is about to run out.
#pragma once

#include <cstdint>
#include <string>

#include "core/visit.h"
#include "host/event_file.h"

namespace kavro {

constexpr uint16_t kNoEvent = 65535;
// The most minutes one emergency withdrawal moves onto the BBS clock.
constexpr int32_t kEmergencyMinutes = 10;

// Minutes until the soonest event in directory + "SFEVENTS.DAT", or kNoEvent.
uint16_t MinutesToNextEvent(Visit& visit, const std::string& directory);
// Minutes from `now` (seconds after midnight) on weekday `today` until the
// event's next occurrence.
uint16_t MinutesUntilEvent(int32_t now, int today, const EventRecord& event);
// Called by WaitForInput whenever a wait ends with ExitNow set.
void EmergencyWithdrawal(Visit& visit, int32_t seconds_used, int32_t seconds_left);

}  // namespace kavro
