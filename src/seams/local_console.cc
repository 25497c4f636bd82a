// The local-only lines of the console and the end of the program on an
// input/output failure, shared by every console kind.
#include "seams/local_console.h"

#include "util/dos_error.h"
#include "util/failure_report.h"
#include "util/program_end.h"

namespace kavro {

void LocalConsole::LocalText(std::string_view text) {
  screen_.Write(text);
  local_pending_.append(text);
}

void LocalConsole::LocalLine(std::string_view text, LocalKind kind) {
  LocalText(text);
  screen_.Write("\r\n");
  LocalOnlyLine(local_pending_, kind);
  local_pending_.clear();
}

std::string EndingFailureLine(int dos_code, int exit_code) {
  return FailureLine(dos_code, "exit code " + std::to_string(exit_code & 0xFF));
}

void RunTimeError(LocalConsole& console, int error_code) {
  console.LocalLine("Runtime error " + std::to_string(error_code) + ": " +
                    std::string(DosErrorText(error_code)) + ".");
  console.LocalLine(EndingFailureLine(error_code, error_code), LocalKind::kFailure);
  console.Present();
  EndProgram(error_code);
}

}  // namespace kavro
