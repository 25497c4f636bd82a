// The sysop console: the status window on rows 1-4 of the local screen, the
// hot keys, the chat with the caller and the shell.
#pragma once

#include <cstdint>

#include "term/terminal.h"

namespace kavro {

void ShowStatusLine(Terminal& term);
void RefreshStatusBar(Terminal& term);
void HideStatusLine(Terminal& term);
void ShowHotKeyHelp(Terminal& term);
// Acts on the scan code of an extended local key.
void HandleSysopKey(Terminal& term, uint8_t scan_code);
void SysopChat(Terminal& term);
void DosShell(Terminal& term);

}  // namespace kavro
