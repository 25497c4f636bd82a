// The host's read-back rule where a transfer with the BBS is made: asked
// before each one (and again with its amount), it tells the caller in one
// line why the host cannot take it, and the transfer is not made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/bbs_transfers.h"
#include "term/terminal.h"

namespace kavro {

// The refusal for the transfer as the visit stands; nothing when it can be
// made. amount 0 asks only whether the direction is open.
std::optional<std::string> BbsRefusalNow(const Terminal& term, BbsDirection direction,
                                         int64_t amount);
// Shows the refusal to the caller on a line of its own; true when refused.
bool RefuseBbsTransfer(Terminal& term, BbsDirection direction, int64_t amount);
// The largest part of amount the host counts in (whole kilobytes where it
// counts them), for a byte transfer in that direction.
int64_t InBbsUnits(const Terminal& term, BbsDirection direction, int64_t amount);

}  // namespace kavro
