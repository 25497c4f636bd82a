// The 128-byte record of KAVRO.GRP, byte for byte: Name at 0 (length byte
// and 14 characters), Password at 15 (length byte and 10), Minutes at 26,
// Bytes at 30 (signed 32-bit), LastAccessDay at 34 (unsigned 16-bit),
// LastAccessedBy at 36 (length byte and 30), 61 reserved bytes at 67.
// Integers are little-endian.
#pragma once

#include <cstdint>
#include <string_view>

#include "storage/group_record.h"

namespace kavro {

constexpr std::size_t kGroupPasswordOffset = 15;
constexpr std::size_t kGroupReservedOffset = 67;

// Texts longer than their fields are cut; bytes past a text's length are
// written as zeros.
void EncodeGroup(const GroupRecord& record, uint8_t* bytes);  // 128 bytes
GroupRecord DecodeGroup(const uint8_t* bytes);
// True when the stored name equals name exactly, without decoding the rest.
bool GroupNameIs(const uint8_t* bytes, std::string_view name);

}  // namespace kavro
