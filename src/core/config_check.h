// The KAVRO.CFG lines a visit passes over in silence, found for the check:
// a key in lower case, blanks around "=", an unknown key, a value that does
// not convert, "stdio" where only "STDIO" means standard I/O. A visit still
// reads the file exactly as before; this only says what it made of it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/check_report.h"

namespace kavro {

// How a key's value is read, as the configuration reader reads it.
enum class ConfigValue : uint8_t {
  kNumber,     // a 16-bit whole number
  kReal,       // a decimal number
  kText,       // taken as written (FPATH, EPATH)
  kUsageLog,   // taken only when longer than 3 characters
  kFullPath,   // taken only when it starts with "/" (CONSL, SHELL)
  kFlag,       // off only when it starts with "0"
  kDevice,     // a device path, "STDIO" or "FD:n"
  kNameChoice,
  kHostChoice,
  kTransferChoice,
};

struct ConfigKeySpec {
  std::string_view key;
  ConfigValue value;
};

// Every key the door knows, with the kind of its value: made from the
// configuration reader's own table, so the two never disagree.
const std::vector<ConfigKeySpec>& KnownConfigKeys();

// The problems of the file's KEY=value lines, in file order. Level lines
// ("*...") and lines that are only a remark are no problem here.
std::vector<ConfigProblem> FindConfigProblems(const std::vector<std::string>& lines,
                                              const std::vector<ConfigKeySpec>& keys);

// The level lines that do not set what they look like they set, in file
// order, each read exactly as the door reads it: a field that does not
// convert, the last field without its ",", a level or a day count cut to
// its bits.
std::vector<ConfigProblem> FindLevelProblems(const std::vector<std::string>& lines);

// What the level lines make of `settings` (the KEY=value ones) for a
// caller of the level, line by line as a visit applies them.
LevelLimits LimitsForLevel(const std::vector<std::string>& lines, uint16_t level,
                           const Settings& settings);

}  // namespace kavro
