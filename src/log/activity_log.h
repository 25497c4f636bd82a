// The node's activity log (FPATH + "KVRLOG." + node) and its transfer into
// the usage log shared by every node.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "seams/local_console.h"
#include "storage/lock_file.h"
#include "util/clock.h"

namespace kavro {

// directory + "KVRLOG." + the node number.
std::string ActivityLogPath(const std::string& directory, uint16_t node);
// Appends one line to the activity log at path: stamped lines open and
// close a visit, every other event is a continuation line. Control
// characters in the text are written as visible escapes (VisibleText). A
// log that cannot be opened loses the line silently; one that cannot be
// written ends the program with the error's number.
void WriteActivityLog(Clock& clock, LocalConsole& console, const std::string& path, bool stamped,
                      std::string_view text);
// The same for a continuation line, reporting instead of ending the
// program: false when the line could not be added (it is then not there,
// or not whole).
bool AppendActivityLine(const std::string& path, std::string_view text);
// A stamped line, reporting instead of ending the program: false when the
// line could not be added (the sysop's tool tells its user).
bool AppendStampedLine(Clock& clock, const std::string& path, std::string_view text);
// AcquireLockFile with the wait shown on the local screen: a star per try
// between brackets, and the sysop's alarm for a lock judged stale.
void AcquireLockFile(LockFile& lock, LocalConsole& console);
// Appends the activity log to the usage log under KAVRO.LCK and deletes it.
void TransferActivityLog(Clock& clock, LocalConsole& console, const std::string& usage_log,
                         const std::string& activity_log);

}  // namespace kavro
