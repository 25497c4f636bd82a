// Reading a number of any length in one pass: the value saturates, the low
// 16 bits are kept exactly by counting modulo 2^16.
#include "host/drop_number.h"

#include <algorithm>
#include <limits>

namespace kavro {
namespace {

constexpr int64_t kHeld = int64_t{1} << 62;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Digits from text[i]; end is where they stop.
WholeNumber Digits(std::string_view text, std::size_t& i, bool negative) {
  int64_t value = 0;
  uint32_t low = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    const int digit = text[i] - '0';
    value = value > (kHeld - digit) / 10 ? kHeld : value * 10 + digit;
    low = (low * 10 + static_cast<uint32_t>(digit)) & 0xFFFFu;
  }
  WholeNumber n;
  n.value = negative ? -value : value;
  n.low16 = static_cast<uint16_t>(negative ? (0x10000u - low) & 0xFFFFu : low);
  return n;
}

std::optional<WholeNumber> NumberAt(std::string_view text, std::size_t& i) {
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  const std::size_t first = i;
  WholeNumber n = Digits(text, i, negative);
  if (i == first) return std::nullopt;
  return n;
}

}  // namespace

std::optional<WholeNumber> ParseWholeNumber(std::string_view token) {
  std::size_t i = 0;
  std::optional<WholeNumber> n = NumberAt(token, i);
  if (!n || i != token.size()) return std::nullopt;
  return n;
}

std::optional<WholeNumber> LeadingWholeNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return NumberAt(text, i);
}

int32_t Clamped32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

int32_t Clamped32Times(int64_t value, int64_t factor) {
  // Past 2^31 either one alone takes the product past 32 bits: held there,
  // the product stays within 2^62.
  const int64_t limit = int64_t{1} << 31;
  return Clamped32(std::clamp<int64_t>(value, -limit, limit) * std::clamp<int64_t>(factor, -limit, limit));
}

bool FitsWord(const WholeNumber& number) { return number.value >= 0 && number.value <= 65535; }

bool FitsLong(const WholeNumber& number) { return number.value == Clamped32(number.value); }

}  // namespace kavro
