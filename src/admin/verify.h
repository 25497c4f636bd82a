// verify: every file the bank keeps, read and never changed, and each
// thing found wrong named by its file, its record and its field. Each
// check is a function of what was read, so that a test can hand it a
// file's bytes.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "admin/bank_files.h"
#include "admin/board.h"

namespace kavro {

struct Finding {
  std::string kind;  // a short fixed word for scripts: "negative-balance", ...
  std::string file;  // the file's path
  int64_t record = -1;
  std::string name;   // the record's name, as stored
  std::string field;  // the field, as the record layout names it
  std::string text;   // the sentence for the sysop
};

struct Findings {
  std::vector<Finding> problems;
  std::vector<std::string> notes;  // what was looked at and is in order, or could not be
  bool incomplete = false;         // a file could not be read: the check is not whole

  void Problem(Finding f) { problems.push_back(std::move(f)); }
};

// A record file that is a link, unreadable or too big is a finding itself;
// false when its records cannot be looked at.
bool CheckReadable(const BankFile& file, Findings& out);

void CheckAccounts(const AccountsFile& file, Findings& out);
void CheckGroups(const GroupsFile& file, Findings& out);
void CheckJackpot(const JackpotFile& jackpot, Findings& out);

// The node journals in FPATH, found without waiting for anyone.
struct JournalState {
  int node = 0;
  std::string path;
  bool live = false;  // a process holds its lock: a visit (or a recovery) runs
  // Not locked, but its owner is not known to be gone (its process runs,
  // or its lease holds): why, as recovery would say it; it counts as live.
  std::string owner_alive;
};
std::vector<JournalState> FindJournals(const Board& board, Findings& out);
// Dead journals as findings; live ones as notes.
void CheckJournals(const std::vector<JournalState>& journals, Findings& out);
// The files beside the records that a write in progress leaves set and a
// finished one clears.
void CheckSideFiles(const Board& board, const std::vector<JournalState>& journals, Findings& out);
// Temporary files of processes that are gone, in the door directory, FPATH
// and the node directories given.
void CheckTemporaryFiles(const Board& board, const std::vector<std::string>& node_dirs,
                         Findings& out);
// KAVRO.LCK left behind in the door directory.
void CheckLockFile(const Board& board, Findings& out);
// Visits that entered and never exited.
void CheckUsageLog(const Board& board, Findings& out);

}  // namespace kavro
