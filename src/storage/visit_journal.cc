// Recovery then creation at the start of a visit; commit, or reversal, at
// its end.
#include "storage/visit_journal.h"

#include <algorithm>
#include <utility>

#include "storage/journal_format.h"
#include "util/dos_error.h"

namespace kavro {

namespace {

bool HeldElsewhere(const RecoveryResult& result, int node) {
  return std::find(result.busy.begin(), result.busy.end(), node) != result.busy.end();
}

void Append(RecoveryResult& into, RecoveryResult&& more) {
  for (RecoveryLine& line : more.lines) into.lines.push_back(std::move(line));
  into.journals += more.journals;
  into.left += more.left;
}

}  // namespace

VisitJournalStart StartVisitJournal(const std::string& fpath, int node, const std::string& caller,
                                    const std::string& door_directory, const RecordFiles& records,
                                    Clock& clock, const RecoveryLog& log) {
  VisitJournalStart start;
  start.recovery = RecoverDeadJournals(fpath, records, log);
  RemoveOlderFilesWhenDone(fpath, records);
  start.temps_removed = RemoveStaleTemps(door_directory, fpath);
  start.rc = NodeJournal::Create(fpath, node, caller, &start.journal);
  // This node's dead journal was in another node's hands: that recovery
  // ends in moments, removing the journal or leaving it unlocked for this
  // one. Only a journal this node found locked is waited for; one its own
  // recovery had to leave stays refused at once.
  bool held = HeldElsewhere(start.recovery, node);
  for (int waited = 0; start.rc == kDosSharingViolation && held && waited < kBusyJournalWaitMs;
       waited += kBusyJournalPauseMs) {
    clock.SleepMs(kBusyJournalPauseMs);
    RecoveryResult again = RecoverDeadJournal(fpath, node, records, log);
    held = HeldElsewhere(again, node);
    Append(start.recovery, std::move(again));
    start.rc = NodeJournal::Create(fpath, node, caller, &start.journal);
  }
  return start;
}

VisitJournalEnd EndVisitJournal(NodeJournal* journal, const std::vector<HandbackFile>& files,
                                const RecordFiles& records, const RecoveryLog& log) {
  VisitJournalEnd end;
  // A visit that has lost its journal's lock hands nothing over: the
  // journal stays whole, and the BBS's files as they were.
  if (journal && journal->KeepLease(false) != 0) {
    end.rc = kDosDiskWriteError;
    end.failure = LastSystemFailure();
    end.reversal = ReverseOwnVisit(*journal, records, log);
    return end;
  }
  end.rc = CommitHandover(journal, files, &end.handed_over);
  if (end.rc != 0) end.failure = LastSystemFailure();  // before the reversal notes its own
  if (end.rc != 0 && !end.handed_over && journal) end.reversal = ReverseOwnVisit(*journal, records, log);
  return end;
}

VisitJournalEnd EndVisitWithoutHandover(NodeJournal* journal, const RecordFiles& records,
                                        const RecoveryLog& log) {
  VisitJournalEnd end;
  if (journal) end.reversal = ReverseOwnVisit(*journal, records, log);
  return end;
}

VisitJournalEnd EndVisitInOrder(NodeJournal* journal, bool handed_over, const RecordFiles& records,
                                const RecoveryLog& log) {
  VisitJournalEnd end;
  end.handed_over = handed_over;
  if (journal == nullptr || journal->fd() < 0) return end;  // none, or removed already
  std::string data;
  const bool nothing_moved =
      journal->ReadBack(&data) == 0 && ParseJournal(data).transactions.empty();
  if (handed_over || nothing_moved) {
    if (journal->Remove() != 0) ++end.reversal.left;
    return end;
  }
  end.reversal = ReverseOwnVisit(*journal, records, log);
  return end;
}

}  // namespace kavro
