// A real serial port as the caller's line: the device programmed through
// termios at the rate the UART driver would have set, 8N1, raw, with the
// modem's carrier and CTS read from the device, and the door's own XON/XOFF
// receive flow control.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "seams/line.h"

namespace kavro {

// Opens the device at the (clamped) rate. Null when it cannot be opened or
// is not a terminal.
std::unique_ptr<Line> OpenSerialLine(const std::string& device, int32_t rate);

}  // namespace kavro
