// `kavro --check DROPFILE`: the drop file and KAVRO.CFG read exactly as a
// visit reads them, and the facts the report is made of: the line, the
// files and directories the visit would use and what state each is in, the
// configuration lines the door passes over. Nothing is written or created.
#pragma once

#include <string>

#include "core/check_report.h"
#include "core/visit.h"
#include "seams/file_system_probe.h"

namespace kavro {

// What the file or directory at path is to the door (DOS names resolved
// as the door resolves them); directory says which of the two is wanted.
PathState StateOf(const std::string& path, bool directory);

// Reads the set-up as the visit would, in the current directory (where
// KAVRO.CFG is looked for), and reports on it. The visit's parts are only
// filled, never used to reach a caller.
// The file systems are asked of probe (the running system's by default).
CheckReport CheckSetup(Visit& visit, const std::string& drop_path);
CheckReport CheckSetup(Visit& visit, const std::string& drop_path, FileSystemProbe& probe);

}  // namespace kavro
