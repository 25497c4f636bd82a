// TELNT and CHSET: their values and the rules that apply them.
#include "term/line/caller_line_options.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

// The parsers return optionals, and comparing one with a plain enum value holds only when it has a
// value, so these checks also prove that the word was recognized.
TEST(CallerLineOptionsTest, ValuesAreReadWithoutRegardToCase) {
  EXPECT_EQ(ParseTelnetSetting("AUTO"), TelnetSetting::kAuto);
  EXPECT_EQ(ParseTelnetSetting("on"), TelnetSetting::kOn);
  // Covers trimming and case together: the blanks go first, then the mixed case is folded.
  EXPECT_EQ(ParseTelnetSetting(" Off "), TelnetSetting::kOff);
  // A plausible word outside the list must give nothing rather than count as ON.
  EXPECT_EQ(ParseTelnetSetting("YES"), std::nullopt);
  EXPECT_EQ(ParseTelnetSetting(""), std::nullopt);
  EXPECT_EQ(ParseCharsetSetting("auto"), CharsetSetting::kAuto);
  EXPECT_EQ(ParseCharsetSetting("CP437"), CharsetSetting::kCp437);
  EXPECT_EQ(ParseCharsetSetting("UTF8"), CharsetSetting::kUtf8);
  EXPECT_EQ(ParseCharsetSetting("utf-8"), CharsetSetting::kUtf8);
  EXPECT_EQ(ParseCharsetSetting("LATIN1"), std::nullopt);
}

TEST(CallerLineOptionsTest, TelnetIsSpokenWhereTheLineCarriesIt) {
  const struct {
    TelnetSetting setting;
    LineOrigin origin;
    TelnetUse use;
    // The default lets the rows with three values stand for a host that does not decode telnet;
    // only the rows ending in true set it.
    bool host_speaks_telnet = false;
  } cases[] = {
      {TelnetSetting::kAuto, LineOrigin::kConfiguredSocket, TelnetUse::kActive},
      {TelnetSetting::kAuto, LineOrigin::kHostSocket, TelnetUse::kPassive},
      {TelnetSetting::kAuto, LineOrigin::kStdioSocket, TelnetUse::kPassive},
      {TelnetSetting::kAuto, LineOrigin::kPseudoTerminal, TelnetUse::kPassive},
      {TelnetSetting::kAuto, LineOrigin::kOther, TelnetUse::kNone},
      {TelnetSetting::kOn, LineOrigin::kPseudoTerminal, TelnetUse::kActive},
      {TelnetSetting::kOff, LineOrigin::kPseudoTerminal, TelnetUse::kNone},
      {TelnetSetting::kOn, LineOrigin::kOther, TelnetUse::kActive},
      {TelnetSetting::kOn, LineOrigin::kHostSocket, TelnetUse::kActive},
      {TelnetSetting::kOff, LineOrigin::kConfiguredSocket, TelnetUse::kNone},
      {TelnetSetting::kOff, LineOrigin::kHostSocket, TelnetUse::kNone},
      // A host that decodes the caller's telnet itself leaves none under
      // AUTO on any line; the sysop's ON still holds.
      {TelnetSetting::kAuto, LineOrigin::kHostSocket, TelnetUse::kNone, true},
      {TelnetSetting::kAuto, LineOrigin::kPseudoTerminal, TelnetUse::kNone, true},
      {TelnetSetting::kAuto, LineOrigin::kStdioSocket, TelnetUse::kNone, true},
      {TelnetSetting::kAuto, LineOrigin::kConfiguredSocket, TelnetUse::kNone, true},
      {TelnetSetting::kOn, LineOrigin::kHostSocket, TelnetUse::kActive, true},
  };
  for (const auto& c : cases) {
    // The trace number packs the inputs as decimal digits, setting, origin, then host: the last
    // row, kOn (1), kHostSocket (1) and true (1), shows as 111, and kOff on a pseudo-terminal as
    // 230. It relies on the order of the enumerators, so reordering them changes the numbers but
    // not the checks.
    SCOPED_TRACE(static_cast<int>(c.setting) * 100 + static_cast<int>(c.origin) * 10 +
                 c.host_speaks_telnet);
    EXPECT_EQ(ChooseTelnet(c.setting, c.origin, c.host_speaks_telnet), c.use);
  }
}

