// Fault injection for the crash tests, after the model of SQLite's test
// harness: every step of the file layer that matters to the invariants
// (a journal line flushed, a record written, a file renamed) passes a
// named fault point. Inert unless the environment asks for a fault:
//
//   KAVRO_FAULT=<where>[:<what>]
//     <where>  a number n: the n-th fault point the process passes (from 1);
//              a name: the first pass of that point; name@k: its k-th pass;
//              name@k+: its k-th pass and every later one (a disk that
//              has started failing)
//     <what>   kill (the default): the process is killed with SIGKILL at
//              once, as kill -9 or a power cut would stop it;
//              enospc: the step fails as on a full disk; eio: as on a
//              failing disk; unlock: the step's lock is dropped under
//              it, as a file server that restarts drops it (the point
//              returns ENOLCK, and the code that holds the lock lets it go)
//   KAVRO_FAULT_TRACE=<file>
//     every pass appends "<n> <name>" and a line end, so that a test can
//     learn the steps of a run and then stop a run at each of them.
//
// The points cost one relaxed load and a branch when neither variable is
// set. A sysop never sets them; the crash tests set them on the real binary.
#pragma once

#include <string>

namespace kavro {

// Passes the named point: 0 to go on, an errno value (ENOSPC) when the
// step is to fail, and no return when the process is to die here.
int FaultPoint(const char* name);

// Replaces what the environment said (tests of the seam itself); an empty
// spec and trace turn it off again.
void SetFaultPlan(const std::string& spec, const std::string& trace_path);

}  // namespace kavro
