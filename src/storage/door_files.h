// The files the door makes and removes beside the record files in FPATH,
// for a node: what each is and where, for the sysop's check of links
// behind the door's own names.
#pragma once

#include <string>
#include <vector>

namespace kavro {

struct DoorFile {
  std::string what;  // as the sysop reads it: "journal (KVRJRNL.2)"
  std::string path;
};

// The record files' marks files (beside accounts, groups and jackpot) and
// the node's journal in fpath.
[[nodiscard]] std::vector<DoorFile> DoorFilesOf(const std::string& fpath,
                                                const std::string& accounts,
                                                const std::string& groups,
                                                const std::string& jackpot, int node);

}  // namespace kavro
