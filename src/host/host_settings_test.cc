// The values the sysop writes for UNAME, HOSTB and XFERS.
#include "host/host_settings.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

// Neither letter case nor surrounding blanks matter: "real" gives kReal and " Alias " gives
// kAlias. A word outside the set, such as HANDLE, gives nullopt instead of falling back to AUTO's
// kFormat.
TEST(HostSettings, NameChoiceValues) {
  struct Case {
    std::string value;
    std::optional<NameChoice> parsed;
  } cases[] = {
      {.value = "AUTO", .parsed = NameChoice::kFormat},
      {.value = "real", .parsed = NameChoice::kReal},
      {.value = " Alias ", .parsed = NameChoice::kAlias},
      {.value = "HANDLE", .parsed = std::nullopt},
      {.value = "", .parsed = std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ParseNameChoice(c.value), c.parsed);
  }
}

// The setting has three values and no synonyms: YES is refused with nullopt, not read as kOn.
TEST(HostSettings, TransferChoiceValues) {
  struct Case {
    std::string value;
    std::optional<TransferChoice> parsed;
  } cases[] = {
      {.value = "AUTO", .parsed = TransferChoice::kAuto},
      {.value = "on", .parsed = TransferChoice::kOn},
      {.value = "Off", .parsed = TransferChoice::kOff},
      {.value = "YES", .parsed = std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ParseTransferChoice(c.value), c.parsed);
  }
}

TEST(HostSettings, HostChoiceValues) {
  struct Case {
    std::string value;
    bool parses;
    // Separate from parses because AUTO is a valid word that names no host, while OTHER and NONE
    // are valid and name kUnknown.
    std::optional<Host> host;
  } cases[] = {
      {.value = "AUTO", .parses = true, .host = std::nullopt},
      {.value = "synchronet", .parses = true, .host = Host::kSynchronet},
      {.value = "SBBS", .parses = true, .host = Host::kSynchronet},
      {.value = "ENIGMA", .parses = true, .host = Host::kEnigma},
      {.value = "WWIV", .parses = true, .host = Host::kWwiv},
      {.value = "Mystic", .parses = true, .host = Host::kMystic},
      {.value = "MAXIMUS", .parses = true, .host = Host::kMaximus},
      {.value = "TALISMAN", .parses = true, .host = Host::kTalisman},
      {.value = "OTHER", .parses = true, .host = Host::kUnknown},
      {.value = "NONE", .parses = true, .host = Host::kUnknown},
      {.value = "PCBOARD", .parses = false, .host = Host::kWwiv},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Starting from a real host makes both outcomes visible: AUTO must clear it to nullopt,
    // PCBOARD must leave kWwiv untouched. The WWIV row cannot show a write this way; the round
    // trip below does, as it starts empty.
    std::optional<Host> host = Host::kWwiv;  // what a failed parse must leave
    EXPECT_EQ(ParseHostChoice(c.value, host), c.parses);
    EXPECT_EQ(host, c.host);
  }
}

TEST(HostSettings, EveryHostKeywordParsesBackToItsHost) {
  // The list is written by hand, so a new Host value is covered only once it is added here.
  for (Host h : {Host::kUnknown, Host::kSynchronet, Host::kEnigma, Host::kWwiv, Host::kMystic,
                 Host::kMaximus, Host::kTalisman}) {
    SCOPED_TRACE(std::string(HostKeyword(h)));
    std::optional<Host> parsed;
    ASSERT_TRUE(ParseHostChoice(HostKeyword(h), parsed));
    EXPECT_EQ(parsed, h);
    EXPECT_FALSE(HostDisplayName(h).empty());
  }
}

}  // namespace
}  // namespace kavro
