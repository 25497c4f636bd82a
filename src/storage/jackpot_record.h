// The jackpot: the one 35-byte record of KAVRO.LTO in memory, the pool of
// minutes every game of every node pays from and into, and the name of its
// last winner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "storage/record_layout.h"

namespace kavro {

constexpr std::size_t kJackpotRecordSize = JackpotLayout::kSize;
constexpr std::size_t kJackpotNameLength = JackpotLayout::kWinner.length;

struct JackpotRecord {
  int32_t Jackpot = 0;
  std::string WinnerName;  // at most 30 characters

  bool operator==(const JackpotRecord&) const = default;
};

}  // namespace kavro
