// The group account record field by field. A length byte larger than its
// field (a damaged record) reads as the whole field.
#include "storage/group_codec.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "util/little_endian.h"

namespace kavro {
namespace {

// Translates between a GroupRecord and its fixed 128 bytes, at the offsets GroupLayout gives.
// Texts are a length byte followed by their characters, and numbers are little-endian. IsFreeGroup
// is asked before a name is read, both in decoding and in matching, so a removed group's record
// yields no name.
constexpr std::size_t kName = GroupLayout::kName.at;
constexpr std::size_t kMinutes = GroupLayout::kMinutes;
constexpr std::size_t kBytes = GroupLayout::kBytes;
constexpr std::size_t kLastAccessDay = GroupLayout::kLastAccessDay;
constexpr std::size_t kLastAccessedBy = GroupLayout::kLastAccessedBy.at;

void Put16(uint8_t* at, uint16_t value) { PutLe16(at, value); }
void Put32(uint8_t* at, int32_t value) { PutLe32(at, static_cast<uint32_t>(value)); }
uint16_t Get16(const uint8_t* at) { return GetLe16(at); }
int32_t Get32(const uint8_t* at) { return static_cast<int32_t>(GetLe32(at)); }

// Leaves the bytes after the text alone; EncodeGroup has zeroed them beforehand.
void PutText(uint8_t* at, const std::string& text, std::size_t width) {
  std::size_t length = std::min(text.size(), width);
  at[0] = static_cast<uint8_t>(length);
  std::memcpy(at + 1, text.data(), length);
}
// The limit keeps a length byte of 200 in a 14-character field from reading into the next field.
std::string GetText(const uint8_t* at, std::size_t width) {
  return std::string(reinterpret_cast<const char*>(at + 1), std::min<std::size_t>(at[0], width));
}

}  // namespace

// The mark alone is not enough: FFh followed by any nonzero name byte is a damaged name, not a
// free record.
bool IsFreeGroup(const uint8_t* bytes) {
  if (bytes[kName] != kFreeGroupMark) return false;
  for (std::size_t i = 1; i <= kGroupNameLength; ++i) {
    if (bytes[kName + i] != 0) return false;
  }
  return true;
}

void EncodeGroup(const GroupRecord& record, uint8_t* bytes) {
  // Must come first: CreateGroup passes an uninitialized buffer, and a free record gets nothing
  // but its mark after this.
  std::memset(bytes, 0, kGroupRecordSize);
  if (record.Free) {
    bytes[kName] = kFreeGroupMark;
    return;
  }
  PutText(bytes + kName, record.Name, kGroupNameLength);
  std::memcpy(bytes + kGroupPasswordOffset, record.Password.data(), record.Password.size());
  Put32(bytes + kMinutes, record.Minutes);
  Put32(bytes + kBytes, record.Bytes);
  Put16(bytes + kLastAccessDay, record.LastAccessDay);
  PutText(bytes + kLastAccessedBy, record.LastAccessedBy, kGroupUserLength);
  std::memcpy(bytes + kGroupReservedOffset, record.Reserved.data(), record.Reserved.size());
}

GroupRecord DecodeGroup(const uint8_t* bytes) {
  GroupRecord record;
  if (IsFreeGroup(bytes)) {
    record.Free = true;
    return record;
  }
  record.Name = GetText(bytes + kName, kGroupNameLength);
  std::memcpy(record.Password.data(), bytes + kGroupPasswordOffset, record.Password.size());
  record.Minutes = Get32(bytes + kMinutes);
  record.Bytes = Get32(bytes + kBytes);
  record.LastAccessDay = Get16(bytes + kLastAccessDay);
  record.LastAccessedBy = GetText(bytes + kLastAccessedBy, kGroupUserLength);
  // Carried through unchanged so that rewriting a record for another field keeps these bytes.
  std::memcpy(record.Reserved.data(), bytes + kGroupReservedOffset, record.Reserved.size());
  return record;
}

// Limits the length as GetText does, so it agrees with the decoded name. ALPH does not match
// ALPHA, because the lengths 4 and 5 differ.
bool GroupNameIs(const uint8_t* bytes, std::string_view name) {
  if (IsFreeGroup(bytes)) return false;
  std::size_t length = std::min<std::size_t>(bytes[kName], kGroupNameLength);
  return length == name.size() && std::memcmp(bytes + kName + 1, name.data(), length) == 0;
}

}  // namespace kavro
