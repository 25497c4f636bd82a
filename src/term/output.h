// The output layer: the only writer of caller-visible text. Every text goes
// to the caller's line (one write per text) and is mirrored on the local
// screen; colours become ANSI sequences or nothing; display files are shown
// with their substitution codes.
#pragma once

#include <string>
#include <string_view>

#include "core/visit.h"

namespace kavro {

void SendText(Visit& visit, std::string_view text);
void SendDisplayText(Visit& visit, std::string_view text);
void NewLine(Visit& visit);         // LF then CR; empties LastOutputLine
void DisplayNewLine(Visit& visit);
void PrintLine(Visit& visit, std::string_view text);
void DisplayPrintLine(Visit& visit, std::string_view text);
std::string ColorCode(const Visit& visit, int colour);
void SetColor(Visit& visit, int colour);
void ClearScreen(Visit& visit);
void SwitchLocalConsole(Visit& visit);
void ShowRipScreen(Visit& visit, std::string_view base_name);
void ShowDisplayFile(Visit& visit, std::string_view base_name);

// A line for the local screen only (start-up failures, hang-up notes, the
// log transfer): never sent to the caller.
void LocalText(Visit& visit, std::string_view text);
void LocalLine(Visit& visit, std::string_view text);

}  // namespace kavro
