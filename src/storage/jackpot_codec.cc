// The jackpot record field by field; a length byte past 30 (a damaged
// record) reads as the whole field.
#include "storage/jackpot_codec.h"

#include <algorithm>

#include "util/little_endian.h"

namespace kavro {
namespace {

using L = JackpotLayout;

}  // namespace

void EncodeJackpot(const JackpotRecord& record, uint8_t* bytes) {
  PutLe32(bytes + L::kJackpot, static_cast<uint32_t>(record.Jackpot));
  const std::size_t length = std::min(record.WinnerName.size(), L::kWinner.length);
  bytes[L::kWinner.at] = static_cast<uint8_t>(length);
  std::fill(bytes + L::kWinner.at + 1, bytes + L::kSize, 0);
  std::copy_n(record.WinnerName.begin(), length, bytes + L::kWinner.at + 1);
}

JackpotRecord DecodeJackpot(const uint8_t* bytes) {
  JackpotRecord record;
  record.Jackpot = static_cast<int32_t>(GetLe32(bytes + L::kJackpot));
  const std::size_t length = std::min<std::size_t>(bytes[L::kWinner.at], L::kWinner.length);
  record.WinnerName.assign(reinterpret_cast<const char*>(bytes + L::kWinner.at + 1), length);
  return record;
}

}  // namespace kavro
