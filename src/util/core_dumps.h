// The door's memory stays out of core dumps: it holds group passwords while
// they are checked and the callers' figures, and a dump would write them to
// a file the BBS's user (or a crash reporter) keeps.
//
// Two switches, both for this process only:
// - RLIMIT_CORE's soft limit 0: no core file in the working directory.
//   The hard limit stays, so a program the sysop starts from the door may
//   raise it again.
// - PR_SET_DUMPABLE 0: the kernel makes no dump at all, also for a
//   core_pattern that pipes dumps to a crash reporter, which RLIMIT_CORE
//   does not stop. It also makes the door's /proc/<pid> files root's and
//   refuses ptrace to processes of the same user: another program of the
//   BBS's user can no longer read the door's memory (/proc/<pid>/mem) or
//   attach a debugger; only root can. The door's own look at /proc/self
//   is not affected, and a program the door executes is dumpable again.
#pragma once

namespace kavro {

// True when both switches took effect.
bool KeepOutOfCoreDumps();

}  // namespace kavro
