// verify --repair and recover.
#include "admin/repair.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include "admin/change_session.h"
#include "admin/dispatch.h"
#include "storage/lock_file.h"
#include "storage/recovery.h"

namespace kavro {
namespace {

// The door's own rule for KAVRO.LCK and temporary files: older than a
// minute, no node is writing it.
constexpr time_t kStaleSeconds = 60;

// A mark whose journal is gone is cleared by the next writer of its record
// (storage/transaction); a transaction that changes nothing is such a
// writer, and leaves the record as it is.
bool ClearStaleMark(ChangeSession& session, const Finding& f) {
  TransactionPlan plan;
  const RecordKey key{static_cast<int32_t>(f.record), "", RecordSearch::kAtIndex};
  if (f.file.size() >= 3 && f.file.compare(f.file.size() - 3, 3, "USR") == 0) {
    plan.account = key;
  } else if (f.file.size() >= 3 && f.file.compare(f.file.size() - 3, 3, "GRP") == 0) {
    plan.group = key;
  } else {
    plan.jackpot = JackpotRecord{};
    plan.jackpot_search = RecordSearch::kAtIndex;
  }
  const TransactionResult r =
      Transact(session.records(), session.journal(), plan, [](TransactionContents&) { return true; });
  return r.status == TransactionStatus::kDone || r.status == TransactionStatus::kMissing;
}

}  // namespace

bool Repairable(const Finding& f) {
  static const char* const kKinds[] = {"dead-journal", "temporary-file", "stale-lock-file",
                                       "mark-set",     "pin-slot-set",   "answers-file"};
  return std::any_of(std::begin(kKinds), std::end(kKinds), [&](const char* k) { return f.kind == k; });
}

int Repair(Invocation& inv, const Findings& found, const std::vector<std::string>& node_dirs,
           std::vector<std::string>* done) {
  std::unique_ptr<ChangeSession> session;
  if (int code = ChangeSession::Open(inv, &session)) return code;
  int code = kExitOk;
  const RecoveryResult& r = session->recovered();
  if (r.journals > 0) done->push_back("put right " + std::to_string(r.journals) + " dead journal(s)");
  if (r.left > 0) {
    done->push_back(std::to_string(r.left) + " dead journal(s) could not be put right now");
    code = kExitFileError;
  }
  int temps = session->temps_removed();
  std::vector<std::string> dirs = {inv.board.FpathDirectory()};
  dirs.insert(dirs.end(), node_dirs.begin(), node_dirs.end());
  for (const std::string& dir : dirs) {
    temps += RemoveStaleTemps(dir, inv.board.fpath);
  }
  if (temps > 0) done->push_back("removed " + std::to_string(temps) + " temporary door file(s) of ended processes");
  for (const Finding& f : found.problems) {
    if (f.kind == "stale-lock-file") {
      struct stat st;
      if (lstat(f.file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && time(nullptr) - st.st_mtime >= kStaleSeconds) {
        if (unlink(f.file.c_str()) == 0) {
          done->push_back("removed " + f.file + ", left by a node that did not finish its copy");
        } else {
          done->push_back("cannot remove " + f.file + ": " + std::strerror(errno));
          code = kExitFileError;
        }
      }
    } else if (f.kind == "mark-set" && f.record >= 0) {
      if (ClearStaleMark(*session, f)) {
        done->push_back("cleared the mark of record " + std::to_string(f.record) + " in " + f.file +
                        ", whose journal is gone");
      }
    } else if (f.kind == "temporary-file" && f.file.find("KVRJRNL") != std::string::npos) {
      // A journal being made by a process that has ended: never linked in,
      // so no visit's journal.
      if (unlink(f.file.c_str()) == 0) done->push_back("removed " + f.file + ", a journal never finished");
    }
  }
  RemoveOlderFilesWhenDone(inv.board.fpath, session->records());
  if (const int closed = session->Close(); closed != kExitOk && code == kExitOk) code = closed;
  return code;
}

}  // namespace kavro
