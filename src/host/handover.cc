// The files of the hand-back: the drop file as its codec rewrites it (only
// the lines of the caller's time and bytes changed, since some hosts read
// lines back that the door never touches: Synchronet sets the level, the
// flags and the expiry from DOOR.SYS), and MODUSER.DAT where the host reads
// that instead.
#include "host/handover.h"

#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "util/dos_path.h"
#include "util/text.h"

namespace kavro {
namespace {

bool IsLowerCaseName(const std::string& name) {
  return std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::string Signed(int64_t value) { return value > 0 ? "+" + IntToText(value) : IntToText(value); }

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

std::vector<HandoverFile> HandoverFiles(const DropFile& drop, const CallerInfo& now,
                                        const BbsChange& change, int64_t seconds_left) {
  std::vector<HandoverFile> files;
  std::string target = ReplacedFile(drop.path);
  if (ReadsModUserDat(drop) && (change.bytes != 0 || change.minutes != 0)) {
    // The host finds it in any case; a host that lower-cases the drop
    // file's name gets this one lower-cased too. It is what the host acts
    // on, so it comes first: renamed last, its rename is the hand-over.
    std::string name = IsLowerCaseName(BaseName(target)) ? "moduser.dat" : "MODUSER.DAT";
    files.push_back({DirectoryOf(target) + name, ModUserDat(change, drop.line_end)});
  }
  files.push_back({target, RewrittenDropFile(drop, now, change, seconds_left)});
  return files;
}

}  // namespace kavro
