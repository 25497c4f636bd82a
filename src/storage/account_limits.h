// The bounds every change of a stored account keeps: balances stay within
// 0..MaxBalance, and the day's withdrawal count saturates at its 16 bits
// instead of wrapping into a large credit or debt.
#pragma once

#include <algorithm>
#include <cstdint>

#include "storage/account_record.h"

namespace kavro {

[[nodiscard]] inline int32_t ClampBalance(int64_t balance) {
  return static_cast<int32_t>(std::clamp<int64_t>(balance, 0, MaxBalance));
}

// WithdrawnToday after moving minutes to the BBS (positive) or into the
// account (negative).
[[nodiscard]] inline int16_t AddWithdrawn(int16_t withdrawn, int32_t minutes) {
  return static_cast<int16_t>(
      std::clamp<int64_t>(int64_t{withdrawn} + minutes, INT16_MIN, INT16_MAX));
}

}  // namespace kavro
