// The door's own files by name, from the modules that make them.
#include "storage/door_files.h"

#include "storage/journal.h"
#include "storage/record_mark.h"

namespace kavro {

std::vector<DoorFile> DoorFilesOf(const std::string& fpath, const std::string& accounts,
                                  const std::string& groups, const std::string& jackpot, int node) {
  return {
      {"marks (KVRMARK.USR)", MarkPath(RecordFile::kAccounts, accounts)},
      {"marks (KVRMARK.GRP)", MarkPath(RecordFile::kGroups, groups)},
      {"marks (KVRMARK.LTO)", MarkPath(RecordFile::kJackpot, jackpot)},
      {"journal (" + JournalName(node) + ")", fpath + JournalName(node)},
  };
}

}  // namespace kavro
