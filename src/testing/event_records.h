// SFEVENTS.DAT records built byte by byte, as the BBS writes them, for the
// tests of the events module and of what the door does before an event.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/event_file.h"
#include "util/real6.h"

namespace kavro {

// One 9-byte SFEVENTS.DAT record as the BBS writes it.
inline std::string EventBytes(uint8_t kind, double seconds, uint8_t day) {
  std::string record(kEventRecordSize, '\0');
  record[0] = static_cast<char>(kind);
  record[1] = '\x55';  // the byte the door does not use
  const Real6 time = DoubleToReal6(seconds);
  for (std::size_t i = 0; i < time.size(); ++i) record[2 + i] = static_cast<char>(time[i]);
  record[8] = static_cast<char>(day);
  return record;
}

}  // namespace kavro
