// Whole numbers as drop files hold them: a line may hold any number of
// digits (Synchronet writes 4294967295 for "no limit" and 64-bit byte
// counts), and each field takes from it what fits: a 16-bit field its low
// 16 bits, a 32-bit field the number clamped to the end of its range, which
// can only understate what the caller has.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kavro {

struct WholeNumber {
  // The number, held at +-2^62 when it is larger: far beyond every field.
  int64_t value = 0;
  // Its low 16 bits as a two's-complement 16-bit word would hold them.
  uint16_t low16 = 0;
};

// Decimal digits with an optional sign and nothing else; nothing otherwise.
[[nodiscard]] std::optional<WholeNumber> ParseWholeNumber(std::string_view token);
// The number at the start of a text after blanks and tabs, what follows
// ignored ("38400 BAUD,N,8,1", "2225.00"); nothing where there is none.
[[nodiscard]] std::optional<WholeNumber> LeadingWholeNumber(std::string_view text);

[[nodiscard]] int32_t Clamped32(int64_t value);
// value x factor for a 32-bit field, clamped without ever overflowing.
[[nodiscard]] int32_t Clamped32Times(int64_t value, int64_t factor);

// Whether the field holds the number as it stands.
[[nodiscard]] bool FitsWord(const WholeNumber& number);  // 0 to 65535
[[nodiscard]] bool FitsLong(const WholeNumber& number);  // signed 32 bits

}  // namespace kavro
