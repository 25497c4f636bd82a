// The caller's side of a failure's end.
#include "term/screen/failure_end.h"

#include "term/screen/output.h"
#include "term/screen/wait.h"

namespace kavro {
namespace {

// The longest a failing visit waits for its caller to read the line.
constexpr int32_t kReadingMs = 30000;

// A host clears its screen the moment the door is gone: the caller gets
// "< ENTER >" and the visit waits for a key, at most kReadingMs, ending at
// once on a lost carrier or a stop signal. No low-time offer and no
// inactivity end: nothing may move any more, and the wait is bounded.
void LetCallerRead(Terminal& term) {
  SetColor(term, 15);
  SendText(term, "< ENTER >");
  WaitRules rules;
  rules.inactivity_seconds = 0;
  rules.ends_at_seconds_left = std::nullopt;
  rules.offer_low_time = false;
  rules.refresh_status = false;
  rules.ends_after_ms = kReadingMs;
  // A visit told to end (time up, the sysop's quick exit) still lets its
  // caller read; a lost carrier or a stop signal ends the wait as it starts.
  const bool ending = term.ExitNow;
  term.ExitNow = false;
  WaitUntilInput(term, rules);
  term.ExitNow = term.ExitNow || ending;
  NewLine(term);
  if (term.line) term.line->Flush();
}

}  // namespace

void TellCallerOfFailure(Terminal& term) {
  if (term.failure_told || term.line_closed) return;
  if (!term.out.LocalMode && !(term.line && term.line->Carrier())) return;
  term.failure_told = true;
  SetColor(term, 14);
  if (!term.out.LastOutputLine.empty()) NewLine(term);
  PrintLine(term, kRecordsFailedLine);
  LetCallerRead(term);
}

void EndOnFailedRecords(Terminal& term, int code) {
  TellCallerOfFailure(term);
  RunTimeError(term.console, code);
}

}  // namespace kavro
