// The screens at the door's edges and the ones every menu shares: the usage
// screens, the sponsor list, the news display file with its pause, the
// sysop's system-information screen and the time-on line.
#pragma once

#include <string>
#include <string_view>

#include "term/terminal.h"

namespace kavro {

// Local screen only; ends the program with exit code 0.
[[noreturn]] void ShowUsage(Terminal& term);
// The sysop's usage screen of today's command line (--help): the options,
// the drop-file formats and where to read more. Plain text, lines ending in
// a line feed.
std::string_view HelpText();
// The version the door shows: "2.10/RIP".
std::string_view DoorVersion();
// True when the file was opened and shown.
bool ShowSponsors(Terminal& term, const std::string& path, int header_colour, int list_colour);
// A display file (SendDisplayFile), then the status window drawn again over
// it and the Enter pause; nothing when there is no such file.
void ShowDisplayFile(Terminal& term, std::string_view base_name);
void ShowSystemInfo(Terminal& term);
// "You have been on for ..." with the time figures; nothing once the visit
// is ending.
void ShowTimeOn(Terminal& term);

}  // namespace kavro
