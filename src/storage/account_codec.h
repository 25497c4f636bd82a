// The 61-byte record of KAVRO.USR (storage/record_layout.h): a
// length-prefixed name of 36 characters and the balances.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "storage/account_record.h"
#include "storage/record_layout.h"

namespace kavro {

constexpr std::size_t kAccountRecordSize = AccountLayout::kSize;
constexpr std::size_t kAccountNameLength = AccountLayout::kName.length;

// The free mark: a name length byte of FFh with the name's 36 bytes zero.
// A caller's name is at most 36 characters, so no length byte a caller's
// record carries is FFh, and no name ever matches a free record.
constexpr uint8_t kFreeNameMark = 0xFF;
[[nodiscard]] bool IsFreeAccount(const uint8_t* bytes);

void EncodeAccount(const AccountRecord& record, uint8_t* bytes);  // 61 bytes
[[nodiscard]] AccountRecord DecodeAccount(const uint8_t* bytes);
// True when the stored name equals name exactly (letter case included),
// without decoding the rest of the record; never for a free record.
[[nodiscard]] bool AccountNameIs(const uint8_t* bytes, std::string_view name);

}  // namespace kavro
