// What the end of a visit hands back to the BBS, made from the visit's
// parts: the drop file rewritten in its own format and whatever else the
// host reads back, each with the change the visit made to the caller's
// figures on the BBS. The commit that writes them is the caller's concern.
#pragma once

#include <vector>

#include "core/visit.h"
#include "util/handback_file.h"

namespace kavro {

// Element 0 is the file the host acts on (see HandbackFiles).
std::vector<HandbackFile> VisitHandback(const Visit& visit);

}  // namespace kavro
