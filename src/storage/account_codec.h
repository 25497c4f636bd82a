// The 61-byte record of KAVRO.USR: a length-prefixed name of 36 characters
// and the balances, little-endian and packed, byte for byte as every node
// (and every older copy of the file) has it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "storage/account_record.h"

namespace kavro {

constexpr std::size_t kAccountRecordSize = 61;
constexpr std::size_t kAccountNameLength = 36;

void EncodeAccount(const AccountRecord& record, uint8_t* bytes);  // 61 bytes
AccountRecord DecodeAccount(const uint8_t* bytes);
// True when the stored name equals name exactly (letter case included),
// without decoding the rest of the record.
bool AccountNameIs(const uint8_t* bytes, std::string_view name);

}  // namespace kavro
