// The keywords of UNAME, HOSTB and XFERS and the names of the known hosts.
#include "host/host_settings.h"

#include <array>
#include <utility>

#include "util/text.h"

namespace kavro {
namespace {

// Sysop's words are turned into enum values and back, with one table row per host serving both
// directions. The parsers first pass a value through Keyword, so blanks around it and its case do
// not matter, and report a word they do not know instead of picking a default.
struct HostNames {
  Host host;
  std::string_view keyword;
  std::string_view display;
};

// The size must match the rows: a spare one would be a kUnknown row with an empty keyword, which a
// blank value would then match.
constexpr std::array<HostNames, 7> kHosts = {{
    {Host::kSynchronet, "SYNCHRONET", "Synchronet"},
    {Host::kEnigma, "ENIGMA", "ENiGMA"},
    {Host::kWwiv, "WWIV", "WWIV"},
    {Host::kMystic, "MYSTIC", "Mystic"},
    {Host::kMaximus, "MAXIMUS", "Maximus"},
    {Host::kTalisman, "TALISMAN", "Talisman"},
    {Host::kUnknown, "OTHER", "an unknown host"},
}};

// The value as a keyword: without blanks around it, in upper case.
std::string Keyword(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  // A value of nothing but blanks is empty by now and matches no keyword.
  return UpperCase(value);
}

}  // namespace

std::optional<NameChoice> ParseNameChoice(std::string_view value) {
  std::string word = Keyword(value);
  if (word == "AUTO" || word == "FORMAT") return NameChoice::kFormat;
  if (word == "REAL") return NameChoice::kReal;
  if (word == "ALIAS") return NameChoice::kAlias;
  return std::nullopt;
}

std::optional<TransferChoice> ParseTransferChoice(std::string_view value) {
  std::string word = Keyword(value);
  if (word == "AUTO") return TransferChoice::kAuto;
  if (word == "ON") return TransferChoice::kOn;
  if (word == "OFF") return TransferChoice::kOff;
  return std::nullopt;
}

bool ParseHostChoice(std::string_view value, std::optional<Host>& host) {
  std::string word = Keyword(value);
  if (word == "AUTO") {
    // Not the same as OTHER: AUTO leaves no host set, whereas OTHER sets kUnknown.
    host.reset();
    return true;
  }
  // Second names are turned into the table's keyword before the search, so SBBS is printed back as
  // SYNCHRONET.
  if (word == "SBBS") word = "SYNCHRONET";
  if (word == "NONE") word = "OTHER";
  for (const HostNames& names : kHosts) {
    if (word == names.keyword) {
      host = names.host;
      return true;
    }
  }
  return false;
}

std::string_view HostKeyword(Host host) {
  for (const HostNames& names : kHosts) {
    if (names.host == host) return names.keyword;
  }
  // Reached only by a value outside the enum, as each Host has its row.
  return "OTHER";
}

std::string_view HostDisplayName(Host host) {
  for (const HostNames& names : kHosts) {
    if (names.host == host) return names.display;
  }
  return "an unknown host";
}

// As tried on the boards: Synchronet gives a door its own socket or pipe
// (never the caller's), undoubles the client's 0xFF and answers options
// itself, and in its raw TCP mode passes a 0xFF through as a byte; ENiGMA
// answers the caller's telnet itself too. The others are not known to.
bool HostSpeaksTelnetItself(Host host) { return host == Host::kSynchronet || host == Host::kEnigma; }

std::string_view NameChoiceKeyword(NameChoice choice) {
  switch (choice) {
    case NameChoice::kReal:
      return "REAL";
    case NameChoice::kAlias:
      return "ALIAS";
    // Both AUTO and FORMAT parse to this choice, and AUTO is the one written back.
    case NameChoice::kFormat:
      break;
  }
  return "AUTO";
}

std::string_view TransferChoiceKeyword(TransferChoice choice) {
  switch (choice) {
    case TransferChoice::kOn:
      return "ON";
    case TransferChoice::kOff:
      return "OFF";
    case TransferChoice::kAuto:
      break;
  }
  return "AUTO";
}

}  // namespace kavro
