// KAVRO.USR records laid out byte by byte for the end-to-end tests.
#include "records.h"

#include <ctime>

namespace kavro_e2e {
namespace {

// Writes the low byte first and overwrites in place, so r must already reach at + size.
void Put(std::string& r, int at, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) r[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string Record(const std::string& name, int16_t last_day, int16_t withdrawn, int32_t minutes,
                   int32_t bytes) {
  // The zero fill covers the fields not set below. A length byte precedes the name, which must fit
  // in 36 bytes because the day starts at offset 37.
  std::string r(kUsrRecordSize, '\0');
  r[0] = static_cast<char>(name.size());
  r.replace(1, name.size(), name);
  Put(r, 37, static_cast<uint16_t>(last_day), 2);
  Put(r, 39, static_cast<uint16_t>(withdrawn), 2);
  Put(r, 41, static_cast<uint32_t>(minutes), 4);
  Put(r, 45, static_cast<uint32_t>(bytes), 4);
  return r;
}

int16_t TodaysDayNumber() {
  // Days before each month, without a leap day: 29 February gives 31 + 29 = 60, the same as 1
  // March, and 31 December is 365 every year.
  static constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return static_cast<int16_t>(kDaysBefore[local.tm_mon] + local.tm_mday);
}

int32_t MinutesOf(const std::string& record) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= static_cast<uint32_t>(static_cast<uint8_t>(record[41 + i])) << (8 * i);
  return static_cast<int32_t>(v);
}

}  // namespace kavro_e2e
