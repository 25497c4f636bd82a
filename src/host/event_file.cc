// Reads SFEVENTS.DAT the way the BBS leaves it open for others: deny-none,
// no locks (the file is the BBS's, and the door never writes it), the
// whole file at once.
#include "host/event_file.h"

#include <algorithm>
#include <array>

#include "util/dos_path.h"
#include "util/safe_open.h"

namespace kavro {

EventRecord DecodeEvent(const uint8_t* bytes) {
  EventRecord event;
  event.Kind = bytes[0];
  std::copy(bytes + 2, bytes + 8, event.Time.begin());
  event.Day = bytes[8];
  return event;
}

std::vector<EventRecord> ReadEventTable(const std::string& path) {
  std::vector<EventRecord> table;
  // The BBS's file, only read: it may be linked to where the BBS keeps it.
  // No event file is anywhere near the cap: one that is counts as
  // unreadable, as does one whose read fails.
  std::string data;
  bool too_big = false;
  if (ReadRegularFile(ResolveDosPath(path), kOutsideFileCap, &data, &too_big,
                      FinalLink::kFollowed) != 0 ||
      too_big)
    return table;
  // A partial record at the end is not a record.
  const std::size_t whole = data.size() / kEventRecordSize;
  for (std::size_t i = 0; i < whole && table.size() < kEventTableSize; ++i) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data()) + i * kEventRecordSize;
    if (bytes[0] == kTimedEvent) table.push_back(DecodeEvent(bytes));
  }
  return table;
}

}  // namespace kavro
