// Reads SFEVENTS.DAT the way the BBS leaves it open for others: deny-none,
// no locks (the file is the BBS's, and the door never writes it), whole
// blocks of records at a time.
#include "host/event_file.h"

#include <algorithm>
#include <array>

#include "storage/record_file.h"
#include "storage/shared_file.h"
#include "util/safe_open.h"

namespace kavro {
namespace {

// Whole records per read: an event file is a few hundred bytes, so one
// read takes all of it.
constexpr std::size_t kBlockRecords = 455;

}  // namespace

EventRecord DecodeEvent(const uint8_t* bytes) {
  EventRecord event;
  event.Kind = bytes[0];
  std::copy(bytes + 2, bytes + 8, event.Time.begin());
  event.Day = bytes[8];
  return event;
}

std::vector<EventRecord> ReadEventTable(const std::string& path) {
  std::vector<EventRecord> table;
  SetShareMode(ReadDenyNone);
  // The BBS's file, only read: it may be linked to where the BBS keeps it.
  const int fd = DosOpen(path, CurrentOpenMode(), FinalLink::kFollowed);
  SetShareMode(ReadWriteCompat);
  if (fd < 0) return table;

  std::array<uint8_t, kBlockRecords * kEventRecordSize> block;
  int64_t offset = 0;
  for (;;) {
    std::size_t got = 0;
    if (ReadAt(fd, block.data(), block.size(), offset, &got) != 0) {
      table.clear();  // an unreadable file counts as no events at all
      break;
    }
    // A partial record at the end is not a record.
    const std::size_t whole = got / kEventRecordSize;
    for (std::size_t i = 0; i < whole && table.size() < kEventTableSize; ++i) {
      const uint8_t* bytes = block.data() + i * kEventRecordSize;
      if (bytes[0] == kTimedEvent) table.push_back(DecodeEvent(bytes));
    }
    if (got < block.size() || table.size() == kEventTableSize) break;
    offset += static_cast<int64_t>(got);
    // No event file is that long: one that is counts as unreadable.
    if (offset > static_cast<int64_t>(kOutsideFileCap)) {
      table.clear();
      break;
    }
  }
  DosClose(fd);
  return table;
}

}  // namespace kavro
