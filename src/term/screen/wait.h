// The one wait: where the caller's line and the sysop's console meet. It
// merges the local keyboard and the caller's line, watches carrier and
// clock, hands the sysop's extended keys to the hot keys and runs the
// low-time hook; every prompt, pause and chat waits here, and nothing else
// joins the two sides. Waits block in poll() until a key arrives or the
// next whole second, so an idle door uses no CPU.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "term/terminal.h"

namespace kavro {

constexpr int32_t kInactivitySeconds = 120;
constexpr int32_t kLowTimeSeconds = 60;

// What ends a wait besides a key, and what it does while it waits. Every
// prompt, the chat and the emergency withdrawal's question wait through
// WaitUntilInput with their own rules.
struct WaitRules {
  // No key for longer than this ends the wait with ExitNow; 0 never.
  int32_t inactivity_seconds = kInactivitySeconds;
  // Time left at or below this ends the wait with ExitNow; nothing never.
  std::optional<int32_t> ends_at_seconds_left = kLowTimeSeconds;
  // The status window's figures are brought up to date when the wait ends.
  bool refresh_status = true;
  // A wait that ends on low time runs the terminal's low-time hook.
  bool offer_low_time = true;
  // The wait notes its start with a look at the carrier of its own, so a
  // caller found gone is reported once for that look and once in the loop;
  // the chat only looks in the loop.
  bool look_at_start = true;
  // Called on every look at the clock, before the test for a key (the
  // editor's spinner).
  std::function<void(const TimeFigures&)> on_look;
  // A pause: the wait also ends, ExitNow untouched, once this many
  // milliseconds of the clock have passed; 0 never.
  int32_t ends_after_ms = 0;
};

// Blocks until a key is ready on either side or ExitNow is set, looking at
// carrier and the clock at least once a second.
TimeFigures WaitUntilInput(Terminal& term, const WaitRules& rules);

// Seconds used and left from the time window; sets ExitNow on a lost carrier.
TimeFigures CheckCarrier(Terminal& term);
// The same figures without a look at the line (for the end of the visit,
// when the line is already closed).
TimeFigures TimeFiguresNow(const Terminal& term);
bool InputReady(Terminal& term);
// One local key; an extended key is handed to the sysop's hot keys and gives 0.
uint8_t GetKey(Terminal& term);
// WaitUntilInput with the prompts' rules: 120 s of inactivity or a minute
// left end it, and low time runs the low-time hook.
TimeFigures WaitForInput(Terminal& term);
// A line end (CR, LF, CR LF, CR NUL) that comes within this long after a
// one-key answer, with nothing between, belongs to that key: a client in
// line mode sends every key with one. So may a fast Enter typed after the
// key in character mode.
constexpr int64_t kAnswerLineEndMs = 50;

// The key step for a one-key answer (a menu key, y/n): local keyboard
// first, then the line; letters upper-cased. Nothing when neither side
// holds a key. A printable key from the line other than a digit makes the
// line end that follows it at once part of it: dropped, never the next
// prompt's Enter. (An amount is read a digit at a time through here, and
// ends on its own Enter.) The pause's key and a pick's last key are
// answers the same way.
std::optional<uint8_t> TakeKey(Terminal& term);
// The key step as a prompt takes it: `answer` says whether a line key that
// is a one-key answer owns the line end after it; `from_line`, when given,
// tells whether the key came from the caller's line.
std::optional<uint8_t> TakeKey(Terminal& term, bool answer, bool* from_line = nullptr);
// The caller's line's next key as typed (not upper-cased), the line end
// of a one-key answer taken out; nothing when none is held or there is no
// line. For a reader of its own, the chat.
std::optional<uint8_t> TakeLineKey(Terminal& term);
// Blocks until input is ready, ExitNow is set, or timeout_ms has passed.
void BlockForInput(Terminal& term, int timeout_ms);
// A pause the caller cannot cut short: keys typed meanwhile are read and
// dropped (a sysop's hot key still acts), and no key is waited for. It ends
// early, as every prompt's wait does, when the visit must end: a lost
// carrier, a stop signal, the sysop's quick exit, or a minute left (after
// the emergency withdrawal's offer, which may let it go on).
void PauseUnlessEnding(Terminal& term, int ms);

// The status window's figures brought up to date, after a look at the
// carrier (nothing while the window is hidden).
void RefreshStatusBar(Terminal& term);

}  // namespace kavro
