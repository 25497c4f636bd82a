// The far end of a caller's line in tests: reading what the door sent, and
// taking what the line received, each with a patience instead of a fixed wait.
#pragma once

#include <cstddef>
#include <string>

#include "seams/line.h"

namespace kavro {

constexpr int kPatienceMs = 5000;

// True when fd becomes readable within timeout_ms.
bool Readable(int fd, int timeout_ms);
// Everything the peer can read within the patience, up to size bytes.
std::string ReadPeer(int fd, std::size_t size);
// Waits in poll() on the line's descriptor, as the door does, until it has
// received size bytes or the patience runs out.
std::string ReceiveLine(Line& line, std::size_t size);

}  // namespace kavro
