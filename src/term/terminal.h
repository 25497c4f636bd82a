// The caller's terminal: the platform seams a visit talks through, what
// the output layer remembers, the caller's time window and the flags every
// prompt honours. Everything from the output layer up works on a Terminal;
// the caller it serves and the sysop's settings are bound to it because the
// status window, the display files' codes and the sysop's time keys show or
// change them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/bbs_transfers.h"
#include "host/caller_info.h"
#include "seams/line.h"
#include "seams/local_console.h"
#include "seams/random.h"
#include "storage/settings.h"
#include "term/line/com_ports.h"
#include "term/output_state.h"
#include "util/clock.h"

namespace kavro {

// The caller's allowance, in seconds after midnight and seconds (32-bit,
// signed). Seconds used and left are derived from it and the time of day.
struct TimeWindow {
  int32_t WindowStart = 0;
  int32_t WindowLength = 3600;
};

struct TimeFigures {
  int32_t used = 0;
  int32_t left = 0;
};

struct Terminal;

// What the one wait keeps between two keys of the caller's line: a key
// taken as a one-key answer (a menu key, y/n, a pause, a pick) owns the
// line end that follows it at once, which a client in line mode sends with
// it (see term/screen/wait.h); a key read to see whether it is that line end
// waits here for the next prompt.
struct LineKeys {
  bool after_answer = false;
  std::optional<uint8_t> ahead;
};

// Run by a wait that ends because the caller's time is about to run out
// (the carrier still up): the layer above installs the emergency
// withdrawal here, so that it is offered at whichever prompt is waiting.
using LowTimeHook = std::function<void(Terminal&, const TimeFigures&)>;

struct Terminal {
  Terminal(Clock& clock, LocalConsole& console, RandomSource& random, CallerInfo& caller,
           const Settings& settings)
      : clock(clock), console(console), random(random), caller(caller), settings(settings) {}
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  Clock& clock;
  LocalConsole& console;
  RandomSource& random;
  std::unique_ptr<Line> line;  // null while no port is open (and in LocalMode)
  PortTable ports = DefaultPortTable();

  CallerInfo& caller;
  const Settings& settings;

  OutputState out;
  TimeWindow window;
  LowTimeHook low_time;

  LineKeys line_keys;

  bool ExitNow = false;
  bool SpecialEffects = false;
  bool StatusShown = false;
  bool InChat = false;
  // The visit's end has closed the caller's line: nothing more reaches it.
  bool line_closed = false;
  // The caller has been told that the visit ends on a failure.
  bool failure_told = false;

  std::string program_path;  // where the binary was started from

  // Which transfers with the BBS the host will take back, and the caller as
  // the drop file gave them, from which what the visit has already moved is
  // measured. Every transfer is open until a drop file says otherwise.
  BbsTransfers bbs = EveryTransfer();
  CallerInfo bbs_start;
};

void SetTimeWindow(Terminal& term, int32_t start, int32_t length);
// Start LogonSeconds, length 60 x TimeLimitMinutes + ExtraSeconds (32-bit).
void ResetTimeWindow(Terminal& term);

}  // namespace kavro
