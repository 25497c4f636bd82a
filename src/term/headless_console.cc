// Headless local-only lines: one write per line to standard error.
#include "term/headless_console.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "term/cp437.h"

namespace kavro {

void WriteLocalLineToStandardError(std::string_view line) {
  std::string text = Cp437ToUtf8(line);
  text += '\n';
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to report that the report failed
    done += static_cast<size_t>(n);
  }
}

void HeadlessConsole::LocalOnlyLine(std::string_view line) { WriteLocalLineToStandardError(line); }

}  // namespace kavro
