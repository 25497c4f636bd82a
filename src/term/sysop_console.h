// The sysop console: the status window on rows 1-4 of the local screen, the
// hot keys, the chat with the caller and the shell.
#pragma once

#include <cstdint>

#include "core/visit.h"

namespace kavro {

void ShowStatusLine(Visit& visit);
void RefreshStatusBar(Visit& visit);
void HideStatusLine(Visit& visit);
void ShowHotKeyHelp(Visit& visit);
// Acts on the scan code of an extended local key.
void HandleSysopKey(Visit& visit, uint8_t scan_code);
void SysopChat(Visit& visit);
void DosShell(Visit& visit);

}  // namespace kavro
