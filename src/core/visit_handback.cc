// The hand-back from the visit: the change is measured from the caller as
// the drop file gave them, the time left from the caller's time window now.
#include "core/visit_handback.h"

#include "host/bbs_transfers.h"
#include "host/handback.h"
#include "term/input.h"

namespace kavro {

std::vector<HandbackFile> VisitHandback(const Visit& visit) {
  return HandbackFiles(visit.drop, visit.caller, BbsChangeOf(visit.drop.start, visit.caller),
                       TimeFiguresNow(visit.term).left);
}

}  // namespace kavro
