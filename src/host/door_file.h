// The door information file: read into CallerInfo at start, rewritten from
// it at the end so that the BBS sees the caller's new figures.
#pragma once

#include <optional>
#include <string>

#include "host/caller_info.h"

namespace kavro {

struct DoorFileError {
  int line = 0;         // 0: the file could not be opened
  std::string message;  // the exact local-screen line
};

// Fills info (whose RipText is "NONE" beforehand). On failure returns the
// message the start-up shows before ending with exit code 1.
std::optional<DoorFileError> ReadDoorFile(const std::string& path, CallerInfo& info);
// The same over data already loaded (up to any Ctrl-Z); read_failed when a
// read failed after it.
std::optional<DoorFileError> ParseDoorFile(std::string data, bool read_failed,
                                           const std::string& path, CallerInfo& info);
// Writes beside the file and renames over it, so the BBS never finds a
// truncated file. Returns 0 or the DOS error code of the failure.
int WriteDoorFile(const std::string& path, const CallerInfo& info);
// The 33 or 34 lines as written, each ended by CR LF.
std::string FormatDoorFile(const CallerInfo& info);

}  // namespace kavro
