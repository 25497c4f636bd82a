// The refusal of a transfer with the BBS, with the change the visit has made
// so far taken from the caller's figures as the drop file gave them.
#include "term/screen/bbs_gate.h"

#include "term/screen/output.h"

namespace kavro {

std::optional<std::string> BbsRefusalNow(const Terminal& term, BbsDirection direction,
                                         int64_t amount) {
  return BbsRefusal(term.bbs, direction, amount, BbsChangeOf(term.bbs_start, term.caller));
}

bool RefuseBbsTransfer(Terminal& term, BbsDirection direction, int64_t amount) {
  std::optional<std::string> refusal = BbsRefusalNow(term, direction, amount);
  if (!refusal) return false;
  PrintLine(term, *refusal);
  return true;
}

int64_t InBbsUnits(const Terminal& term, BbsDirection direction, int64_t amount) {
  return InWholeUnits(term.bbs, direction, amount, BbsChangeOf(term.bbs_start, term.caller));
}

}  // namespace kavro
