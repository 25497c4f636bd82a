// One run of a changing command of kavro-admin, as a node of its own: the
// tool's node (kAdminNode) has its journal KVRJRNL.ADM and its activity log
// KVRLOG.ADM in FPATH. Opening the session puts right every dead visit's
// journal first (as a visit's start does) and takes the journal's lock;
// each change is then one storage transaction under the door's record
// locks, and is logged as a stamped `SY:` line naming the Unix user who
// ran the tool and the reason given. Closing flushes the records written,
// removes the journal and moves the log into the usage log under
// KAVRO.LCK, as a visit's end does.
//
// Files keep their owner and mode (every record is written in place); a
// file the tool makes gets FPATH's group with group read and write, so
// that the door's user can always write it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "admin/command.h"
#include "storage/journal.h"
#include "storage/recovery.h"
#include "storage/transaction.h"

namespace kavro {

// The Unix user who runs the tool, as the SY: lines name it.
std::string UnixUser();

// What a transaction that did not go through tells the sysop, and the
// exit code of it.
struct ChangeFailure {
  int code = kExitOk;
  std::string text;
};
ChangeFailure TransactionFailure(const TransactionResult& r, const std::string& what);

// The --reason every change is logged with; nullptr once the usage error
// has been told.
const std::string* RequiredReason(const Invocation& inv);
// A change the tool will not make: why, told; kExitRefused.
int TellRefused(const Invocation& inv, const std::string& why);

class ChangeSession {
 public:
  ~ChangeSession();
  ChangeSession(const ChangeSession&) = delete;
  ChangeSession& operator=(const ChangeSession&) = delete;

  // kExitOk and *out, or the exit code with the cause told on err.
  [[nodiscard]] static int Open(Invocation& inv, std::unique_ptr<ChangeSession>* out);

  Journal& journal() { return *journal_; }
  const RecordFiles& records() const { return records_; }
  const std::string& user() const { return user_; }
  // What the recovery at the opening did.
  const RecoveryResult& recovered() const { return recovered_; }
  int temps_removed() const { return temps_removed_; }
  // The stamped line "SY: <text>" in KVRLOG.ADM. False (and the sysop told)
  // when it could not be written: the change stands without its line.
  bool Log(const std::string& text);
  // A file the tool is about to make (a side file): given FPATH's group
  // and group write once it is there.
  void WillMake(const std::string& path);
  // The end: kExitOk, or kExitFileError when the journal or the log could
  // not be finished (told on err).
  [[nodiscard]] int Close();

 private:
  ChangeSession(Invocation& inv) : inv_(inv) {}
  void Adopt(const std::string& path);
  void TellRecovery(const std::vector<RecoveryLine>& lines);

  Invocation& inv_;
  RecordFiles records_;
  std::unique_ptr<NodeJournal> journal_;
  std::string user_;
  std::string log_path_;
  gid_t board_group_ = static_cast<gid_t>(-1);
  // Files the tool may make, with whether each was there before.
  std::vector<std::pair<std::string, bool>> made_;
  RecoveryResult recovered_;
  int temps_removed_ = 0;
  bool closed_ = false;
  bool log_failed_ = false;
  std::unique_ptr<RecoveryLogHook> hook_;
};

// Journals other than the tool's own that name the account (their visit's
// caller, or a leg on record index of KAVRO.USR) or, for a group, a leg on
// its record: one line each, saying whose visit and whether it runs now.
// A transaction that did not go through: the session closed, and the sysop
// told why it was refused (`why`) or what failed (`what`, with the cause);
// its exit code.
int EndUnchanged(const Invocation& inv, ChangeSession& session, const TransactionResult& r,
                 const std::string& what, const std::string& why);

std::vector<std::string> JournalsNamingAccount(const Board& board, const std::string& name,
                                               int64_t index);
std::vector<std::string> JournalsNamingGroup(const Board& board, int64_t index);

}  // namespace kavro
