// What kavro-admin may put right without a sysop's judgement: only what the
// next visit on any node would do anyway. Dead visits' journals are put
// right by the door's own recovery (opening the tool's node runs it), and
// files left by processes that are gone are removed: temporary door files
// and journals being made, a stale KAVRO.LCK, owner marks whose journal is
// gone, an older door's pin and answers files once no older journal is
// left. Nothing else is touched: a torn record, a duplicate name, a
// negative balance are for the sysop to judge.
#pragma once

#include <string>
#include <vector>

#include "admin/command.h"
#include "admin/verify.h"

namespace kavro {

// The kinds of finding a repair puts right.
bool Repairable(const Finding& finding);

// Puts right what `found` lists that Repairable says: the lines say what
// was done. node_dirs: the nodes' directories given to verify. kExitOk or
// the code of what failed.
int Repair(Invocation& inv, const Findings& found, const std::vector<std::string>& node_dirs,
           std::vector<std::string>* done);

}  // namespace kavro
