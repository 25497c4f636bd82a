// Recovery then creation at the start of a visit; commit, or reversal, at
// its end.
#include "storage/visit_journal.h"

namespace kavro {

VisitJournalStart StartVisitJournal(const std::string& fpath, int node, const std::string& caller,
                                    const std::string& door_directory, LedgerFiles& ledgers) {
  VisitJournalStart start;
  start.recovery = RecoverDeadJournals(fpath, ledgers);
  start.temps_removed = RemoveStaleTemps(door_directory, fpath);
  start.rc = NodeJournal::Create(fpath, node, caller, &start.journal);
  return start;
}

VisitJournalEnd EndVisitJournal(NodeJournal* journal, const std::vector<HandoverFile>& files,
                                LedgerFiles& ledgers) {
  VisitJournalEnd end;
  end.rc = CommitHandover(journal, files, &end.handed_over);
  if (end.rc != 0 && !end.handed_over && journal) end.reversal = ReverseOwnVisit(*journal, ledgers);
  return end;
}

}  // namespace kavro
