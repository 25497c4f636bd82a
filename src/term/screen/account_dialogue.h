// What the caller is told while the caller's record is out of reach: the
// network-delay wait with its Ctrl-X abandon, around any attempt at a
// record file, and the settlement of one change of the account through it.
// Only another node holding the record is waited for; a failure that no
// wait can clear ends the visit.
#pragma once

#include <functional>
#include <string_view>

#include "storage/account_book.h"
#include "term/terminal.h"

namespace kavro {

// Tries `attempt` (0 when it succeeded, else the DOS code of its failure)
// until it succeeds. While another node holds the record (the codes of
// HeldByAnotherNode) the caller is told of the network delay and may
// abandon with Ctrl-X; once the visit is ending anyway (hang-up, time up,
// or no key for as long as a prompt waits) the tries stop after half a
// minute. Any other failure (access denied, a read-only file system, a
// full or failing disk, a file gone) ends the visit at once as the
// run-time error of its code (EndOnFailedRecords). True when an attempt
// succeeded. `log_line` names the file waited for in the activity log.
bool RetryThroughNetworkDelay(Terminal& term, const std::function<int()>& attempt,
                              std::string_view log_line = "PA: Network delay while saving.");

enum class Settlement {
  kDone,       // the change is in the file
  kRefused,    // the record as the file holds it did not allow the change
  kAbandoned,  // the record stayed out of reach and the caller gave up
};

// One change of the caller's account, settled in the file when it is made.
// A failure other than another node holding the record ends the program
// with its error number; an abandoned change says that nothing was moved.
Settlement SettleChange(Terminal& term, AccountBook& book, const AccountEdit& edit);
// The same for a change of the account with the jackpot (a game's
// settlement); `if_short` is the jackpot while KAVRO.LTO holds no record.
Settlement SettleChange(Terminal& term, AccountBook& book, const JackpotRecord& if_short,
                        const JackpotEdit& edit);

}  // namespace kavro
