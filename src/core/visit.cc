// The visit's parts put together, and the hook that lets any prompt of the
// terminal reach the emergency withdrawal of the banking features.
#include "core/visit.h"

#include <algorithm>
#include <cstdlib>

#include "bank/emergency.h"
#include "term/line/com_ports.h"
#include "util/safe_open.h"

namespace kavro {

Visit::Visit(Clock& clock, LocalConsole& console, RandomSource& random)
    : term(clock, console, random, caller, settings) {
  UseBook(std::make_unique<FileAccountBook>(account, settings, term.clock, journal));
}

void Visit::UseBook(std::unique_ptr<AccountBook> other) {
  book = std::move(other);
  term.low_time = EmergencyWithdrawalHook(*book);
}

std::string HostDataDirectory() {
  const char* directory = std::getenv("SBBSDATA");
  return directory ? directory : "";
}

int OpenedPort(const CallerInfo& caller) { return std::clamp<int>(caller.ComPort, 1, 4); }

LineSource UseDropLine(Visit& visit, bool stdin_carries) {
  const int port = OpenedPort(visit.caller);
  LineSource source = LineSource::kPortLine;
  if (auto device = LineDevice(DropLineOf(visit.drop, DescriptorIsOpen))) {
    ComSetDevice(visit.term.ports, port, *device);
    source = LineSource::kDropFile;
  } else if (visit.caller.CallerBps != 0 && ComGetPort(visit.term.ports, port).device.empty()) {
    source = stdin_carries ? LineSource::kStandardIo : LineSource::kNoLine;
    if (stdin_carries) ComSetDevice(visit.term.ports, port, "STDIO");
  }
  // At rate 0 no line is opened at all, whatever the file names.
  if (visit.caller.CallerBps == 0) source = LineSource::kLocal;
  visit.line_source = source;
  return source;
}

}  // namespace kavro
