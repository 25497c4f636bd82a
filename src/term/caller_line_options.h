// The two KAVRO.CFG choices about the caller's connection, TELNT (telnet
// on the line) and CHSET (the caller's character set), and the rules that
// turn them and the line into what the door does:
//
// TELNT=AUTO (the default): a socket named in KAVRO.CFG as "FD:n" came from
//   a telnet listener (socat, inetd), so the door speaks telnet from the
//   first byte. A socket a host hands over (a door file's telnet line) may
//   carry telnet or may come through an SSH or RLogin pass-through, so the
//   door takes telnet commands out of its input but stays silent until the
//   client negotiates. A serial line, a terminal or pipes carry no telnet.
// TELNT=ON: telnet from the first byte on any line.
// TELNT=OFF: no telnet at all; every byte is the caller's.
//
// CHSET=AUTO (the default): an ANSI caller on a socket has its terminal
//   asked (the cursor probe); ASCII and RIP callers are not and get code
//   page 437, as does every caller on a serial line, a terminal or pipes,
//   where a modem, a host or a terminal program in between owns the
//   character set and the BBS convention holds.
// CHSET=CP437: the BBS convention, for terminals and hosts that translate.
// CHSET=UTF8: every caller gets UTF-8.
//
// Values are read without regard to case; an unknown value leaves the
// default, as every configuration problem does.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "term/charset.h"

namespace kavro {

enum class TelnetSetting : uint8_t { kAuto, kOn, kOff };
enum class CharsetSetting : uint8_t { kAuto, kCp437, kUtf8 };

std::optional<TelnetSetting> ParseTelnetSetting(std::string_view value);
std::optional<CharsetSetting> ParseCharsetSetting(std::string_view value);

// Where the caller's line came from.
enum class LineOrigin : uint8_t {
  kConfiguredSocket,  // "FD:n" in KAVRO.CFG, and n is a socket
  kHostSocket,        // a socket the host names in its door file
  kOther,             // a serial device, a terminal, pipes, an "FD:n" that is no socket
};

enum class TelnetUse : uint8_t {
  kNone,     // no decoding
  kPassive,  // commands taken out; silent until the client negotiates
  kActive,   // the door opens the negotiation and escapes its output
};

TelnetUse ChooseTelnet(TelnetSetting setting, LineOrigin origin);

// What the character set is before any probe: the answer for CP437 and
// UTF8, and for AUTO when no probe is made; nothing when the probe decides.
std::optional<Charset> ChooseCharset(CharsetSetting setting, bool ansi, bool rip, bool socket);

}  // namespace kavro
