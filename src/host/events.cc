// How far the BBS's next scheduled event is, from SFEVENTS.DAT.
#include "host/events.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "util/clock.h"

namespace kavro {
namespace {

constexpr int32_t kSecondsPerDay = 86400;
constexpr int64_t kMinutesPerDay = 1440;

// The event's time of day without its fraction. A stored time outside any
// 32-bit figure is held at the nearest bound rather than converted wildly.
int64_t WholeSeconds(const Real6& time) {
  double seconds = std::trunc(Real6ToDouble(time));
  return static_cast<int64_t>(std::clamp<double>(seconds, std::numeric_limits<int32_t>::min(),
                                                 std::numeric_limits<int32_t>::max()));
}

}  // namespace

uint16_t MinutesUntilEvent(int32_t now, int today, const EventRecord& event) {
  const int64_t t = WholeSeconds(event.Time);
  const bool due_today = now <= t;
  const int64_t diff = due_today ? t - now : t + kSecondsPerDay - now;
  int64_t minutes = diff / 60;
  if (event.Day < kEveryDay) {
    const int ref = due_today ? today : (today + 1) % 7;
    if (event.Day > ref) {
      minutes += (event.Day - ref) * kMinutesPerDay;
    } else if (event.Day < ref) {
      minutes += (event.Day + 7 - ref) * kMinutesPerDay;
    }
  }
  // Only a stored time outside the day can leave the 16-bit range.
  return static_cast<uint16_t>(std::clamp<int64_t>(minutes, 0, kNoEvent));
}

uint16_t MinutesToNextEvent(const Clock& clock, const std::string& directory) {
  const std::vector<EventRecord> table = ReadEventTable(directory + "SFEVENTS.DAT");
  if (table.empty()) return kNoEvent;
  const int32_t now = SecondsOfDay(clock);
  const int today = clock.Now().weekday;
  uint16_t soonest = kNoEvent;
  for (const EventRecord& event : table)
    soonest = std::min(soonest, MinutesUntilEvent(now, today, event));
  return soonest;
}

}  // namespace kavro
