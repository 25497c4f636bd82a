// The output layer: the only writer of caller-visible text. Every text goes
// to the caller's line (one write per text) and is mirrored on the local
// screen; colours become ANSI sequences or nothing; display files are shown
// with their substitution codes.
#pragma once

#include <string>
#include <string_view>

#include "term/terminal.h"

namespace kavro {

void SendText(Terminal& term, std::string_view text);
void SendDisplayText(Terminal& term, std::string_view text);
void NewLine(Terminal& term);  // LF then CR; empties LastOutputLine
void DisplayNewLine(Terminal& term);
void PrintLine(Terminal& term, std::string_view text);
void DisplayPrintLine(Terminal& term, std::string_view text);
std::string ColorCode(const Terminal& term, int colour);
void SetColor(Terminal& term, int colour);
void ClearScreen(Terminal& term);
void SwitchLocalConsole(Terminal& term);
void ShowRipScreen(Terminal& term, std::string_view base_name);
// The display file of that name in FPATH as the caller's graphics mode
// wants it (.RIP, .ANS or .BBS); false when there is none to read.
bool SendDisplayFile(Terminal& term, std::string_view base_name);

// A line for the local screen only (start-up failures, hang-up notes, the
// log transfer): never sent to the caller.
void LocalText(Terminal& term, std::string_view text);
void LocalLine(Terminal& term, std::string_view text, LocalKind kind = LocalKind::kNote);

}  // namespace kavro
