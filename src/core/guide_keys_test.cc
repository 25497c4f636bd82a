// The KAVRO.CFG tables of the sysop's guide against the door's own key
// table: every key the door reads has its row, and every row names a key
// the door reads, so that neither can change without the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>
#include <set>
#include <string>

#include "core/config_check.h"

#ifndef KAVRO_SOURCE_DIR
#error "KAVRO_SOURCE_DIR must name the source tree"
#endif

namespace kavro {
namespace {

// A key as the first cell of a table row names it: "| `KEY` |", or a
// family "| `DLOT1`-`DLOT4` |" taken key by key. Anything else names none.
std::vector<std::string> KeysOfRow(const std::string& line) {
  if (!line.starts_with("| `")) return {};
  const std::size_t cell_end = line.find(" |", 2);
  if (cell_end == std::string::npos) return {};
  const std::string cell = line.substr(2, cell_end - 2);
  auto is_key = [](const std::string& text) {
    return text.size() == 7 && text.front() == '`' && text.back() == '`' &&
           std::all_of(text.begin() + 1, text.end() - 1,
                       [](char c) { return std::isupper(static_cast<unsigned char>(c)) ||
                                           std::isdigit(static_cast<unsigned char>(c)); });
  };
  if (is_key(cell)) return {cell.substr(1, 5)};
  const std::size_t dash = cell.find('-');
  if (dash == std::string::npos || !is_key(cell.substr(0, dash)) || !is_key(cell.substr(dash + 1)))
    return {};
  const std::string first = cell.substr(1, 5), last = cell.substr(dash + 2, 5);
  std::size_t digits = first.find_first_of("0123456789");
  if (digits == std::string::npos || first.substr(0, digits) != last.substr(0, digits)) return {};
  std::vector<std::string> keys;
  const int from = std::stoi(first.substr(digits)), to = std::stoi(last.substr(digits));
  for (int n = from; n <= to; ++n) {
    std::string number = std::to_string(n);
    number.insert(0, 5 - digits - number.size(), '0');
    keys.push_back(first.substr(0, digits) + number);
  }
  return keys;
}

// The keys of the tables under "## KAVRO.CFG".
std::set<std::string> KeysOfTheGuide() {
  std::ifstream in(std::string(KAVRO_SOURCE_DIR) + "/docs/SYSOP.md");
  const std::string guide(std::istreambuf_iterator<char>(in), {});
  const std::size_t start = guide.find("\n## KAVRO.CFG\n");
  EXPECT_NE(start, std::string::npos) << "no KAVRO.CFG section";
  const std::size_t end = guide.find("\n## ", start + 1);
  std::istringstream section(guide.substr(start, end - start));
  std::set<std::string> keys;
  for (std::string line; std::getline(section, line);) {
    for (const std::string& key : KeysOfRow(line)) keys.insert(key);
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
