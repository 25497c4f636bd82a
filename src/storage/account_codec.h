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

void EncodeAccount(const AccountRecord& record, uint8_t* bytes);  // 61 bytes
[[nodiscard]] AccountRecord DecodeAccount(const uint8_t* bytes);
// True when the stored name equals name exactly (letter case included),
// without decoding the rest of the record.
[[nodiscard]] bool AccountNameIs(const uint8_t* bytes, std::string_view name);

}  // namespace kavro
