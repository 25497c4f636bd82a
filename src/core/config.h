// KAVRO.CFG: KEY=value settings and the security-level lines.
#pragma once

#include <string>

#include "core/visit.h"

namespace kavro {

// Fills visit.settings (and the port table's IRQC and PORT columns) from
// KAVRO.CFG in the current directory; a missing file leaves the defaults.
void ReadConfig(Visit& visit);
void ReadConfigFile(Visit& visit, const std::string& path);
// Applies the level lines for the security level: DailyWithdrawLimit,
// MDAYS, MRATE and GRATE.
void ReadLevelLines(Visit& visit, const std::string& path, uint16_t security_level);

}  // namespace kavro
