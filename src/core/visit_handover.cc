// The hand-back from the visit: the change is measured from the caller as
// the drop file gave them, the time left from the caller's time window now.
#include "core/visit_handover.h"

#include "host/bbs_transfers.h"
#include "host/handover.h"
#include "term/screen/wait.h"

namespace kavro {

std::vector<HandoverFile> VisitHandover(const Visit& visit) {
  return HandoverFiles(visit.drop, visit.caller, BbsChangeOf(visit.drop.start, visit.caller),
                       TimeFiguresNow(visit.term).left);
}

}  // namespace kavro
