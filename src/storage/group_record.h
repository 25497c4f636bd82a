// A group account: one 128-byte record of KAVRO.GRP in memory, fields in
// file order and width. The password field and the reserved bytes are kept
// as the raw bytes of the record, since together they hold the password's
// digest (storage/password reads and writes them).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "storage/record_layout.h"

namespace kavro {

constexpr std::size_t kGroupRecordSize = GroupLayout::kSize;
constexpr std::size_t kGroupNameLength = GroupLayout::kName.length;
constexpr std::size_t kGroupPasswordLength = GroupLayout::kPassword.length;
constexpr std::size_t kGroupUserLength = GroupLayout::kLastAccessedBy.length;
// The password field: a length byte and 10 characters.
constexpr std::size_t kGroupPasswordFieldSize = 1 + kGroupPasswordLength;
constexpr std::size_t kGroupReservedSize = GroupLayout::kSize - GroupLayout::kReserved;

struct GroupRecord {
  std::string Name;  // at most 14 characters, upper case
  std::array<uint8_t, kGroupPasswordFieldSize> Password{};
  int32_t Minutes = 0;
  int32_t Bytes = 0;
  uint16_t LastAccessDay = 0;
  std::string LastAccessedBy;  // at most 30 characters
  std::array<uint8_t, kGroupReservedSize> Reserved{};
  // A group the sysop removed: its name field holds the free mark
  // (storage/group_codec), which no typed name matches, and the next new
  // group takes it. Every other field is zero.
  bool Free = false;

  bool operator==(const GroupRecord&) const = default;
};

}  // namespace kavro
