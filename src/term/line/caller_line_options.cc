// Reading TELNT and CHSET, and the rules that apply them.
#include "term/line/caller_line_options.h"

#include <string>

#include "util/text.h"

namespace kavro {
namespace {

// Blanks around the word are no part of it.
std::string Upper(std::string_view value) { return UpperCase(Trimmed(value)); }

}  // namespace

// The word must match whole after trimming and upper-casing: " Off " becomes "OFF" and gives kOff,
// while "YES" or an empty value gives nothing, which leaves the default to the code that asked.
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

// The setting outranks the host, and the host outranks the origin: ON with host_speaks_telnet set
// still gives kActive, while AUTO with it set gives kNone even for a configured socket. TelnetWhy
// repeats this order.
TelnetUse ChooseTelnet(TelnetSetting setting, LineOrigin origin, bool host_speaks_telnet) {
  switch (setting) {
    case TelnetSetting::kOn:
      return TelnetUse::kActive;
    case TelnetSetting::kOff:
      return TelnetUse::kNone;
    case TelnetSetting::kAuto:
      break;
  }
  // Decoding again what the host has decoded would take a caller's 0xFF
  // for a command and lose the key after it.
  if (host_speaks_telnet) return TelnetUse::kNone;
  switch (origin) {
    case LineOrigin::kConfiguredSocket:
      return TelnetUse::kActive;
    case LineOrigin::kHostSocket:
    case LineOrigin::kStdioSocket:
    case LineOrigin::kPseudoTerminal:
      return TelnetUse::kPassive;
    case LineOrigin::kOther:
      break;
  }
  return TelnetUse::kNone;
}

// Telnet matters here only for a pseudo-terminal: a socket may be asked even under TELNT=OFF, and
// kOther may not even under TELNT=ON.
bool Askable(LineOrigin origin, TelnetUse telnet) {
  switch (origin) {
    case LineOrigin::kConfiguredSocket:
    case LineOrigin::kHostSocket:
    case LineOrigin::kStdioSocket:
      return true;
    case LineOrigin::kPseudoTerminal:
      return telnet != TelnetUse::kNone;
    case LineOrigin::kOther:
      break;
  }
  return false;
}

// The reason is worked out again from the same inputs, not taken from ChooseTelnet's result, so a
// change to the rules or their order there must be made here too, or the log will give a reason
// that does not match what the line does.
std::string TelnetWhy(TelnetSetting setting, LineOrigin origin, bool host_speaks_telnet) {
  if (setting == TelnetSetting::kOn) return "telnet from the first byte (TELNT=ON)";
  if (setting == TelnetSetting::kOff) return "no telnet (TELNT=OFF)";
  if (host_speaks_telnet) return "no telnet (the host speaks telnet with the caller and hands the door the caller's bytes)";
  // The parenthesis left open here is closed by each of the cases that append to it.
  const std::string listening = "telnet taken out of the input, nothing sent until the client negotiates (";
  switch (origin) {
    case LineOrigin::kConfiguredSocket:
      return "telnet from the first byte (a socket named as FD:n comes from a telnet listener)";
    case LineOrigin::kHostSocket:
      return listening + "the host's socket may carry telnet)";
    case LineOrigin::kStdioSocket:
      return listening + "a socket on standard I/O may carry telnet)";
    case LineOrigin::kPseudoTerminal:
      return listening + "a pseudo-terminal may carry telnet)";
    case LineOrigin::kOther:
      break;
  }
  return "no telnet (a serial line, pipes or a terminal that is no pseudo-terminal)";
}

// Meant for use only after ChooseCharset has given a value. It is not told whether the line is
// askable: with AUTO and an ANSI caller without RIP, the last return takes it that the line was
// not.
std::string FixedCharsetWhy(CharsetSetting setting, bool ansi, bool rip) {
  if (setting == CharsetSetting::kCp437) return "code page 437 (CHSET=CP437)";
  if (setting == CharsetSetting::kUtf8) return "UTF-8 (CHSET=UTF8)";
  if (!ansi || rip) return "code page 437 (an ASCII or RIP caller is not asked)";
  return "code page 437 (on this line the host or the caller's program owns the character set)";
}

// An empty result is no failure: it tells OpenForCaller to start the probe.
std::optional<Charset> ChooseCharset(CharsetSetting setting, bool ansi, bool rip, bool askable) {
  switch (setting) {
    case CharsetSetting::kCp437:
      return Charset::kCp437;
    case CharsetSetting::kUtf8:
      return Charset::kUtf8;
    case CharsetSetting::kAuto:
      break;
  }
  // One reason is enough to skip the probe: ansi true, rip false and askable false gives code page
  // 437, and only true, false, true falls through to the empty result.
  if (!ansi || rip || !askable) return Charset::kCp437;
  return std::nullopt;
}

}  // namespace kavro
