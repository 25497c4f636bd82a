// KAVRO.USR records as the end-to-end tests build and read them: bytes laid
// out by hand from the documented 61-byte layout, never through the door's
// own codec, so that a fault in the codec cannot hide itself.
#pragma once

#include <cstdint>
#include <string>

namespace kavro_e2e {

constexpr std::size_t kUsrRecordSize = 61;

// A record for `name` holding the given day, daily count and balances; the
// money market and the rest are zero.
std::string Record(const std::string& name, int16_t last_day, int16_t withdrawn, int32_t minutes,
                   int32_t bytes);
// A record holding only the name and the minutes.
inline std::string Record(const std::string& name, int32_t minutes) {
  return Record(name, 0, 0, minutes, 0);
}
// Today's day number as the door counts days (the day of a 365-day year,
// by the local calendar), for a record whose caller has already been in
// today.
int16_t TodaysDayNumber();
// The Minutes field of the record starting the given bytes.
int32_t MinutesOf(const std::string& record);

}  // namespace kavro_e2e
