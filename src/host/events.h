// The host BBS's scheduled events (SFEVENTS.DAT): how many minutes are left
// until the next one.
#pragma once

#include <cstdint>
#include <string>

#include "host/event_file.h"
#include "util/clock.h"

namespace kavro {

constexpr uint16_t kNoEvent = 65535;

// Minutes until the soonest event in directory + "SFEVENTS.DAT", or kNoEvent.
[[nodiscard]] uint16_t MinutesToNextEvent(const Clock& clock, const std::string& directory);
// Minutes from `now` (seconds after midnight) on weekday `today` until the
// event's next occurrence.
[[nodiscard]] uint16_t MinutesUntilEvent(int32_t now, int today, const EventRecord& event);

}  // namespace kavro
