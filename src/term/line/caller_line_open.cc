// The caller's line put in front of the raw line, with the real steady
// clock and a poll() on the line for the probe's wait.
#include "term/line/caller_line_open.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "term/line/com_ports.h"
#include "util/program_end.h"
#include "util/safe_open.h"
#include "util/text.h"

namespace kavro {
namespace {

// The steady clock never steps when the system time is set, so gaps between keys and the probe's
// answer time stay true; only differences between two readings mean anything.
int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

bool IsPseudoTerminal(int fd) {
  struct stat st {};
  // The tests run in this order because st is filled only once fstat succeeds, and st_rdev names a
  // device only for a device node.
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || !isatty(fd)) return false;
  return major(st.st_rdev) >= 136 && major(st.st_rdev) <= 143;
}

LineFacts FactsOfDevice(const std::string& device, bool from_door_file) {
  LineFacts facts;
  if (device == "STDIO") {
    // Both descriptors must be of the same kind: a socket on 0 with a pipe on 1 stays kOther, and
    // serial stays false.
    if (IsSocket(0) && IsSocket(1)) {
      facts.socket = true;
      facts.origin = LineOrigin::kStdioSocket;
    } else if (IsPseudoTerminal(0) && IsPseudoTerminal(1)) {
      facts.origin = LineOrigin::kPseudoTerminal;
    }
    return facts;
  }
  int fd = -1;
  if (!ParseDescriptor(device, fd)) {
    facts.serial = true;
    return facts;
  }
  if (IsSocket(fd)) {
    facts.socket = true;
    // The distinction decides who speaks first: under AUTO a configured socket gets active telnet,
    // a host's socket passive.
    facts.origin = from_door_file ? LineOrigin::kHostSocket : LineOrigin::kConfiguredSocket;
  } else if (IsPseudoTerminal(fd)) {
    facts.origin = LineOrigin::kPseudoTerminal;
  }
  return facts;
}

std::unique_ptr<CallerLine> OpenForCaller(std::unique_ptr<Line> raw,
                                          const CallerLineChoice& choice) {
  const LineFacts facts = FactsOfDevice(choice.device, choice.from_door_file);
  const TelnetUse telnet = ChooseTelnet(choice.telnet, facts.origin, choice.host_speaks_telnet);
  auto line = std::make_unique<CallerLine>(std::move(raw), telnet, SteadyMs);
  // The program-end list may outlive the line, so it gets the callback that does nothing once the
  // line is gone.
  AtProgramEnd(line->FlushIfAlive());
  line->MeasureKeyGaps(!facts.serial);
  // This must come before NoteLine, whose note opens with the phrase.
  line->SetTelnetWhy(TelnetWhy(choice.telnet, facts.origin, choice.host_speaks_telnet));
  if (std::optional<Charset> charset =
          ChooseCharset(choice.charset, choice.ansi, choice.rip, Askable(facts.origin, telnet))) {
    line->UseCharset(*charset);
    line->NoteLine(FixedCharsetWhy(choice.charset, choice.ansi, choice.rip));
    return line;
  }
  const int fd = line->WaitFd();
  // The lambda holds only the descriptor's number, so it keeps no pointer back into the line that
  // stores it.
  line->StartCharsetProbe([fd](int ms) {
    // A line without a wake-up descriptor still waits out the time asked,
    // rather than letting the probe's loop spin.
    if (fd < 0) return std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    pollfd wait{fd, POLLIN, 0};
    // Only a signal repeats the poll; input, a timeout or another error returns to the line's own
    // wait for the probe.
    while (poll(&wait, 1, ms) < 0 && errno == EINTR) {
    }
  });
  return line;
}

}  // namespace kavro
