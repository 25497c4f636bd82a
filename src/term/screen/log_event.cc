// The terminal's way into the node's activity log.
#include "term/screen/log_event.h"

#include "log/activity_log.h"
#include "term/screen/output.h"

namespace kavro {

std::string ActivityLogPath(const Terminal& term) {
  return ActivityLogPath(term.settings.FPATH, term.caller.NodeNumber);
}

void WriteActivityLog(Terminal& term, bool stamped, std::string_view text) {
  WriteActivityLog(term.clock, term.console, ActivityLogPath(term), stamped, text);
}

void LogEvent(Terminal& term, bool stamped, std::string_view text) {
  if (term.settings.USLOG) WriteActivityLog(term, stamped, text);
}

void LogAndShow(Terminal& term, std::string_view text) {
  if (!term.settings.USLOG) {
    LocalLine(term, text);
    return;
  }
  WriteActivityLog(term, false, text);
  LocalLine(term, text, LocalKind::kLogged);
}

}  // namespace kavro
