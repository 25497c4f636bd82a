// Reading TELNT and CHSET, and the rules that apply them.
#include "term/caller_line_options.h"

#include <string>

#include "util/text.h"

namespace kavro {
namespace {

// Blanks around the word are no part of it.
std::string Upper(std::string_view value) { return UpperCase(Trimmed(value)); }

}  // namespace

// The word is compared after Upper, so " Off " gives kOff. Anything else, the empty string
// included, gives nullopt rather than kAuto, which lets the calling code tell a bad value from a
// chosen AUTO.
std::optional<TelnetSetting> ParseTelnetSetting(std::string_view value) {
  const std::string word = Upper(value);
  if (word == "AUTO") return TelnetSetting::kAuto;
  if (word == "ON") return TelnetSetting::kOn;
  if (word == "OFF") return TelnetSetting::kOff;
  return std::nullopt;
}

std::optional<CharsetSetting> ParseCharsetSetting(std::string_view value) {
  const std::string word = Upper(value);
  if (word == "AUTO") return CharsetSetting::kAuto;
  if (word == "CP437") return CharsetSetting::kCp437;
  if (word == "UTF8" || word == "UTF-8") return CharsetSetting::kUtf8;
  return std::nullopt;
}

// ON and OFF return before the origin is looked at; AUTO alone breaks out to the second switch. A
// new setting without a case here would fall through and act like AUTO.
TelnetUse ChooseTelnet(TelnetSetting setting, LineOrigin origin) {
  switch (setting) {
    case TelnetSetting::kOn:
      return TelnetUse::kActive;
    case TelnetSetting::kOff:
      return TelnetUse::kNone;
    case TelnetSetting::kAuto:
      break;
  }
  switch (origin) {
    case LineOrigin::kConfiguredSocket:
      return TelnetUse::kActive;
    case LineOrigin::kHostSocket:
      return TelnetUse::kPassive;
    case LineOrigin::kOther:
      break;
  }
  return TelnetUse::kNone;
}

std::optional<Charset> ChooseCharset(CharsetSetting setting, bool ansi, bool rip, bool socket) {
  switch (setting) {
    case CharsetSetting::kCp437:
      return Charset::kCp437;
    case CharsetSetting::kUtf8:
      return Charset::kUtf8;
    case CharsetSetting::kAuto:
      break;
  }
  // RIP outranks ANSI: a caller with both flags on a socket still gets kCp437. Nothing is returned
  // only for ansi true, rip false, socket true.
  if (!ansi || rip || !socket) return Charset::kCp437;
  return std::nullopt;
}

}  // namespace kavro
