// The personal account record field by field; bytes past the name's
// length carry no meaning and are written as zeros.
#include "storage/account_codec.h"

#include <algorithm>
#include <cstring>

#include "util/little_endian.h"

namespace kavro {
namespace {

using L = AccountLayout;
constexpr std::size_t kLastVisitDay = L::kLastVisitDay;
constexpr std::size_t kWithdrawnToday = L::kWithdrawnToday;
constexpr std::size_t kMinutes = L::kMinutes;
constexpr std::size_t kBytes = L::kBytes;
constexpr std::size_t kMarketMinutes = L::kMarketMinutes;
constexpr std::size_t kMarketBytes = L::kMarketBytes;
constexpr std::size_t kTermStartDay = L::kTermStartDay;
constexpr std::size_t kMarketInterestDay = L::kMarketInterestDay;

void Put16(uint8_t* at, uint16_t value) { PutLe16(at, value); }
// Negative values are stored as their 32-bit two's complement pattern, so -1 becomes four FFh
// bytes and Get32 turns it back into -1.
void Put32(uint8_t* at, int32_t value) { PutLe32(at, static_cast<uint32_t>(value)); }
uint16_t Get16(const uint8_t* at) { return GetLe16(at); }
int32_t Get32(const uint8_t* at) { return static_cast<int32_t>(GetLe32(at)); }

// A length byte above 36 (a damaged record) reads as the whole field.
std::size_t StoredLength(const uint8_t* bytes) {
  // The cap keeps name reads inside the 36-byte field: a length byte of 200 gives 36.
  return std::min<std::size_t>(bytes[0], kAccountNameLength);
}

}  // namespace

// The mark byte alone is not enough: FFh followed by any nonzero name byte is a damaged record
// still in use, with a 36-character name. Bytes after the name are not examined.
bool IsFreeAccount(const uint8_t* bytes) {
  if (bytes[0] != kFreeNameMark) return false;
  for (std::size_t i = 1; i <= kAccountNameLength; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

void EncodeAccount(const AccountRecord& record, uint8_t* bytes) {
  // Clearing first matters because AppendAccount passes an uninitialised buffer; it also supplies
  // the zeros a free record needs after its mark.
  std::memset(bytes, 0, kAccountRecordSize);
  if (record.Free) {
    bytes[0] = kFreeNameMark;
    return;
  }
  // A 40-character name would be cut to 36 and no longer match itself in AccountNameIs, so
  // OpenAccount turns such names away beforehand.
  std::size_t length = std::min(record.Name.size(), kAccountNameLength);
  bytes[0] = static_cast<uint8_t>(length);
  std::memcpy(bytes + 1, record.Name.data(), length);
  Put16(bytes + kLastVisitDay, static_cast<uint16_t>(record.LastVisitDay));
  Put16(bytes + kWithdrawnToday, static_cast<uint16_t>(record.WithdrawnToday));
  Put32(bytes + kMinutes, record.Minutes);
  Put32(bytes + kBytes, record.Bytes);
  Put32(bytes + kMarketMinutes, record.MarketMinutes);
  Put32(bytes + kMarketBytes, record.MarketBytes);
  Put16(bytes + kTermStartDay, record.TermStartDay);
  Put16(bytes + kMarketInterestDay, record.MarketInterestDay);
}

AccountRecord DecodeAccount(const uint8_t* bytes) {
  AccountRecord record;
  // Tested before the name is read, since StoredLength would turn the mark's FFh into 36 and yield
  // a name of 36 zero bytes.
  if (IsFreeAccount(bytes)) {
    record.Free = true;
    return record;
  }
  record.Name.assign(reinterpret_cast<const char*>(bytes + 1), StoredLength(bytes));
  // The cast restores the sign: FFFFh reads as -1, while the unsigned days below keep 65535.
  record.LastVisitDay = static_cast<int16_t>(Get16(bytes + kLastVisitDay));
  record.WithdrawnToday = static_cast<int16_t>(Get16(bytes + kWithdrawnToday));
  record.Minutes = Get32(bytes + kMinutes);
  record.Bytes = Get32(bytes + kBytes);
  record.MarketMinutes = Get32(bytes + kMarketMinutes);
  record.MarketBytes = Get32(bytes + kMarketBytes);
  record.TermStartDay = Get16(bytes + kTermStartDay);
  record.MarketInterestDay = Get16(bytes + kMarketInterestDay);
  return record;
}

bool AccountNameIs(const uint8_t* bytes, std::string_view name) {
  if (IsFreeAccount(bytes)) return false;
  std::size_t length = StoredLength(bytes);
  // Lengths are compared first, so memcmp never reads beyond the end of name.
  return length == name.size() && std::memcmp(bytes + 1, name.data(), length) == 0;
}

}  // namespace kavro
