// The sysop's line for a failure that ends the visit: what failed, on
// which file, why (the system's own words), and the user the door runs
// as, since a right missing for that user is the usual cause. Plain
// text; the node and the "kavro:" prefix are the console's to add.
#pragma once

#include <string>

#include "util/dos_error.h"

namespace kavro {

// "cannot open /srv/bbs/KAVRO.USR for writing: Permission denied (the
// door runs as nobody)", from the failure that gave `code`; when the last
// noted failure is not that one, the code and its DOS text. `then` follows
// after "; " (how the visit ends), when not empty.
std::string FailureLine(int code, const std::string& then);
// The same for a given failure (tests; a failure noted elsewhere).
std::string FailureLine(const SystemFailure& failure, int code, const std::string& then);

// The name of the user the door runs as ("uid 1234" without one).
std::string DoorUserName();

// A path as the sysop finds it: relative ones from the current directory.
std::string AbsolutePath(const std::string& path);

}  // namespace kavro
