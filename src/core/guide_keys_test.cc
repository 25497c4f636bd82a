// The KAVRO.CFG tables of the sysop's guide against the door's own key
// table: every key the door reads has its row, and every row names a key
// the door reads, so that neither can change without the other.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "core/config_check.h"

#ifndef KAVRO_SOURCE_DIR
#error "KAVRO_SOURCE_DIR must name the source tree"
#endif

namespace kavro {
namespace {

// The keys in the first column of the tables under "## KAVRO.CFG", a
// family written `DLOT1`-`DLOT4` taken key by key.
std::set<std::string> KeysOfTheGuide() {
  std::ifstream in(std::string(KAVRO_SOURCE_DIR) + "/docs/SYSOP.md");
  const std::string guide(std::istreambuf_iterator<char>(in), {});
  const std::size_t start = guide.find("\n## KAVRO.CFG\n");
  EXPECT_NE(start, std::string::npos) << "no KAVRO.CFG section";
  const std::size_t end = guide.find("\n## ", start + 1);
  const std::string section = guide.substr(start, end - start);
  const std::regex single(R"(^\| `([A-Z]{4}[A-Z0-9])` \|)");
  const std::regex family(R"(^\| `([A-Z]+)([0-9]+)`-`([A-Z]+)([0-9]+)` \|)");
  std::set<std::string> keys;
  std::size_t at = 0;
  while (at < section.size()) {
    std::size_t line_end = section.find('\n', at);
    if (line_end == std::string::npos) line_end = section.size();
    const std::string line = section.substr(at, line_end - at);
    at = line_end + 1;
    std::smatch m;
    if (std::regex_search(line, m, family)) {
      const std::string first = m[2], last = m[4];
      for (int n = std::stoi(first); n <= std::stoi(last); ++n) {
        std::string number = std::to_string(n);
        number.insert(0, first.size() > number.size() ? first.size() - number.size() : 0, '0');
        keys.insert(m[1].str() + number);
      }
    } else if (std::regex_search(line, m, single)) {
      keys.insert(m[1]);
    }
  }
  return keys;
}

TEST(GuideKeys, TheGuidesTablesHoldExactlyTheKeysTheDoorReads) {
  std::set<std::string> door;
  for (const ConfigKeySpec& spec : KnownConfigKeys()) door.emplace(spec.key);
  const std::set<std::string> guide = KeysOfTheGuide();
  for (const std::string& key : door) EXPECT_TRUE(guide.count(key)) << key << " has no row in docs/SYSOP.md";
  for (const std::string& key : guide) EXPECT_TRUE(door.count(key)) << key << " is no key the door reads";
}

}  // namespace
}  // namespace kavro
