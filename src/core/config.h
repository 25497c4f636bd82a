// KAVRO.CFG: KEY=value settings and the security-level lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/visit.h"

namespace kavro {

// Fills visit.settings (and the port table's IRQC and PORT columns) from
// KAVRO.CFG in the current directory; a missing file leaves the defaults.
void ReadConfig(Visit& visit);
void ReadConfigFile(Visit& visit, const std::string& path);
// Only the host keys (UNAME, HOSTB, XFERS) into visit.host_settings: they
// say how the drop file is read, so they are needed before it. The whole
// read later sets them again to the same values.
void ReadHostSettings(Visit& visit);
void ReadHostSettingsFile(Visit& visit, const std::string& path);
// Applies the level lines for the security level: DailyWithdrawLimit,
// MDAYS, MRATE and GRATE.
void ReadLevelLines(Visit& visit, const std::string& path, uint16_t security_level);

// One level line ("*level,limit,days,market rate,group rate,") as the door
// reads it: taken unchanged, each field running up to the next ","; a
// field without a "," after it counts as empty, and fields after the
// fifth are ignored. Each value is there only when its field converts.
struct LevelLine {
  std::vector<std::string> fields;  // the first five as written, missing ones empty
  std::string rest;                 // what follows the last ",": no field
  std::size_t ended = 0;            // fields ended by a ",", all of them counted
  std::optional<int32_t> level;     // field 1 as a whole number
  std::optional<int32_t> limit;     // field 2: DailyWithdrawLimit
  std::optional<int32_t> days;      // field 3: MDAYS, of which the low byte is kept
  std::optional<double> market_rate;  // field 4: MRATE
  std::optional<double> group_rate;   // field 5: GRATE
  // The level the line is for: field 1's low 16 bits.
  std::optional<uint16_t> ForLevel() const;
};

// Nothing for a line that is no level line (its first character is no "*").
std::optional<LevelLine> ParseLevelLine(std::string_view line);
// What a level line for the caller's level sets.
void ApplyLevelLine(const LevelLine& line, Settings& settings);

}  // namespace kavro
