// Putting right what a visit that died left behind, before the next visit
// greets its caller: every node journal in FPATH that no live visit holds,
// and the temporary door files of processes that are gone.
//
// For each dead journal, in this order:
//   1. a transaction cut off between its records (Begin without Done) is
//      undone: each leg whose record shows it was written is reversed, so
//      both sides of the transaction match again;
//   2. if the visit handed its door file over (the journal is prepared and
//      the door file's temporary file is gone), nothing else is done;
//      otherwise every transfer with the BBS the visit made (a transaction
//      with a kBbs leg) is reversed as amounts under the record locks: where
//      the record no longer holds an amount, what it holds is taken and the
//      shortfall reported. Moves inside the bank and game settlements stay;
//   3. the journal is removed, then any temporary file it named.
// Every step is itself a transaction appended to the dead journal, so a
// recovery cut short is finished by the next one and never reverses twice.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "storage/journal.h"
#include "storage/transaction.h"

namespace kavro {

// One line for the activity log of the node whose visit is put right.
struct RecoveryLine {
  int node = 0;
  std::string text;
};

struct RecoveryResult {
  std::vector<RecoveryLine> lines;
  int journals = 0;  // dead journals put right and removed
  int left = 0;      // dead journals that could not be finished (left for the next visit)
  // Nodes whose journal another process held: a live visit, or a recovery
  // on another node putting it right at this moment.
  std::vector<int> busy;
};

// Where the lines go as each journal is put right (the activity log): a journal's
// lines are given before the journal is removed, so that a visit killed
// before they reach the log leaves the journal, and the next recovery
// gives again the lines of the steps already taken. Lines reach it at
// least once; every line is also kept in the result.
using RecoveryLog = std::function<void(const std::vector<RecoveryLine>&)>;

// Where the lines go of a recovery that a transaction has to run on its way
// (storage/transaction: a writer that meets a dead visit's mark puts that
// visit right first): the log given here, for as long as the hook lives
// (the visit's activity log); none otherwise. Hooks nest.
class RecoveryLogHook {
 public:
  explicit RecoveryLogHook(RecoveryLog log);
  ~RecoveryLogHook();
  RecoveryLogHook(const RecoveryLogHook&) = delete;
  RecoveryLogHook& operator=(const RecoveryLogHook&) = delete;
  static const RecoveryLog& Current();

 private:
  static RecoveryLog current_;
  RecoveryLog previous_;
};

// Every journal FPATH + "KVRJRNL.<node>" found without its lock.
[[nodiscard]] RecoveryResult RecoverDeadJournals(const std::string& fpath, const RecordFiles& files,
                                                 const RecoveryLog& log = {});

// Only the journal of node (FPATH + JournalName(node)), when no lock is
// held on it.
[[nodiscard]] RecoveryResult RecoverDeadJournal(const std::string& fpath, int node,
                                                const RecordFiles& files,
                                                const RecoveryLog& log = {});

// The visit's own journal when its hand-over failed before the door file's
// rename: its transfers with the BBS are reversed and the journal removed,
// so the failing visit leaves the account as the BBS's unchanged door file
// has it.
[[nodiscard]] RecoveryResult ReverseOwnVisit(NodeJournal& journal, const RecordFiles& files,
                                             const RecoveryLog& log = {});

// Once no journal in fpath is an older door's, the pin files beside the
// record files and the answers files it left are removed (storage/
// legacy_pins): nothing will read them again.
void RemoveOlderFilesWhenDone(const std::string& fpath, const RecordFiles& files);

// Removes the temporary files (".kavro-<pid>-<n>.tmp") in directory whose
// process no longer exists, that are older than a minute (a door on another
// machine sharing the directory may be mid-write), and that no journal in
// fpath names. Returns how many were removed.
[[nodiscard]] int RemoveStaleTemps(const std::string& directory, const std::string& fpath);

}  // namespace kavro
