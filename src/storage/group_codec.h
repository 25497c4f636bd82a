// The 128-byte record of KAVRO.GRP (storage/record_layout.h): Name,
// Password, Minutes, Bytes, LastAccessDay, LastAccessedBy and the reserved
// bytes.
#pragma once

#include <cstdint>
#include <string_view>

#include "storage/group_record.h"

namespace kavro {

constexpr std::size_t kGroupPasswordOffset = GroupLayout::kPassword.at;
constexpr std::size_t kGroupReservedOffset = GroupLayout::kReserved;

// Texts longer than their fields are cut; bytes past a text's length are
// written as zeros.
// The free mark: a name length byte of FFh with the name's 14 bytes zero;
// no group's name is longer than 14 characters, so no typed name matches.
constexpr uint8_t kFreeGroupMark = 0xFF;
[[nodiscard]] bool IsFreeGroup(const uint8_t* bytes);

void EncodeGroup(const GroupRecord& record, uint8_t* bytes);  // 128 bytes
[[nodiscard]] GroupRecord DecodeGroup(const uint8_t* bytes);
// True when the stored name equals name exactly, without decoding the rest;
// never for a free record.
[[nodiscard]] bool GroupNameIs(const uint8_t* bytes, std::string_view name);

}  // namespace kavro
