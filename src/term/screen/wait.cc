// The one wait. Every wait blocks in poll() on the caller's line and the
// local keyboard, never longer than to the next whole second of the clock,
// so that carrier, inactivity, time left and the spinner are looked at as
// often as the term needs while an idle door uses no CPU.
#include "term/screen/wait.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include "term/console/status_window.h"
#include "term/line/caller_line.h"
#include "term/screen/failure_end.h"
#include "term/screen/sysop_keys.h"
#include "util/stop_signals.h"
#include "util/text.h"
#include "util/wait_tick.h"

namespace kavro {
namespace {

constexpr uint8_t kEnter = 13;

uint8_t Upper(uint8_t key) { return (key >= 'a' && key <= 'z') ? key - 32 : key; }

// Seconds used and left, with the midnight rule, in the 32-bit arithmetic
// the time window is kept in.
TimeFigures Figures(const TimeWindow& w, int32_t now) {
  uint32_t start = static_cast<uint32_t>(w.WindowStart);
  uint32_t length = static_cast<uint32_t>(w.WindowLength);
  uint32_t t = static_cast<uint32_t>(now);
  if (now < w.WindowStart)
    return {static_cast<int32_t>(86400u - start + t),
            static_cast<int32_t>(start + length - 86400u - t)};
  return {static_cast<int32_t>(t - start), static_cast<int32_t>(start + length - t)};
}

// The end of a wait: inactivity or low time set ExitNow.
void TestLimits(Terminal& term, const WaitRules& rules, const TimeFigures& figures,
                int32_t wait_start) {
  if (rules.inactivity_seconds > 0 && figures.used - wait_start > rules.inactivity_seconds)
    term.ExitNow = true;
  if (rules.ends_at_seconds_left && figures.left <= *rules.ends_at_seconds_left)
    term.ExitNow = true;
}

bool CarrierLost(Terminal& term) {
  return !term.out.LocalMode && term.line && !term.line->Carrier();
}

bool LineOpen(const Terminal& term) { return !term.out.LocalMode && term.line != nullptr; }

// The next key of the caller's line, with the line end that belongs to a
// one-key answer taken out. The gap is the line's own measure (the caller's
// line stamps each read); a line that does not know drops nothing.
std::optional<uint8_t> NextLineKey(Terminal& term) {
  LineKeys& keys = term.line_keys;
  if (keys.ahead) return std::exchange(keys.ahead, std::nullopt);
  uint8_t byte = 0;
  if (!term.line->Receive(byte)) return std::nullopt;
  if (std::exchange(keys.after_answer, false) && byte == kEnter) {
    const std::optional<int64_t> gap = GapBeforeLastKey(term.line.get());
    if (gap && *gap <= kAnswerLineEndMs && !term.line->Receive(byte)) return std::nullopt;
  }
  return byte;
}

// Whether the caller's line holds a key for the next prompt: after a
// one-key answer, the key that follows is read at once to see whether it
// is the answer's line end.
bool LineKeyReady(Terminal& term) {
  LineKeys& keys = term.line_keys;
  if (keys.ahead) return true;
  if (!term.line->HasInput()) return false;
  if (!keys.after_answer) return true;
  keys.ahead = NextLineKey(term);
  return keys.ahead.has_value() || term.line->HasInput();
}

// A key the key step gives a menu or a question as its whole answer: a
// printable character other than a digit. Digits are the exception
// because an amount is read one key at a time through the key step too,
// and its Enter is its own.
bool AnswerKey(uint8_t key) { return key >= 32 && key < 127 && !(key >= '0' && key <= '9'); }

}  // namespace

TimeFigures TimeFiguresNow(const Terminal& term) {
  return Figures(term.window, SecondsOfDay(term.clock));
}

TimeFigures CheckCarrier(Terminal& term) {
  // A visit at the console has no line to lose; a stop signal from the BBS
  // ends it as a hang-up ends a caller's.
  if (CarrierLost(term) || (term.out.LocalMode && StopSignalled())) {
    term.ExitNow = true;
    term.console.LocalLine("[USER HUNG-UP]", LocalKind::kNote);
  }
  return Figures(term.window, SecondsOfDay(term.clock));
}

bool InputReady(Terminal& term) {
  if (term.console.KeyReady()) return true;
  return LineOpen(term) && LineKeyReady(term);
}

uint8_t GetKey(Terminal& term) {
  int key = term.console.ReadKey();
  if (key != 0) return static_cast<uint8_t>(key);
  HandleSysopKey(term, static_cast<uint8_t>(term.console.ReadKey()));
  return 0;
}

void BlockForInput(Terminal& term, int timeout_ms) {
  term.console.Present();
  // What the caller has been sent leaves before the door waits for an answer.
  Line* line = term.out.LocalMode ? nullptr : term.line.get();
  if (line) {
    line->Flush();
    timeout_ms = CapWaitForLine(line, timeout_ms);
  }
  std::array<pollfd, 2> fds{};
  int count = 0;
  if (!term.out.LocalMode && term.line && term.line->WaitFd() >= 0)
    fds[count++] = {term.line->WaitFd(), POLLIN, 0};
  if (term.console.WaitFd() >= 0) fds[count++] = {term.console.WaitFd(), POLLIN, 0};
  if (count == 0) {
    // Nothing to watch (a fake line or no keyboard): the pause is the wait.
    term.clock.SleepMs(timeout_ms);
    return;
  }
  while (poll(fds.data(), count, timeout_ms) < 0 && errno == EINTR) {
  }
}

TimeFigures WaitUntilInput(Terminal& term, const WaitRules& rules) {
  TimeFigures figures =
      rules.look_at_start ? CheckCarrier(term) : Figures(term.window, SecondsOfDay(term.clock));
  const int32_t wait_start = figures.used;
  const int64_t start_ms = MsOfDay(term.clock);
  for (;;) {
    // What the visit keeps up while it waits (its journal's lease); a
    // failure there ends the visit as a record that cannot be written,
    // unless it is ending so already (the caller reading its line).
    if (int code = WhileWaiting(); code != 0 && !term.failure_told) EndOnFailedRecords(term, code);
    figures = CheckCarrier(term);
    TestLimits(term, rules, figures, wait_start);
    if (rules.on_look) rules.on_look(figures);
    if (InputReady(term) || term.ExitNow) break;
    int timeout_ms = term.clock.MsToNextSecond();
    if (rules.ends_after_ms > 0) {
      const int64_t left = rules.ends_after_ms - MsSince(start_ms, MsOfDay(term.clock));
      if (left <= 0) break;
      timeout_ms = static_cast<int>(std::min<int64_t>(timeout_ms, left));
    }
    BlockForInput(term, timeout_ms);
  }
  if (rules.refresh_status) RefreshStatusBar(term);
  // The hook itself leaves a caller who has hung up alone.
  if (term.ExitNow && rules.offer_low_time && term.low_time && figures.left <= kLowTimeSeconds)
    term.low_time(term, figures);
  return figures;
}

TimeFigures WaitForInput(Terminal& term) { return WaitUntilInput(term, WaitRules{}); }

void PauseUnlessEnding(Terminal& term, int ms) {
  WaitRules rules;
  rules.inactivity_seconds = 0;  // the caller is waiting for the door
  const int64_t start = MsOfDay(term.clock);
  while (!term.ExitNow) {
    const int64_t left = ms - MsSince(start, MsOfDay(term.clock));
    if (left <= 0) return;
    rules.ends_after_ms = static_cast<int32_t>(left);
    WaitUntilInput(term, rules);
    // Typed ahead: nothing typed during the pause answers what follows it.
    while (!term.ExitNow && InputReady(term)) TakeKey(term);
  }
}

std::optional<uint8_t> TakeKey(Terminal& term) { return TakeKey(term, true); }

std::optional<uint8_t> TakeKey(Terminal& term, bool answer, bool* from_line) {
  if (from_line) *from_line = false;
  if (term.console.KeyReady()) return Upper(GetKey(term));
  if (!LineOpen(term)) return std::nullopt;
  std::optional<uint8_t> key = NextLineKey(term);
  if (!key) return std::nullopt;
  if (from_line) *from_line = true;
  if (answer && AnswerKey(*key)) term.line_keys.after_answer = true;
  return Upper(*key);
}

std::optional<uint8_t> TakeLineKey(Terminal& term) {
  if (!LineOpen(term)) return std::nullopt;
  return NextLineKey(term);
}

void RefreshStatusBar(Terminal& term) {
  if (term.StatusShown) DrawStatusFigures(term, CheckCarrier(term));
}

}  // namespace kavro
