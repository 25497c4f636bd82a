// The files of the hand-back. Each format is rewritten line by line with
// only the lines of the caller's time and bytes changed; every other line
// goes back exactly as the host wrote it, since some hosts read lines back
// that the door never touches (Synchronet sets the level, the flags and the
// expiry from DOOR.SYS).
#include "host/handover.h"

#include <limits.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "util/dos_path.h"
#include "util/link_rule.h"
#include "util/text.h"

namespace kavro {
namespace {

// Many readers of these files keep the figures in 16 bits.
constexpr int64_t kMostShown = 32767;

bool IsLowerCaseName(const std::string& name) {
  return std::none_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::string Signed(int64_t value) { return value > 0 ? "+" + IntToText(value) : IntToText(value); }

int64_t Shown(int64_t value) { return std::clamp<int64_t>(value, 0, kMostShown); }

void SetLine(std::vector<std::string>& lines, int n, std::string text) {
  if (static_cast<int>(lines.size()) < n) lines.resize(n);
  lines[n - 1] = std::move(text);
}

// WWIV hands DOOR32.SYS time left in seconds on the minutes line.
bool Door32InSeconds(const DropFile& drop) { return drop.host == Host::kWwiv; }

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

int64_t KilobytesTaken(int64_t bytes) {
  if (bytes <= 0) return -((-bytes) / 1024);
  return (bytes + 1023) / 1024;
}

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
  if (drop.format == DropFormat::kSfDoors) return FormatDoorFile(now);
  std::vector<std::string> lines = drop.lines;
  const int64_t seconds = std::max<int64_t>(seconds_left, 0);
  switch (drop.format) {
    case DropFormat::kDoorSys:
      SetLine(lines, 18, IntToText(Shown(seconds)));
      SetLine(lines, 19, IntToText(Shown(seconds / 60)));
      if (now.BytesUsed != drop.start.BytesUsed) {
        int64_t kilobytes = KilobytesTaken(now.BytesUsed);
        // Synchronet reads a line 30 below what it wrote as emptying the
        // caller's credits, never as handing bytes back.
        if (drop.host == Host::kSynchronet) {
          kilobytes = std::max(kilobytes, KilobytesTaken(drop.start.BytesUsed));
        }
        SetLine(lines, 30, IntToText(kilobytes));
      }
      if (drop.minute_bank && change.minutes != 0) {
        SetLine(lines, 42, IntToText(std::max<int64_t>(*drop.minute_bank + change.minutes, 0)));
      }
      break;
    case DropFormat::kDoor32Sys:
      SetLine(lines, 9, IntToText(Door32InSeconds(drop) ? seconds : seconds / 60));
      break;
    case DropFormat::kDorInfo:
      SetLine(lines, 12, IntToText(Shown(seconds / 60)));
      break;
    case DropFormat::kChainTxt:
      SetLine(lines, 16, IntToText(Shown(seconds)));
      break;
    case DropFormat::kSfDoors:
      break;
  }
  std::string text;
  for (const std::string& line : lines) text += line + drop.line_end;
  return text;
}

std::vector<HandoverFile> HandoverFiles(const DropFile& drop, const CallerInfo& now,
                                        const BbsChange& change, int64_t seconds_left) {
  std::vector<HandoverFile> files;
  const std::string target = DropTarget(drop);
  files.push_back({target, RewrittenDropFile(drop, now, change, seconds_left)});
  if (ReadsModUserDat(drop) && (change.bytes != 0 || change.minutes != 0)) {
    files.push_back({ModUserDatPath(target), ModUserDat(change, drop.line_end)});
  }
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
