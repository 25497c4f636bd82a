// The journal's two moments in a visit, each one call for the visit
// driver: at the start, recovery of every dead visit and the visit's own
// journal; at the end, the hand-over, or, when it fails before the rename
// of the file the host acts on, the reversal of the visit's own transfers
// with the BBS.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "storage/handover.h"
#include "storage/journal.h"
#include "storage/recovery.h"
#include "util/clock.h"
#include "util/dos_error.h"

namespace kavro {

struct VisitJournalStart {
  int rc = 0;  // 0, or the DOS code: the journal could not be created
  std::unique_ptr<NodeJournal> journal;
  RecoveryResult recovery;  // lines for the activity log, node by node
  int temps_removed = 0;
};

// For a real visit, after KAVRO.CFG is read and before the greeting:
// every dead journal in fpath put right, stale temporary files beside the
// door file removed, then this node's journal created. A journal of this
// node that recovery had to leave gives kDosSharingViolation: no
// transfer may be made on the node until it is put right. A journal of
// this node that another process holds (a node starting at the same
// moment is putting it right) is waited for in pauses of the clock, at
// most kBusyJournalWaitMs, and then put right here if it is still there.
// Recovery's lines go to log as each journal is put right (see RecoveryLog)
// and are also kept in the result.
[[nodiscard]] VisitJournalStart StartVisitJournal(const std::string& fpath, int node,
                                                  const std::string& caller,
                                                  const std::string& door_directory,
                                                  const RecordFiles& records, Clock& clock,
                                                  const RecoveryLog& log = {});

constexpr int kBusyJournalWaitMs = 2000;
constexpr int kBusyJournalPauseMs = 50;

struct VisitJournalEnd {
  int rc = 0;  // 0, or the DOS code that ends the visit (101 for a full disk)
  bool handed_over = false;
  RecoveryResult reversal;  // what was reversed when the hand-over failed
  SystemFailure failure;    // what the system said of the step that gave rc
};

// The hand-over of files (element 0 the file the host acts on). When it
// fails before that file's rename, the visit's transfers with the BBS are
// reversed at once, so the account matches what the BBS will read.
[[nodiscard]] VisitJournalEnd EndVisitJournal(NodeJournal* journal,
                                              const std::vector<HandbackFile>& files,
                                              const RecordFiles& records,
                                              const RecoveryLog& log = {});

// The end of a visit that hands nothing back (its files may not be
// written): its transfers with the BBS, if any, are reversed as after a
// hand-over that failed, and the journal removed. rc stays 0: the BBS's
// files are as it wrote them and the account agrees with them.
[[nodiscard]] VisitJournalEnd EndVisitWithoutHandover(NodeJournal* journal,
                                                      const RecordFiles& records,
                                                      const RecoveryLog& log = {});

// The end of a visit that stops on a failure it reports itself, before
// its hand-over or where the hand-over failed: what was handed over
// stands; otherwise its transfers with the BBS are reversed now, as after
// a hand-over that failed. Either way the journal is then removed, so
// that nothing is left for a recovery to take for a crash; a journal
// that holds no transaction is only removed. Where the reversal cannot
// finish now (a record another node holds past the lock's bound, a
// failing disk) the journal stays, unlocked once the process ends, for
// the next visit's recovery: reversal.left says so.
[[nodiscard]] VisitJournalEnd EndVisitInOrder(NodeJournal* journal, bool handed_over,
                                              const RecordFiles& records,
                                              const RecoveryLog& log = {});

}  // namespace kavro
