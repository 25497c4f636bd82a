// The node's activity log (FPATH + "KVRLOG." + node) and its transfer into
// the usage log shared by every node.
#pragma once

#include <string>
#include <string_view>

#include "core/visit.h"

namespace kavro {

// Appends one line to the node's activity log: stamped lines open and close
// a visit, every other event is a continuation line. A log that cannot be
// opened loses the line silently.
void WriteActivityLog(Visit& visit, bool stamped, std::string_view text);
// WriteActivityLog when USLOG is on; the usual way any module logs.
void LogEvent(Visit& visit, bool stamped, std::string_view text);
// FPATH + "KVRLOG." + the node number.
std::string ActivityLogPath(const Visit& visit);
// Appends the activity log to the usage log under KAVRO.LCK and deletes it.
void TransferActivityLog(Visit& visit, const std::string& usage_log,
                         const std::string& activity_log);

}  // namespace kavro
