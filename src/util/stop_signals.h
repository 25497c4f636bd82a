// The signals a BBS or an operator uses to stop a door (SIGTERM, SIGHUP,
// SIGINT, SIGQUIT) end the visit the way a caller's hang-up does: the
// account and the door file are settled and the log transferred, instead of
// the process dying with the visit half done. The handler only records the
// signal and makes a descriptor readable, which every wait polls; a second
// signal changes nothing, so the ending is never cut short (SIGKILL is the
// only way to stop it sooner). SIGPIPE is ignored: a write to a caller who
// has gone fails with EPIPE instead.
#pragma once

#include <cstdint>

namespace kavro {

// Installs the handlers once per process.
void WatchStopSignals();
// True once any of the four signals came.
bool StopSignalled();
// The first of them that came, 0 before.
int StopSignalNumber();
// Milliseconds of the monotonic clock since the first signal came; -1
// before it.
int64_t MsSinceStopSignal();
// How long after a stop signal a wait for another node may still go on:
// long enough for a lock another node holds for a moment, short enough
// that the visit ends within the 2 s it promises the BBS.
constexpr int kStopGraceMs = 500;
// Readable from the first signal on (it is never drained, so a wait that
// polls it returns at once from then on and ends the visit); -1 before
// WatchStopSignals.
int StopSignalFd();
// For a child process between fork and exec (the sysop's shell): the four
// signals and SIGPIPE back to their default actions, which exec alone
// would not do for the ignored SIGPIPE. Async-signal-safe.
void DefaultSignalsInChild();

}  // namespace kavro
