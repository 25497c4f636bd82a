// The sysop's hot keys, handed over by the one wait, and the two that talk
// to the caller: the chat and the shell's notices around the sysop's shell.
// The status window they show and refresh is the console's
// (term/console/status_window.h).
#pragma once

#include <cstdint>

#include "term/terminal.h"

namespace kavro {

void ShowHotKeyHelp(Terminal& term);
// Acts on the scan code of an extended local key.
void HandleSysopKey(Terminal& term, uint8_t scan_code);
void SysopChat(Terminal& term);
void DosShell(Terminal& term);

}  // namespace kavro
