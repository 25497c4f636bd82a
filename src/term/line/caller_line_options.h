// The two KAVRO.CFG choices about the caller's connection, TELNT (telnet
// on the line) and CHSET (the caller's character set), and the rules that
// turn them and the line into what the door does:
//
// TELNT=AUTO (the default): a socket named in KAVRO.CFG as "FD:n" came from
//   a telnet listener (socat, inetd), so the door speaks telnet from the
//   first byte. Any other socket (one a host hands over in its door file,
//   one on standard I/O) and a pseudo-terminal may carry telnet or may come
//   through an SSH or RLogin pass-through, so the door takes telnet
//   commands out of its input but stays silent until the client
//   negotiates. A serial line, pipes or another terminal carry no telnet.
// TELNT=ON: telnet from the first byte on any line.
// TELNT=OFF: no telnet at all; every byte is the caller's.
//
// CHSET=AUTO (the default): an ANSI caller on a socket, or on a
//   pseudo-terminal that may carry telnet, has its terminal asked (the
//   cursor probe); ASCII and RIP callers are not and get code page 437, as
//   does every caller on a serial line, pipes, or a terminal without
//   telnet, where a modem, a host or a terminal program in between owns
//   the character set and the BBS convention holds.
// CHSET=CP437: the BBS convention, for terminals and hosts that translate.
// CHSET=UTF8: every caller gets UTF-8.
//
// Values are read without regard to case; an unknown value leaves the
// default, as every configuration problem does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "term/line/charset.h"

namespace kavro {

enum class TelnetSetting : uint8_t { kAuto, kOn, kOff };
enum class CharsetSetting : uint8_t { kAuto, kCp437, kUtf8 };

std::optional<TelnetSetting> ParseTelnetSetting(std::string_view value);
std::optional<CharsetSetting> ParseCharsetSetting(std::string_view value);

// Where the caller's line came from.
enum class LineOrigin : uint8_t {
  kConfiguredSocket,  // "FD:n" in KAVRO.CFG, and n is a socket
  kHostSocket,        // a socket the host names in its door file
  kStdioSocket,       // standard I/O is a socket (inetd, socat's nofork)
  kPseudoTerminal,    // standard I/O or "FD:n" is a pseudo-terminal
  kOther,             // a serial device, pipes, another terminal, an "FD:n" of neither
};

enum class TelnetUse : uint8_t {
  kNone,     // no decoding
  kPassive,  // commands taken out; silent until the client negotiates
  kActive,   // the door opens the negotiation and escapes its output
};

// `host_speaks_telnet`: the host that wrote the door file decodes the
// caller's telnet itself (under AUTO the door then decodes none).
TelnetUse ChooseTelnet(TelnetSetting setting, LineOrigin origin, bool host_speaks_telnet = false);

// What the character set is before any probe: the answer for CP437 and
// UTF8, and for AUTO when no probe is made; nothing when the probe decides.
// `askable`: a socket, or a pseudo-terminal that may carry telnet.
std::optional<Charset> ChooseCharset(CharsetSetting setting, bool ansi, bool rip, bool askable);
// Whether the terminal on the line may be asked: the line is a socket, or
// a pseudo-terminal on which telnet is decoded.
bool Askable(LineOrigin origin, TelnetUse telnet);

// For the activity log's line on the caller's line: how the door treats
// telnet there and why, and the character set ChooseCharset gave and why
// (each a phrase, "no telnet (TELNT=OFF)").
std::string TelnetWhy(TelnetSetting setting, LineOrigin origin, bool host_speaks_telnet = false);
std::string FixedCharsetWhy(CharsetSetting setting, bool ansi, bool rip);

}  // namespace kavro
