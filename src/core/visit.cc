// The visit's parts put together, and the hook that lets any prompt of the
// terminal reach the emergency withdrawal of the banking features.
#include "core/visit.h"

#include "bank/emergency.h"

namespace kavro {

Visit::Visit(Clock& clock, LocalConsole& console, RandomSource& random)
    : term(clock, console, random, caller, settings) {
  term.low_time = EmergencyWithdrawalHook(account.record);
}

}  // namespace kavro
