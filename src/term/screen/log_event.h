// The activity log as the terminal's layer and the features above it write
// it: the node's log file named by the settings and the caller's node.
#pragma once

#include <string>
#include <string_view>

#include "term/terminal.h"

namespace kavro {

// FPATH + "KVRLOG." + the node number.
std::string ActivityLogPath(const Terminal& term);
// WriteActivityLog into this node's activity log.
void WriteActivityLog(Terminal& term, bool stamped, std::string_view text);
// WriteActivityLog when USLOG is on; the usual way any module logs.
void LogEvent(Terminal& term, bool stamped, std::string_view text);
// A line for the sysop that the activity log keeps too (continuation
// prefix): written there once, and shown on the local screen as a line the
// log already holds, so a headless door whose standard error is the
// caller's does not copy it into the log a second time.
void LogAndShow(Terminal& term, std::string_view text);

}  // namespace kavro
