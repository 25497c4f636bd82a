// KAVRO.CFG: KEY=value settings and the security-level lines.
#pragma once

#include <string>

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

}  // namespace kavro
