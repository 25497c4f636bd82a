// Small pure operations on texts and numbers shared by the whole door.
// Every text the door builds is cut at 255 characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavro {

constexpr std::size_t kMaxText = 255;

std::string CutText(std::string text);  // at kMaxText
// Appends the directory separator "/" to a non-empty text that lacks one.
void AddBackslash(std::string& directory);
std::string RepeatText(std::string_view text, int count);
std::string TwoDigits(std::string_view text);
std::string UpperCase(std::string_view text);
std::string FitText(std::string_view text, int width);
std::string IntToText(int64_t number);
std::string NumberWithCommas(int64_t number);
// Fixed-point text of the nearest value with the given decimals.
std::string RealToText(double value, int decimals);
void CleanConfigLine(std::string& line);
// Cuts before the first ";" and drops the trailing blanks and tabs.
std::string StripComment(std::string_view text);
// The text without the blanks and tabs around it.
std::string Trimmed(std::string_view text);

// Whole numbers as Turbo Pascal's Val reads them: optional leading blanks,
// an optional sign, decimal digits and nothing after. Nothing on failure or
// when the number does not fit 32 bits.
std::optional<int32_t> ParseWhole(std::string_view text);
// Decimal reals such as 0.15 (also 1e-2 and .5), whole text or nothing.
std::optional<double> ParseReal(std::string_view text);

}  // namespace kavro
