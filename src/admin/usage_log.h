// The usage log read from its first line to its last in large blocks, each
// line handed on with its number, its date and the caller whose visit it
// is in. A year of a busy board is a million lines; nothing of the file is
// kept beyond the line being looked at.
//
// Dates: a stamped line carries its own. A continuation line is dated by
// the stamped line before it (a visit's events by its "entered" line, the
// lines a recovery writes before a visit's "entered" by the stamped line
// before them); one before any stamped line has no date.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "admin/bank_files.h"
#include "admin/log_lines.h"

namespace kavro {

struct UsageLine {
  uint64_t number = 0;  // from 1
  LogLine line;
  LogEvent event;
  LogTime time = 0;          // 0: no stamped line came before it
  std::string_view caller;   // the caller of the visit the line is in; empty outside one
};

// Calls each for every line. The file's state (missing, a link, a read
// error) is in the result; a missing log has no lines.
BankFile WalkUsageLog(const std::string& path, const std::function<void(const UsageLine&)>& each);

}  // namespace kavro