// Every socket may be asked; a pseudo-terminal when telnet is decoded on
// it; a serial line, pipes or another terminal never.
TEST(CallerLineOptionsTest, TheTerminalIsAskedOnASocketOrAPseudoTerminalCarryingTelnet) {
  // The rows pair origins with telnet uses directly, without going through ChooseTelnet, so a
  // socket with kNone and kOther with kActive stand for what TELNT=OFF and TELNT=ON produce. The
  // pseudo-terminal appears with all three uses because its answer alone depends on them.
  const struct {
    LineOrigin origin;
    TelnetUse telnet;
    bool askable;
  } cases[] = {
      {LineOrigin::kConfiguredSocket, TelnetUse::kNone, true},
      {LineOrigin::kHostSocket, TelnetUse::kPassive, true},
      {LineOrigin::kStdioSocket, TelnetUse::kNone, true},
      {LineOrigin::kPseudoTerminal, TelnetUse::kPassive, true},
      {LineOrigin::kPseudoTerminal, TelnetUse::kActive, true},
      {LineOrigin::kPseudoTerminal, TelnetUse::kNone, false},
      {LineOrigin::kOther, TelnetUse::kActive, false},
  };
  for (const auto& c : cases) {
    // Origin is the tens digit and telnet the units: a pseudo-terminal (3) with kActive (2) shows
    // as 32.
    SCOPED_TRACE(static_cast<int>(c.origin) * 10 + static_cast<int>(c.telnet));
    EXPECT_EQ(Askable(c.origin, c.telnet), c.askable);
  }
}

// The first row is the only one that leads to a probe. The next three each change one of its
// inputs, the line, ANSI or RIP, and each change alone is enough to bring back code page 437. The
// last two show that a fixed setting wins over the other inputs, in both directions: UTF-8 for an
// ASCII caller on a line that cannot be asked, and code page 437 for a caller who would otherwise
// be probed.
TEST(CallerLineOptionsTest, OnlyAnAnsiCallerOnAnAskableLineIsProbed) {
  const struct {
    CharsetSetting setting;
    // The socket field is handed to ChooseCharset as askable; no origin is involved here.
    bool ansi, rip, socket;
    std::optional<Charset> choice;
  } cases[] = {
      {.setting = CharsetSetting::kAuto, .ansi = true, .rip = false, .socket = true, .choice = std::nullopt},
      {.setting = CharsetSetting::kAuto, .ansi = true, .rip = false, .socket = false, .choice = Charset::kCp437},
      {.setting = CharsetSetting::kAuto, .ansi = false, .rip = false, .socket = true, .choice = Charset::kCp437},
      {.setting = CharsetSetting::kAuto, .ansi = true, .rip = true, .socket = true, .choice = Charset::kCp437},
      {.setting = CharsetSetting::kUtf8, .ansi = false, .rip = false, .socket = false, .choice = Charset::kUtf8},
      {.setting = CharsetSetting::kCp437, .ansi = true, .rip = false, .socket = true, .choice = Charset::kCp437},
  };
  for (const auto& c : cases) {
    // The thousands digit is the setting, followed by ansi, rip and socket as 0 or 1: the RIP row
    // shows as 111 and the CP437 row as 1101.
    SCOPED_TRACE(static_cast<int>(c.setting) * 1000 + c.ansi * 100 + c.rip * 10 + c.socket);
    // Both sides are optionals, so the probed row matches only an empty result, not code page 437.
    EXPECT_EQ(ChooseCharset(c.setting, c.ansi, c.rip, c.socket), c.choice);
  }
}

}  // namespace
}  // namespace kavro
