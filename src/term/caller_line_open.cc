// The caller's line put in front of the raw line, with the real steady
// clock and a poll() on the line for the probe's wait.
#include "term/caller_line_open.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <utility>

#include "term/com_ports.h"
#include "util/program_end.h"
#include "util/safe_open.h"
#include "util/text.h"

namespace kavro {
namespace {

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

LineFacts FactsOfDevice(const std::string& device, bool from_door_file) {
  LineFacts facts;
  if (device == "STDIO") {
    facts.socket = IsSocket(0) && IsSocket(1);
    return facts;
  }
  int fd = -1;
  if (!ParseDescriptor(device, fd) || !IsSocket(fd)) return facts;
  facts.socket = true;
  facts.origin = from_door_file ? LineOrigin::kHostSocket : LineOrigin::kConfiguredSocket;
  return facts;
}

std::unique_ptr<CallerLine> OpenForCaller(std::unique_ptr<Line> raw,
                                          const CallerLineChoice& choice) {
  const LineFacts facts = FactsOfDevice(choice.device, choice.from_door_file);
  auto line = std::make_unique<CallerLine>(std::move(raw), ChooseTelnet(choice.telnet, facts.origin),
                                           SteadyMs);
  AtProgramEnd(line->FlushIfAlive());
  if (std::optional<Charset> charset =
          ChooseCharset(choice.charset, choice.ansi, choice.rip, facts.socket)) {
    line->UseCharset(*charset);
    return line;
  }
  const int fd = line->WaitFd();
  line->ProbeCharset([fd](int ms) {
    // A line without a wake-up descriptor still waits out the time asked,
    // rather than letting the probe's loop spin.
    if (fd < 0) return std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    pollfd wait{fd, POLLIN, 0};
    while (poll(&wait, 1, ms) < 0 && errno == EINTR) {
    }
  });
  return line;
}

}  // namespace kavro
