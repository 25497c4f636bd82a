// The door's own files by name, from the modules that make them.
#include "storage/door_files.h"

#include "storage/journal.h"
#include "storage/record_pin.h"

namespace kavro {

std::vector<DoorFile> DoorFilesOf(const std::string& fpath, const std::string& accounts,
                                  const std::string& groups, const std::string& jackpot, int node) {
  return {
      {"pins (KVRPIN.USR)", PinPath(RecordFile::kAccounts, accounts)},
      {"pins (KVRPIN.GRP)", PinPath(RecordFile::kGroups, groups)},
      {"pins (KVRPIN.LTO)", PinPath(RecordFile::kJackpot, jackpot)},
      {"journal (" + JournalName(node) + ")", fpath + JournalName(node)},
      {"answers (" + AnswersName(node) + ")", fpath + AnswersName(node)},
  };
}

}  // namespace kavro
