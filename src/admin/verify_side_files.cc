// What a visit leaves beside the records while it runs and removes when it
// ends: node journals, the files that mark a record write in progress,
// temporary door files and KAVRO.LCK. Whether a journal's visit still runs
// is asked of its lock, which its process holds for the whole visit; the
// question takes no lock and waits for none.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "admin/shown_text.h"
#include "admin/verify.h"
#include "storage/journal_format.h"
#include "storage/journal_owner.h"
#include "storage/lock_file.h"
#include "storage/side_slots.h"
#include "util/safe_open.h"
#include "util/unique_fd.h"

namespace kavro {
namespace {

// A temporary file or lock file younger than this may belong to a process
// on another machine sharing the directory, in mid-write (the door's own
// rule for removing them).
constexpr time_t kStaleSeconds = 60;

std::vector<std::string> Names(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  if (!dir) return names;
  while (dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::string Joined(const std::string& directory, const std::string& name) {
  return directory.empty() || directory.back() == '/' ? directory + name : directory + "/" + name;
}

// The number after `prefix` (any letter case) in a name that is only that;
// -1 otherwise.
long NumberAfter(const std::string& name, std::string_view prefix) {
  if (name.size() <= prefix.size() || name.size() > prefix.size() + 9) return -1;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(name[i])) != prefix[i]) return -1;
  }
  long n = 0;
  for (std::size_t i = prefix.size(); i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return -1;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

bool ProcessGone(long pid) { return pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

// True when some process holds a lock on the file that would keep out an
// exclusive one: the journal's visit is alive.
bool LockHeld(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

bool Live(const std::vector<JournalState>& journals, long node) {
  return std::any_of(journals.begin(), journals.end(),
                     [node](const JournalState& j) { return j.node == node && j.live; });
}

time_t AgeOf(const struct stat& st) { return time(nullptr) - st.st_mtime; }

// What a dead journal says of its visit.
std::string JournalStory(const std::string& data) {
  const JournalContents c = ParseJournal(data);
  if (!c.has_header) return "it holds no journal line";
  std::size_t cut = 0;
  for (const JournalTransaction& t : c.transactions) cut += t.done ? 0 : 1;
  char pid[32];
  std::snprintf(pid, sizeof pid, "%ld", c.pid);
  return "the visit of " + ShownText(c.caller) + " on node " + NodeText(c.node) + " (pid " + pid +
         "): " + std::to_string(c.transactions.size()) + " transaction(s), " + std::to_string(cut) +
         " cut off, " + (c.handed_over ? "handed over" : c.prepared ? "prepared, not handed over" : "not handed over");
}

}  // namespace

std::vector<JournalState> FindJournals(const Board& board, Findings& out) {
  std::vector<JournalState> journals;
  for (const std::string& name : Names(board.FpathDirectory())) {
    const long node = JournalNodeOf(name);
    if (node < 0) continue;
    JournalState j;
    j.node = static_cast<int>(node);
    j.path = board.File(name);
    UniqueFd fd(OpenRegular(j.path, O_RDONLY, 0, FinalLink::kRefused));
    if (!fd.ok()) {
      Finding f;
      f.file = j.path;
      if (IsSymbolicLink(j.path)) {
        f.kind = "symbolic-link";
        f.text = j.path + " is a symbolic link: the door opens none of its own files through one";
        out.Problem(std::move(f));
      } else if (errno != ENOENT) {
        out.incomplete = true;
        out.notes.push_back("cannot read " + j.path + ": " + std::strerror(errno));
      }
      continue;
    }
    j.live = LockHeld(fd.get());
    // A free lock is a dead visit's only once its owner is known gone, as
    // the door's recovery judges it.
    if (!j.live) {
      const OwnerVerdict owner = JudgeJournalOwner(fd.get());
      j.live = !owner.gone;
      j.owner_alive = owner.why;
    }
    journals.push_back(j);
  }
  return journals;
}

void CheckJournals(const std::vector<JournalState>& journals, Findings& out) {
  for (const JournalState& j : journals) {
    if (j.live && !j.owner_alive.empty()) {
      out.notes.push_back(j.path + ": not locked, but " + j.owner_alive +
                          "; no visit puts it right until then");
      continue;
    }
    if (j.live) {
      out.notes.push_back(j.path + ": a visit on node " + NodeText(j.node) + " is running");
      continue;
    }
    BankFile file = ReadBankFile(j.path, 16u << 20);
    Finding f;
    f.kind = "dead-journal";
    f.file = j.path;
    f.text = j.path + ": the journal of a visit that died, which no process holds: " +
             (file.ok() ? JournalStory(file.data) : "it cannot be read (" + file.Why() + ")") +
             "; the next visit on any node puts it right";
    out.Problem(std::move(f));
  }
}

// A record write in progress sets its record's owner mark in KVRMARK.*; an
// older door set a slot in KVRPIN.* and answered one it found left set in
// KVROUT.<node>. A finished visit leaves none of them. A slot of a live
// journal is a write under way.
void CheckSideFiles(const Board& board, const std::vector<JournalState>& journals, Findings& out) {
  const std::pair<RecordFile, const char*> kRecordFiles[] = {
      {RecordFile::kAccounts, "KAVRO.USR"}, {RecordFile::kGroups, "KAVRO.GRP"}, {RecordFile::kJackpot, "KAVRO.LTO"}};
  const struct {
    SideFile side;
    const char* kind;
    const char* what;
  } kSides[] = {{SideFile::kMarks, "mark-set", "the mark"}, {SideFile::kOlderPins, "pin-slot-set", "the slot"}};
  for (const auto& [kind, records] : kRecordFiles) {
    for (const auto& side : kSides) {
      const BankFile file = ReadBankFile(SideFilePath(side.side, kind, board.File(records)), kRecordFileCap);
      if (!CheckReadable(file, out) || file.missing) continue;
      for (const SetSlot& slot : SetSlotsIn(side.side, file.data)) {
        if (slot.whole && Live(journals, slot.node)) continue;
        char instance[24];
        std::snprintf(instance, sizeof instance, "%016" PRIx64, slot.instance);
        out.Problem({side.kind, file.path, slot.record, "", "slot",
                     file.path + ": " + side.what + " of " + records + " record " + std::to_string(slot.record) +
                         (slot.whole ? " is left set by journal " + std::string(instance) + " of node " +
                                           std::to_string(slot.node) + ", whose visit is gone"
                                     : " holds damaged bytes")});
      }
    }
  }
  for (const std::string& name : Names(board.FpathDirectory())) {
    const long node = NumberAfter(name, "KVROUT.");
    if (node < 0 || Live(journals, node)) continue;
    out.Problem({"answers-file", board.File(name), -1, "", "",
                 board.File(name) + ": answers for node " + std::to_string(node) +
                     "'s journal, left after the journal's visit ended"});
  }
}

void CheckTemporaryFiles(const Board& board, const std::vector<std::string>& node_dirs, Findings& out) {
  std::vector<std::string> dirs = {board.DoorDirectory(), board.FpathDirectory()};
  dirs.insert(dirs.end(), node_dirs.begin(), node_dirs.end());
  std::vector<std::pair<dev_t, ino_t>> seen;
  for (const std::string& dir : dirs) {
    struct stat ds;
    if (stat(dir.c_str(), &ds) != 0) {
      out.notes.push_back("cannot look into " + dir + ": " + std::strerror(errno));
      out.incomplete = true;
      continue;
    }
    if (std::find(seen.begin(), seen.end(), std::make_pair(ds.st_dev, ds.st_ino)) != seen.end()) continue;
    seen.emplace_back(ds.st_dev, ds.st_ino);
    for (const std::string& name : Names(dir)) {
      // ".kavro-<pid>-<n>.tmp": a door file written beside its target;
      // "KVRJRNL.<node>.<pid>": a journal being made.
      long pid = 0;
      if (name.rfind(".kavro-", 0) == 0 && name.size() > 11 && name.compare(name.size() - 4, 4, ".tmp") == 0) {
        pid = std::strtol(name.c_str() + 7, nullptr, 10);
      } else if (const std::size_t dot = name.rfind('.');
                 dot != std::string::npos && JournalNodeOf(name.substr(0, dot)) >= 0) {
        pid = NumberAfter(name.substr(dot), ".");
      } else {
        continue;
      }
      const std::string path = Joined(dir, name);
      struct stat st;
      if (pid <= 0 || lstat(path.c_str(), &st) != 0) continue;
      if (!ProcessGone(pid) || AgeOf(st) < kStaleSeconds) {
        out.notes.push_back(path + ": a temporary file of process " + std::to_string(pid) + ", in use");
        continue;
      }
      out.Problem({"temporary-file", path, -1, "", "",
                   path + ": a temporary file of process " + std::to_string(pid) + ", which has ended"});
    }
  }
}

void CheckLockFile(const Board& board, Findings& out) {
  const std::string path = board.DoorFile(kLockFileName);
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return;
  if (!S_ISREG(st.st_mode)) {
    out.Problem({"lock-file", path, -1, "", "",
                 path + " is " + (S_ISLNK(st.st_mode) ? "a symbolic link" : "no file") +
                     ": no node can take the usage log's lock, and each copies its log without it"});
    return;
  }
  if (AgeOf(st) < kStaleSeconds) {
    out.notes.push_back(path + ": a node is copying its activity log");
    return;
  }
  out.Problem({"stale-lock-file", path, -1, "", "",
               path + " was left " + std::to_string(AgeOf(st)) +
                   " s ago by a node that did not finish its copy: each node waits about 13 s for it"});
}

}  // namespace kavro
