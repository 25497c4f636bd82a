// The record of KAVRO.LTO (storage/record_layout.h): the jackpot, then the
// winner's name as a length byte and 30 characters.
#pragma once

#include <cstdint>

#include "storage/jackpot_record.h"

namespace kavro {

// A name longer than its 30 characters is cut; the bytes past its length
// are written as zeros.
void EncodeJackpot(const JackpotRecord& record, uint8_t* bytes);  // 35 bytes
[[nodiscard]] JackpotRecord DecodeJackpot(const uint8_t* bytes);

}  // namespace kavro
