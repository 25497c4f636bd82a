// The input layer: merges the local keyboard and the caller's line, watches
// carrier and clock while it waits, and offers the door's prompt styles.
// Waits block in poll() until a key arrives or the next whole second, so an
// idle door uses no CPU.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/visit.h"

namespace kavro {

constexpr int32_t kInactivitySeconds = 120;
constexpr int32_t kLowTimeSeconds = 60;

struct TimeFigures {
  int32_t used = 0;
  int32_t left = 0;
};

// Seconds used and left from the time window; sets ExitNow on a lost carrier.
TimeFigures CheckCarrier(Visit& visit);
bool InputReady(Visit& visit);
// One local key; an extended key is handed to the sysop console and gives 0.
uint8_t GetKey(Visit& visit);
// Blocks until a key is ready on either side or ExitNow is set; runs the
// emergency withdrawal when it ends with ExitNow.
TimeFigures WaitForInput(Visit& visit);
// The key step: local keyboard first, then the line; letters upper-cased.
// Nothing when neither side holds a key.
std::optional<uint8_t> TakeKey(Visit& visit);
// Blocks until input is ready, ExitNow is set, or timeout_ms has passed.
void BlockForInput(Visit& visit, int timeout_ms);

void PressEnter(Visit& visit);
bool AskYesNo(Visit& visit, bool default_yes);
std::string EditField(Visit& visit, int max_length, bool masked);
std::string EditText(Visit& visit, int length, bool letters);

}  // namespace kavro
