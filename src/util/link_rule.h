// Which symbolic link the door writes through. None of its own files: those
// refuse a link at every open (util/safe_open). Only a file the BBS reads
// back (the drop file, MODUSER.DAT) may be one, since a sysop may link a
// node's files to where they really are; it is written through only when no
// one but the door's own user could have put the link there or could change
// what it leads to:
//   - the link belongs to the door's user (its effective uid);
//   - it leads straight to a regular file of that user (a link to a link is
//     refused: the second could be anyone's);
//   - that file's directory belongs to that user or to root, and no one
//     else may write in it: no write for group or others, unless the
//     directory is sticky, where others may add names but may neither
//     remove nor rename a file of the door's user.
// Links among the directories above a file are followed as the path leads.
// A name that is no link is replaced itself: the rename that replaces it
// replaces whatever stands there, a link put there meanwhile included,
// never the file that link points to.
#pragma once

#include <string>

namespace kavro {

struct Replaced {
  // The file a rename over the name replaces: the name itself (found
  // without regard to case), or the file a link there may be written
  // through to. A refused link is named itself.
  std::string path;
  // Empty, or why the link behind the name is not written through, as the
  // rest of a sentence that begins with the name ("is a symbolic link that
  // belongs to uid 1000, not to the door's user (uid 0)").
  std::string refusal;
  bool through_link = false;

  bool ok() const { return refusal.empty(); }
};

Replaced ReplacedFile(const std::string& name);

// The judgement of a link's target, made on the directory it lies in
// (dirfd, shown as directory) and its name there: empty when the door may
// write it through a link, else why not (as in Replaced::refusal). The
// commit asks again of the directory it renames in, so that the directory
// judged is the one written.
std::string LinkTargetRefusal(int dirfd, const std::string& directory, const std::string& base);

}  // namespace kavro
