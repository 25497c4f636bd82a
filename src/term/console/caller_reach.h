// The one test of whether a descriptor reaches the caller: the sysop's
// console, the sysop's shell and the local screen's lines on standard error
// must never end up where the caller reads.
#pragma once

#include <sys/types.h>

#include "seams/local_console.h"

namespace kavro {

// The terminal device behind a descriptor, however it was opened (through
// /dev/tty too); 0 when it is no terminal or character device.
dev_t TerminalDevice(int fd);

// True when fd is, or reaches the same file, pipe, socket or pseudo-
// terminal as, one of the caller's descriptors or device, or, for a caller
// on standard I/O, the door's controlling terminal.
bool ReachesCaller(int fd, const CallerReach& caller);

// Before the drop file says where the caller is: a caller on standard I/O,
// as every Linux host that does not hand over a socket runs its doors.
CallerReach CallerOnStandardIo();

}  // namespace kavro
