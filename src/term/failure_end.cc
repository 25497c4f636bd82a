// The caller's side of a failure's end.
#include "term/failure_end.h"

#include "term/output.h"

namespace kavro {

// Tells the caller at most once that the records failed, skipping a closed or dropped line, before
// EndOnFailedRecords passes the code to RunTimeError.
void TellCallerOfFailure(Terminal& term) {
  if (term.failure_told || term.line_closed) return;
  if (!term.out.LocalMode && !(term.line && term.line->Carrier())) return;
  // Once set, WaitUntilInput no longer calls EndOnFailedRecords when WhileWaiting fails.
  term.failure_told = true;
  SetColor(term, 14);
  if (!term.out.LastOutputLine.empty()) NewLine(term);
  PrintLine(term, kRecordsFailedLine);
  if (term.line) term.line->Flush();
}

void EndOnFailedRecords(Terminal& term, int code) {
  TellCallerOfFailure(term);
  RunTimeError(term.console, code);
}

}  // namespace kavro
