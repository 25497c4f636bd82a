// The one owner of a visit's state. Every module works on the visit it is
// handed by reference; the platform seams (clock, local console, caller
// line) are reached through it, so tests build a visit over fakes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/settings.h"
#include "host/caller_info.h"
#include "storage/account_record.h"
#include "term/com_ports.h"
#include "term/line.h"
#include "term/local_console.h"
#include "term/output_state.h"
#include "util/clock.h"

namespace kavro {

// The caller's allowance, in seconds after midnight and seconds (32-bit,
// signed). Seconds used and left are derived from it and the time of day.
struct TimeWindow {
  int32_t WindowStart = 0;
  int32_t WindowLength = 3600;
};

struct Visit {
  Visit(Clock& clock, LocalConsole& console) : clock(clock), console(console) {}

  Clock& clock;
  LocalConsole& console;
  std::unique_ptr<Line> line;  // null while no port is open (and in LocalMode)

  CallerInfo caller;
  Settings settings;
  AccountRecord account;
  // The caller's record as LoadAccount found it, and its number in the
  // file, so that the save applies this visit's changes to whatever other
  // nodes have written to the record meanwhile.
  AccountRecord account_at_load;
  int32_t account_index = -1;
  TimeWindow window;
  PortTable ports = DefaultPortTable();
  OutputState out;

  bool ExitNow = false;
  bool SpecialEffects = false;
  bool MenuShownBefore = false;
  bool StatusShown = false;
  bool InChat = false;

  std::string door_file_path;  // the command line's argument, used unchanged
  std::string program_path;    // where the binary was started from
};

void SetTimeWindow(Visit& visit, int32_t start, int32_t length);
// Start LogonSeconds, length 60 x TimeLimitMinutes + ExtraSeconds (32-bit).
void ResetTimeWindow(Visit& visit);

}  // namespace kavro
