// The caller's figures from the host's own user file, where the drop file
// leaves out what a transfer needs to be exact: on Synchronet, the minute
// bank (time deposits through MODUSER.DAT go up to it), the credits (byte
// deposits through DOOR32.SYS) and the bytes downloaded today to the byte
// (byte deposits through DOOR.SYS). Read once at the start of a visit, and
// by --check.
#pragma once

#include <string>

#include "host/caller_info.h"
#include "host/drop_formats.h"
#include "util/clock.h"

namespace kavro {

// On Synchronet, from SBBSDATA (data_directory: empty when the
// environment does not set it) and the user number the drop file gives:
// sets drop.host_user and, with it, the caller's bytes to what the record
// says (caller and drop.start alike); drop.host_user_note says where the
// figures came from or why there are none. A record that is not the
// caller's (another name) or that disagrees with the drop file (the bytes
// downloaded today, the credits, the minute bank as the file shows them)
// gives none. Other hosts: nothing.
void ReadHostUser(DropFile& drop, CallerInfo& caller, const std::string& data_directory,
                  Clock& clock);

}  // namespace kavro
