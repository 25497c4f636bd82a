// SFDOORS.DAT, the door's original drop file: read into CallerInfo at start,
// rewritten at the end so that the BBS sees the caller's new figures.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/caller_info.h"

namespace kavro {

struct DoorFileError {
  int line = 0;         // 0: the file could not be opened
  std::string message;  // the exact local-screen line
};

// Each line as read, for the rewrite: a text line cut at 255 characters, a
// number line its number as written, "" past the end of the data. 33
// entries, 34 when the file has a 34th line.
using DoorFileTexts = std::vector<std::string>;

// Fills info and texts. On failure returns the message the start-up shows
// before ending with exit code 1.
[[nodiscard]] std::optional<DoorFileError> ReadDoorFile(const std::string& path, CallerInfo& info,
                                                        DoorFileTexts& texts);
// The same over data already loaded (up to any Ctrl-Z); read_failed when a
// read failed after it.
[[nodiscard]] std::optional<DoorFileError> ParseDoorFile(std::string data, bool read_failed,
                                                         const std::string& path, CallerInfo& info,
                                                         DoorFileTexts& texts);
// The file as rewritten, each line ended by CR LF: a field the visit
// changed from its value now, every other line as it was read (a number
// in range of its field in plain decimal, as the door has always written it).
[[nodiscard]] std::string FormatDoorFile(const DoorFileTexts& texts, const CallerInfo& start,
                                         const CallerInfo& now);
// Writes beside the file and renames over it, so the BBS never finds a
// truncated file. Returns 0 or the DOS error code of the failure.
[[nodiscard]] int WriteDoorFile(const std::string& path, const DoorFileTexts& texts,
                                const CallerInfo& start, const CallerInfo& now);

}  // namespace kavro
