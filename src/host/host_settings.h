// The sysop's say about the host BBS: which name keys the account (UNAME),
// which host wrote the door file (HOSTB) and whether minutes and bytes may
// move between the bank and the BBS (XFERS). Values are read without regard
// to case; anything else does not parse and leaves the default in force.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavro {

// The BBS programs whose drop files and read-back the door knows.
enum class Host : uint8_t {
  kUnknown,
  kSynchronet,
  kEnigma,
  kWwiv,
  kMystic,
  kMaximus,
  kTalisman,
};

// UNAME: kFormat keeps the name the drop file's format gives first.
enum class NameChoice : uint8_t { kFormat, kReal, kAlias };

// XFERS.
enum class TransferChoice : uint8_t { kAuto, kOn, kOff };

struct HostSettings {
  NameChoice UNAME = NameChoice::kFormat;
  std::optional<Host> HOSTB;  // nothing: AUTO, the host is told by the drop file
  TransferChoice XFERS = TransferChoice::kAuto;
};

// "AUTO" (or "FORMAT"), "REAL", "ALIAS".
[[nodiscard]] std::optional<NameChoice> ParseNameChoice(std::string_view value);
// "AUTO", "ON", "OFF".
[[nodiscard]] std::optional<TransferChoice> ParseTransferChoice(std::string_view value);
// "AUTO" empties host; a host name (SBBS for SYNCHRONET) gives that host;
// "OTHER" or "NONE" gives kUnknown: a host that reads nothing back the door
// knows of. False, with host untouched, for anything else.
[[nodiscard]] bool ParseHostChoice(std::string_view value, std::optional<Host>& host);

// The names the sysop writes and --check prints: SYNCHRONET, ENIGMA, WWIV,
// MYSTIC, MAXIMUS, TALISMAN, OTHER.
[[nodiscard]] std::string_view HostKeyword(Host host);
// The program's own name, for the guide and --check: "Synchronet", ...
[[nodiscard]] std::string_view HostDisplayName(Host host);
// Whether the host speaks telnet with the caller itself and hands the door
// the caller's bytes, on every line it gives a door, socket or standard
// I/O: what reaches the door is then no telnet, and a 0xFF in it is a
// caller's byte.
[[nodiscard]] bool HostSpeaksTelnetItself(Host host);
[[nodiscard]] std::string_view NameChoiceKeyword(NameChoice choice);
[[nodiscard]] std::string_view TransferChoiceKeyword(TransferChoice choice);

}  // namespace kavro
