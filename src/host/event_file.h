// The host BBS's SFEVENTS.DAT: 9-byte records, of which the door reads only
// the timed events (kind 2) with their time of day and day of the week.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "util/real6.h"

namespace kavro {

constexpr std::size_t kEventRecordSize = 9;
constexpr uint8_t kTimedEvent = 2;
// The door's event table holds this many timed events; any further ones in
// the file are not looked at.
constexpr std::size_t kEventTableSize = 13;
// A day byte of this or more: the event happens every day.
constexpr uint8_t kEveryDay = 7;

struct EventRecord {
  uint8_t Kind = 0;  // offset 0
  Real6 Time{};      // offset 2: seconds after midnight
  uint8_t Day = 0;   // offset 8: 0 = Sunday .. 6 = Saturday, 7+ every day
};

[[nodiscard]] EventRecord DecodeEvent(const uint8_t* bytes);

// The first timed events of the file, in file order, at most a table's
// worth. Empty when the file is missing, cannot be opened or read, or holds
// none.
[[nodiscard]] std::vector<EventRecord> ReadEventTable(const std::string& path);

}  // namespace kavro
