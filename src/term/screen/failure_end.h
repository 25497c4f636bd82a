// The end of a visit on a failure the door reports itself. The sysop's
// side is the console's (the failure line, seams/local_console); the
// caller, while the line is still open, gets one plain line, beside the
// design's own message where it gives one, so that nobody is left at a
// line that just goes quiet.
#pragma once

#include "term/terminal.h"

namespace kavro {

inline constexpr char kRecordsFailedLine[] =
    "The bank cannot open its records just now; please tell the sysop.";

// The caller's line, once per visit, while the caller is there to read it
// (the line open, the carrier up, or the caller at the local console),
// with "< ENTER >" and a wait of at most 30 seconds for a key, so that the
// line is read before the host takes the screen back.
void TellCallerOfFailure(Terminal& term);

// A record that cannot be read or written for any reason but another
// node holding it (access denied, a read-only file system, a full or
// failing disk): the caller is told, and the visit ends as the run-time
// error of that DOS code.
[[noreturn]] void EndOnFailedRecords(Terminal& term, int code);

}  // namespace kavro
