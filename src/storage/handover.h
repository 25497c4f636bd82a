// The end of a visit's hand-over to the BBS: every file of the hand-back
// (first the one the host acts on, then the files it does not read) replaced
// in one commit with the node journal, so that the records and the BBS's
// figures move together or not at all:
//   1. each file is written beside its target under a name of its own and
//      flushed to the disk;
//   2. the journal is marked prepared, naming those temporary files;
//   3. each is renamed over its target, the one the host acts on last (its
//      rename is the hand-over), and each directory is flushed;
//   4. the journal is removed.
// A failure in 1 or 2 removes the temporary files and renames nothing: the
// BBS finds every file as it was. A failure in 3 leaves the temporary files
// named by the journal; recovery tells from the first one's whether the
// hand-over happened.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage/journal.h"
#include "util/handback_file.h"

namespace kavro {

// HandbackFile (util/handback_file.h): path as the BBS gave it (found
// without regard to case) and contents. A symbolic link there is written
// through, and keeps pointing where it did, only as util/link_rule allows;
// any other link refuses the whole commit (DOS error 5) before anything is
// written, and a rename never replaces the file behind a link it was not
// allowed to follow.

// The temporary file the commit writes beside a target: ".kavro-<pid>-<n>.tmp",
// n counting on from a random start in each process.
[[nodiscard]] std::string TemporaryBeside(const std::string& target, uint64_t n);

// files[0] is the file the host acts on (the door file, or MODUSER.DAT for
// a host that reads that instead): the only one the host reads, renamed
// after every other. With a null journal (a run that moved nothing) the
// files are still written beside and renamed. 0, or the DOS code of the
// step that failed; *handed_over tells whether files[0]'s rename happened.
[[nodiscard]] int CommitHandover(NodeJournal* journal, const std::vector<HandbackFile>& files,
                                 bool* handed_over);

}  // namespace kavro
