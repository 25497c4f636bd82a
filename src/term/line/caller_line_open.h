// Puts the caller's line in front of the raw line the door opened: telnet
// as TELNT and the line's origin decide, and the character set as CHSET
// decides, probing the terminal when that is the rule.
#pragma once

#include <memory>
#include <string>

#include "seams/line.h"
#include "term/line/caller_line.h"
#include "term/line/caller_line_options.h"

namespace kavro {

struct CallerLineChoice {
  TelnetSetting telnet = TelnetSetting::kAuto;
  CharsetSetting charset = CharsetSetting::kAuto;
  bool ansi = true;  // the door file's graphics choice
  bool rip = false;
  // The port table's device text: a path, "STDIO" or "FD:n".
  std::string device;
  // The host named the line in its door file (the port table did not).
  bool from_door_file = false;
  // The host decodes the caller's telnet itself.
  bool host_speaks_telnet = false;
};

// Where the line came from and whether it is a socket, from its device
// text and the descriptors it names.
struct LineFacts {
  LineOrigin origin = LineOrigin::kOther;
  bool socket = false;
  // A serial device (a PORTn path): the modem's line, on which the keys
  // stay as they always were (no line end is taken for an answer's).
  bool serial = false;
};
LineFacts FactsOfDevice(const std::string& device, bool from_door_file);
// A pseudo-terminal's slave side (the kernel's major numbers 136-143).
bool IsPseudoTerminal(int fd);

// The wrapped line, its telnet and character set noted for the activity
// log; when the probe is the rule it has been sent, and its answer is
// awaited on the line's descriptor.
std::unique_ptr<CallerLine> OpenForCaller(std::unique_ptr<Line> raw,
                                          const CallerLineChoice& choice);

}  // namespace kavro
