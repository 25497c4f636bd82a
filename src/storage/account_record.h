// The caller's personal account and money market: one 61-byte record of
// KAVRO.USR in memory, fields in file order and width.
#pragma once

#include <cstdint>
#include <string>

namespace kavro {

constexpr int32_t MaxBalance = 2147483647;

struct AccountRecord {
  std::string Name;  // at most 36 characters
  int16_t LastVisitDay = 0;
  int16_t WithdrawnToday = 0;
  int32_t Minutes = 0;
  int32_t Bytes = 0;
  int32_t MarketMinutes = 0;
  int32_t MarketBytes = 0;
  uint16_t TermStartDay = 0;
  uint16_t MarketInterestDay = 0;
  // A record the sysop removed: its name field holds the free mark
  // (storage/account_codec), which no caller's name matches, and the next
  // new account takes it. Every other field is zero.
  bool Free = false;

  bool operator==(const AccountRecord&) const = default;
};

}  // namespace kavro
