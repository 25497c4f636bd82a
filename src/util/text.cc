// Text and number formatting shared by every screen and file of the door.
// Numbers are formatted without the C locale's help (to_chars), so a sysop's
// LANG never turns "0.15" into "0,15" on the caller's screen or in a file.
#include "util/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kavro {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The magnitude of a number as decimal digits, INT64_MIN included.
std::string Digits(int64_t number) {
  uint64_t magnitude = number < 0 ? 0 - static_cast<uint64_t>(number) : number;
  return std::to_string(magnitude);
}

// A value exactly halfway between two texts of the given decimals: only a
// binary fraction with an odd numerator over 2^(decimals+1) can be one.
bool IsTie(double value, int decimals) {
  double scaled = std::ldexp(std::fabs(value), decimals + 1);
  return std::isfinite(scaled) && std::floor(scaled) == scaled && std::fmod(scaled, 2.0) == 1.0;
}

}  // namespace

std::string CutText(std::string text) {
  if (text.size() > kMaxText) text.resize(kMaxText);
  return text;
}

void AddBackslash(std::string& directory) {
  if (!directory.empty() && directory.back() != '/') directory = CutText(directory + "/");
}

std::string RepeatText(std::string_view text, int count) {
  std::string result;
  for (int i = 0; i < count && result.size() < kMaxText; ++i) result += text;
  return CutText(std::move(result));
}

std::string TwoDigits(std::string_view text) {
  if (text.size() == 1) return "0" + std::string(text);
  return std::string(text);
}

std::string UpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

std::string FitText(std::string_view text, int width) {
  std::size_t size = width < 0 ? 0 : std::min<std::size_t>(width, kMaxText);
  std::string result(text.substr(0, size));
  result.resize(size, ' ');
  return result;
}

std::string IntToText(int64_t number) { return (number < 0 ? "-" : "") + Digits(number); }

std::string NumberWithCommas(int64_t number) {
  std::string digits = Digits(number);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return (number < 0 ? "-" : "") + grouped;
}

std::string RealToText(double value, int decimals) {
  decimals = std::clamp(decimals, 0, static_cast<int>(kMaxText));
  // Halfway values round away from zero, as a sysop expects 2.5 to show as 3;
  // the next double out is nearer to the tie than to any other text.
  if (IsTie(value, decimals)) value = std::nextafter(value, value < 0 ? -INFINITY : INFINITY);
  char buffer[700];  // 309 integer digits, the point and 255 decimals fit
  auto [end, err] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (err != std::errc()) return "";
  std::string text(buffer, end);
  // A value that rounds to zero is not negative: no "-0.00".
  if (text.find_first_of("123456789") == std::string::npos && text[0] == '-') text.erase(0, 1);
  return CutText(std::move(text));
}

void CleanConfigLine(std::string& line) {
  auto is_blank = [](char c) { return c == ' ' || c == '\b'; };
  std::size_t start = 0;
  while (start < line.size() && is_blank(line[start])) ++start;
  line.erase(0, start);
  std::size_t semicolon = line.find(';');
  if (semicolon == std::string::npos) return;
  line.resize(semicolon);
  while (!line.empty() && is_blank(line.back())) line.pop_back();
}

std::string Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}

std::string StripComment(std::string_view text) {
  std::size_t semicolon = text.find(';');
  if (semicolon == std::string_view::npos) return std::string(text);
  std::string result(text.substr(0, semicolon));
  while (!result.empty() && (result.back() == ' ' || result.back() == '\t')) result.pop_back();
  return result;
}

std::optional<int32_t> ParseWhole(std::string_view text) {
  std::size_t pos = text.find_first_not_of(' ');
  if (pos == std::string_view::npos) return std::nullopt;
  text.remove_prefix(pos);
  bool negative = text[0] == '-';
  if (text[0] == '+' || text[0] == '-') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int64_t magnitude = 0;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  int64_t number = negative ? -magnitude : magnitude;
  if (number < INT32_MIN || number > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(number);
}

std::optional<double> ParseReal(std::string_view text) {
  std::size_t pos = text.find_first_not_of(' ');
  if (pos == std::string_view::npos) return std::nullopt;
  text.remove_prefix(pos);
  // to_chars' reader takes no "+" and also takes "inf" and "nan": check the
  // decimal form here and hand it only what it should read.
  std::string_view number = text;
  bool plus = number[0] == '+';
  if (plus) number.remove_prefix(1);
  std::size_t i = !plus && number[0] == '-' ? 1 : 0;
  std::size_t mantissa_digits = 0;
  while (i < number.size() && IsDigit(number[i])) ++i, ++mantissa_digits;
  if (i < number.size() && number[i] == '.') {
    ++i;
    while (i < number.size() && IsDigit(number[i])) ++i, ++mantissa_digits;
  }
  if (mantissa_digits == 0) return std::nullopt;
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    ++i;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) ++i;
    std::size_t exponent_start = i;
    while (i < number.size() && IsDigit(number[i])) ++i;
    if (i == exponent_start) return std::nullopt;
  }
  if (i != number.size()) return std::nullopt;
  double value = 0;
  auto [end, err] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (err != std::errc() || end != number.data() + number.size()) return std::nullopt;
  return value;
}

}  // namespace kavro
