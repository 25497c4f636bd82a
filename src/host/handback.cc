// The files of the hand-back: the drop file as its codec rewrites it (only
// the lines of the caller's time and bytes changed, since some hosts read
// lines back that the door never touches: Synchronet sets the level, the
// flags and the expiry from DOOR.SYS), and MODUSER.DAT where the host reads
// that instead.
#include "host/handback.h"

#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "util/dos_path.h"
#include "util/link_rule.h"
#include "util/text.h"

namespace kavro {
namespace {

bool IsLowerCaseName(const std::string& name) {
  return std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::string Signed(int64_t value) { return value > 0 ? "+" + IntToText(value) : IntToText(value); }

// The drop file where the hand-back writes it: through a link the door may
// write through, the file it leads to; else the name as found.
std::string DropTarget(const DropFile& drop) { return ReplacedFile(drop.path).path; }

// Beside the drop file the host reads, so beside the file a link leads to.
// The host finds it in any case; a host that lower-cases the drop file's
// name gets this one lower-cased too.
std::string ModUserDatPath(const std::string& drop_target) {
  const bool lower = IsLowerCaseName(BaseName(drop_target));
  return DirectoryOf(drop_target) + (lower ? "moduser.dat" : "MODUSER.DAT");
}

}  // namespace

bool ReadsModUserDat(const DropFile& drop) {
  return drop.host == Host::kSynchronet &&
         (drop.format == DropFormat::kSfDoors || drop.format == DropFormat::kDoor32Sys ||
          drop.format == DropFormat::kChainTxt);
}

std::string ModUserDat(const BbsChange& change, const std::string& line_end) {
  std::string text = Signed(change.bytes) + line_end;
  for (int line = 2; line <= 8; ++line) text += line_end;
  return text + Signed(change.minutes) + line_end;
}

std::string RewrittenDropFile(const DropFile& drop, const CallerInfo& now, const BbsChange& change,
                              int64_t seconds_left) {
  return RewriteDropFile(drop, now, change.minutes, seconds_left);
}

std::vector<HandbackFile> HandbackFiles(const DropFile& drop, const CallerInfo& now,
                                        const BbsChange& change, int64_t seconds_left) {
  std::vector<HandbackFile> files;
  const std::string target = DropTarget(drop);
  if (ReadsModUserDat(drop) && (change.bytes != 0 || change.minutes != 0)) {
    // It is what the host acts on, so it comes first: renamed last, its
    // rename is the hand-over.
    files.push_back({ModUserDatPath(target), ModUserDat(change, drop.line_end)});
  }
  files.push_back({target, RewrittenDropFile(drop, now, change, seconds_left)});
  return files;
}

std::vector<std::string> HandbackNames(const DropFile& drop) {
  std::vector<std::string> names = {drop.path};
  if (ReadsModUserDat(drop)) names.push_back(ModUserDatPath(DropTarget(drop)));
  return names;
}

std::optional<HandbackRefusal> RefusedHandback(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const Replaced replaced = ReplacedFile(name);
    if (!replaced.ok()) return HandbackRefusal{replaced.path, replaced.refusal};
  }
  return std::nullopt;
}

}  // namespace kavro
