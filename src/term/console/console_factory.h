// The console the real binary uses: headless until the visit knows where
// its caller is, then drawn on the sysop's terminal when there is one.
#pragma once

#include <memory>

#include "seams/local_console.h"

namespace kavro {

std::unique_ptr<LocalConsole> MakeSysopConsole();

}  // namespace kavro
