// The input layer. Every wait blocks in poll() on the caller's line and the
// local keyboard, never longer than to the next whole second of the clock,
// so that carrier, inactivity, time left and the spinner are looked at as
// often as the visit needs while an idle door uses no CPU.
#include "term/input.h"

#include <poll.h>

#include <array>
#include <cerrno>

#include "host/events.h"
#include "term/output.h"
#include "term/sysop_console.h"
#include "util/text.h"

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
void TestLimits(Visit& visit, const TimeFigures& figures, int32_t wait_start) {
  if (figures.used - wait_start > kInactivitySeconds) visit.ExitNow = true;
  if (figures.left <= kLowTimeSeconds) visit.ExitNow = true;
}

}  // namespace

TimeFigures CheckCarrier(Visit& visit) {
  if (!visit.out.LocalMode && visit.line && !visit.line->Carrier()) {
    visit.ExitNow = true;
    LocalLine(visit, "[USER HUNG-UP]");
  }
  return Figures(visit.window, SecondsOfDay(visit.clock));
}

bool InputReady(Visit& visit) {
  if (visit.console.KeyReady()) return true;
  return !visit.out.LocalMode && visit.line && visit.line->HasInput();
}

uint8_t GetKey(Visit& visit) {
  int key = visit.console.ReadKey();
  if (key != 0) return static_cast<uint8_t>(key);
  HandleSysopKey(visit, static_cast<uint8_t>(visit.console.ReadKey()));
  return 0;
}

void BlockForInput(Visit& visit, int timeout_ms) {
  visit.console.Present();
  std::array<pollfd, 2> fds{};
  int count = 0;
  if (!visit.out.LocalMode && visit.line && visit.line->WaitFd() >= 0)
    fds[count++] = {visit.line->WaitFd(), POLLIN, 0};
  if (visit.console.WaitFd() >= 0) fds[count++] = {visit.console.WaitFd(), POLLIN, 0};
  if (count == 0) {
    // Nothing to watch (a fake line or no keyboard): the pause is the wait.
    visit.clock.SleepMs(timeout_ms);
    return;
  }
  while (poll(fds.data(), count, timeout_ms) < 0 && errno == EINTR) {
  }
}

TimeFigures WaitForInput(Visit& visit) {
  TimeFigures figures = CheckCarrier(visit);
  const int32_t wait_start = figures.used;
  for (;;) {
    figures = CheckCarrier(visit);
    TestLimits(visit, figures, wait_start);
    if (InputReady(visit) || visit.ExitNow) break;
    BlockForInput(visit, visit.clock.MsToNextSecond());
  }
  RefreshStatusBar(visit);
  if (visit.ExitNow) EmergencyWithdrawal(visit, figures.used, figures.left);
  return figures;
}

std::optional<uint8_t> TakeKey(Visit& visit) {
  if (visit.console.KeyReady()) return Upper(GetKey(visit));
  uint8_t byte = 0;
  if (!visit.out.LocalMode && visit.line && visit.line->Receive(byte)) return Upper(byte);
  return std::nullopt;
}

void PressEnter(Visit& visit) {
  SetColor(visit, 15);
  SendText(visit, "< ENTER >");
  WaitForInput(visit);
  TakeKey(visit);
  SendText(visit, RepeatText("\b \b", 9));
}

bool AskYesNo(Visit& visit, bool default_yes) {
  SetColor(visit, 15);
  SendText(visit, default_yes ? "[Y/n]" : "[y/N]");
  std::optional<uint8_t> key;
  do {
    WaitForInput(visit);
    key = TakeKey(visit);
  } while (!visit.ExitNow && !(key && (*key == kEnter || *key == 'Y' || *key == 'N')));
  SendText(visit, RepeatText("\b \b", 5));
  bool no = visit.ExitNow || *key == 'N' || (*key == kEnter && !default_yes);
  PrintLine(visit, no ? "No! " : "Yes!");
  return !no;
}

std::string EditField(Visit& visit, int max_length, bool masked) {
  std::string text;
  if (visit.ExitNow) return text;
  const std::size_t n = static_cast<std::size_t>(max_length);
  SetColor(visit, 15);
  SendText(visit, ">" + std::string(n + 1, ' ') + std::string(n + 1, '\b'));
  SetColor(visit, 14);
  while (!visit.ExitNow) {
    WaitForInput(visit);
    std::optional<uint8_t> key = TakeKey(visit);
    if (visit.ExitNow) break;
    if (!key) continue;
    if (*key == kEnter) {
      NewLine(visit);
      break;
    }
    if (*key == kBackspace) {
      if (!text.empty()) {
        text.pop_back();
        SendText(visit, "\b \b");
      }
    } else if (*key >= 32 && *key <= 95 && text.size() < n) {
      text += static_cast<char>(*key);
      SendText(visit, masked ? std::string("X") : std::string(1, static_cast<char>(*key)));
    }
  }
  if (visit.ExitNow) NewLine(visit);
  return text;
}

std::string EditText(Visit& visit, int length, bool letters) {
  static constexpr std::array<char, 4> kSpinner = {'-', '+', '*', '+'};
  const bool effects = visit.SpecialEffects;
  const std::size_t n = static_cast<std::size_t>(length);
  std::size_t spin = 0;
  std::optional<int32_t> last_spin_used;
  std::string text;
  if (visit.ExitNow) return text;

  auto spinner = [&] { return std::string(1, kSpinner[spin]); };
  SetColor(visit, 15);
  SendText(visit, ">>" + std::string(n, ' ') + std::string(n, '\b'));
  if (!effects) SendText(visit, "\b");

  while (!visit.ExitNow) {
    TimeFigures figures = CheckCarrier(visit);
    const int32_t wait_start = figures.used;
    for (;;) {
      figures = CheckCarrier(visit);
      TestLimits(visit, figures, wait_start);
      if (effects && last_spin_used != figures.used) {
        SetColor(visit, 4);
        SendText(visit, "\b" + spinner());
        spin = (spin + 1) % kSpinner.size();
        last_spin_used = figures.used;
      }
      if (InputReady(visit) || visit.ExitNow) break;
      BlockForInput(visit, visit.clock.MsToNextSecond());
    }
    RefreshStatusBar(visit);
    std::optional<uint8_t> key = TakeKey(visit);
    if (visit.ExitNow) break;
    if (!key) continue;
    const uint8_t k = *key;
    const bool is_letter = k >= 'A' && k <= 'Z';
    const bool is_digit = k >= '0' && k <= '9';
    if (is_letter || is_digit) {
      if (effects) SendText(visit, "\b");
      if (text.size() < n && is_letter == letters) {
        text += static_cast<char>(k);
        SetColor(visit, 14);
        SendText(visit, std::string(1, static_cast<char>(k)));
      }
    } else if (k == kEnter) {
      if (effects) SendText(visit, "\b");
    } else if (k == kBackspace) {
      if (!text.empty()) {
        text.pop_back();
        SendText(visit, effects ? "\b  \b\b\b" : "\b \b");
      } else if (effects) {
        SendText(visit, "\b");
      }
    } else {
      continue;  // not a key this editor takes
    }
    if (effects) SetColor(visit, 4);
    if (text.size() == n) {
      NewLine(visit);
      break;
    }
    if (effects) SendText(visit, spinner());
  }
  if (visit.ExitNow) NewLine(visit);
  return text;
}

}  // namespace kavro
