// The input layer. Every wait blocks in poll() on the caller's line and the
// local keyboard, never longer than to the next whole second of the clock,
// so that carrier, inactivity, time left and the spinner are looked at as
// often as the term needs while an idle door uses no CPU.
#include "term/input.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include "term/caller_line.h"
#include "term/failure_end.h"
#include "term/output.h"
#include "term/sysop_console.h"
#include "util/stop_signals.h"
#include "util/text.h"
#include "util/wait_tick.h"

namespace kavro {
namespace {

constexpr uint8_t kBackspace = 8;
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

// The key step; `answer` makes a line key that AnswerKey takes a one-key
// answer. `from_line` tells where the key came from.
std::optional<uint8_t> TakeKeyAs(Terminal& term, bool answer, bool* from_line = nullptr) {
  if (from_line) *from_line = false;
  if (term.console.KeyReady()) return Upper(GetKey(term));
  if (!LineOpen(term)) return std::nullopt;
  std::optional<uint8_t> key = NextLineKey(term);
  if (!key) return std::nullopt;
  if (from_line) *from_line = true;
  if (answer && AnswerKey(*key)) term.line_keys.after_answer = true;
  return Upper(*key);
}

}  // namespace

TimeFigures TimeFiguresNow(const Terminal& term) {
  return Figures(term.window, SecondsOfDay(term.clock));
}

TimeFigures CheckCarrier(Terminal& term) {
  // A visit at the console has no line to lose; a stop signal from the BBS
  // ends it as a hang-up ends a caller's.
  if (CarrierLost(term) || (term.out.LocalMode && StopSignalled())) {
    term.ExitNow = true;
    LocalLine(term, "[USER HUNG-UP]");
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

std::optional<uint8_t> TakeKey(Terminal& term) { return TakeKeyAs(term, true); }

std::optional<uint8_t> TakeLineKey(Terminal& term) {
  if (!LineOpen(term)) return std::nullopt;
  return NextLineKey(term);
}

void PressEnter(Terminal& term) {
  SetColor(term, 15);
  SendText(term, "< ENTER >");
  WaitForInput(term);
  // Whatever key goes on, the line end typed after it is its own.
  bool from_line = false;
  const std::optional<uint8_t> key = TakeKeyAs(term, false, &from_line);
  if (from_line && key != kEnter) term.line_keys.after_answer = true;
  SendText(term, RepeatText("\b \b", 9));
}

bool AskYesNo(Terminal& term, bool default_yes) {
  SetColor(term, 15);
  SendText(term, default_yes ? "[Y/n]" : "[y/N]");
  std::optional<uint8_t> key;
  do {
    WaitForInput(term);
    key = TakeKey(term);
  } while (!term.ExitNow && !(key && (*key == kEnter || *key == 'Y' || *key == 'N')));
  SendText(term, RepeatText("\b \b", 5));
  bool no = term.ExitNow || *key == 'N' || (*key == kEnter && !default_yes);
  PrintLine(term, no ? "No! " : "Yes!");
  return !no;
}

std::string EditField(Terminal& term, int max_length, bool masked) {
  std::string text;
  if (term.ExitNow) return text;
  const std::size_t n = static_cast<std::size_t>(max_length);
  // Never moved to a bigger buffer, so that a caller who wipes a masked
  // entry (a password) wipes every copy of it.
  text.reserve(n);
  SetColor(term, 15);
  SendText(term, ">" + std::string(n + 1, ' ') + std::string(n + 1, '\b'));
  SetColor(term, 14);
  while (!term.ExitNow) {
    WaitForInput(term);
    std::optional<uint8_t> key = TakeKeyAs(term, false);
    if (term.ExitNow) break;
    if (!key) continue;
    if (*key == kEnter) {
      NewLine(term);
      break;
    }
    if (*key == kBackspace) {
      if (!text.empty()) {
        text.pop_back();
        SendText(term, "\b \b");
      }
    } else if (*key >= 32 && *key <= 95 && text.size() < n) {
      text += static_cast<char>(*key);
      SendText(term, masked ? std::string("X") : std::string(1, static_cast<char>(*key)));
    }
  }
  if (term.ExitNow) NewLine(term);
  return text;
}

std::string EditText(Terminal& term, int length, bool letters) {
  static constexpr std::array<char, 4> kSpinner = {'-', '+', '*', '+'};
  const bool effects = term.SpecialEffects;
  const std::size_t n = static_cast<std::size_t>(length);
  std::size_t spin = 0;
  std::optional<int32_t> last_spin_used;
  std::string text;
  if (term.ExitNow) return text;

  auto spinner = [&] { return std::string(1, kSpinner[spin]); };
  SetColor(term, 15);
  SendText(term, ">>" + std::string(n, ' ') + std::string(n, '\b'));
  if (!effects) SendText(term, "\b");

  // The spinner turns once a second while the editor waits; no emergency
  // withdrawal is offered inside the editor.
  WaitRules rules;
  rules.offer_low_time = false;
  if (effects) {
    rules.on_look = [&](const TimeFigures& figures) {
      if (last_spin_used == figures.used) return;
      SetColor(term, 4);
      SendText(term, "\b" + spinner());
      spin = (spin + 1) % kSpinner.size();
      last_spin_used = figures.used;
    };
  }
  while (!term.ExitNow) {
    WaitUntilInput(term, rules);
    bool from_line = false;
    std::optional<uint8_t> key = TakeKeyAs(term, false, &from_line);
    if (term.ExitNow) break;
    if (!key) continue;
    const uint8_t k = *key;
    const bool is_letter = k >= 'A' && k <= 'Z';
    const bool is_digit = k >= '0' && k <= '9';
    if (is_letter || is_digit) {
      if (effects) SendText(term, "\b");
      if (text.size() < n && is_letter == letters) {
        text += static_cast<char>(k);
        SetColor(term, 14);
        SendText(term, std::string(1, static_cast<char>(k)));
      }
    } else if (k == kEnter) {
      if (effects) SendText(term, "\b");
    } else if (k == kBackspace) {
      if (!text.empty()) {
        text.pop_back();
        SendText(term, effects ? "\b  \b\b\b" : "\b \b");
      } else if (effects) {
        SendText(term, "\b");
      }
    } else {
      continue;  // not a key this editor takes
    }
    if (effects) SetColor(term, 4);
    if (text.size() == n) {
      // A pick ends on its last key, without Enter: that key is an answer.
      if (from_line) term.line_keys.after_answer = true;
      NewLine(term);
      break;
    }
    if (effects) SendText(term, spinner());
  }
  if (term.ExitNow) NewLine(term);
  return text;
}

}  // namespace kavro
