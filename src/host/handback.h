// What the door hands back to the BBS at the end of a visit: the drop file
// rewritten in its own format with the new figures, and beside it whatever
// else the host reads back (Synchronet's MODUSER.DAT).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/bbs_transfers.h"
#include "host/caller_info.h"
#include "host/drop_formats.h"
#include "util/handback_file.h"

namespace kavro {

// Element 0 is the file the host acts on, whose rename is the hand-over:
// MODUSER.DAT where the host reads that and not the drop file (Synchronet
// with SFDOORS.DAT, DOOR32.SYS and CHAIN.TXT), the rewritten drop file
// otherwise; the drop file follows MODUSER.DAT. A drop file behind a
// symbolic link is written where the link leads and MODUSER.DAT beside it,
// when util/link_rule allows the link; otherwise the link is named itself
// and the commit refuses it. now is the caller as the visit leaves it;
// change is the net change of the caller's figures on the
// BBS, from BbsChangeOf; seconds_left is the caller's time left now, for
// the formats that hand over time left rather than an allowance.
[[nodiscard]] std::vector<HandbackFile> HandbackFiles(const DropFile& drop, const CallerInfo& now,
                                                      const BbsChange& change,
                                                      int64_t seconds_left);

// The drop file's lines as rewritten, for the formats kept line by line.
[[nodiscard]] std::string RewrittenDropFile(const DropFile& drop, const CallerInfo& now,
                                            const BbsChange& change, int64_t seconds_left);

// Whether the host reads MODUSER.DAT back after a door of this format.
[[nodiscard]] bool ReadsModUserDat(const DropFile& drop);

// Every name the hand-back of this drop file may replace: the drop file,
// and MODUSER.DAT where the host reads it (whether or not a visit writes it).
[[nodiscard]] std::vector<std::string> HandbackNames(const DropFile& drop);

// A name the hand-back may not replace: a symbolic link the door may not
// write through, and why (the rest of a sentence that begins with path).
struct HandbackRefusal {
  std::string path;
  std::string why;
};
// The first of the names that is refused, if any.
[[nodiscard]] std::optional<HandbackRefusal> RefusedHandback(const std::vector<std::string>& names);

// The MODUSER.DAT Synchronet reads: line 1 the signed change of credits in
// bytes, line 9 the signed change of the minute bank, the lines between
// empty so that nothing else changes.
[[nodiscard]] std::string ModUserDat(const BbsChange& change, const std::string& line_end);

}  // namespace kavro
