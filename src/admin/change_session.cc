// The tool's node for a changing command: its journal, its activity log,
// the recovery that goes first and the move of its log into the usage log at the end.
#include "admin/change_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <ostream>

#include "admin/dispatch.h"
#include "admin/shown_text.h"
#include "log/activity_log.h"
#include "seams/local_console.h"
#include "storage/journal_format.h"
#include "storage/record_mark.h"
#include "storage/visit_journal.h"
#include "util/dos_error.h"
#include "util/safe_open.h"
#include "util/unique_fd.h"
#include "util/visible_text.h"

namespace kavro {
namespace {

// Lies in FPATH and gathers the tool's lines until Close hands them to the usage log.
constexpr char kAdminLog[] = "KVRLOG.ADM";

// The usage log's transfer speaks to a console: the sysop's failures go to
// standard error, its progress nowhere.
class ToolConsole final : public LocalConsole {
 public:
  explicit ToolConsole(std::ostream& err) : err_(err) {}
  // There is no keyboard behind this console: no key is ever ready and there is no descriptor to
  // wait on.
  bool KeyReady() override { return false; }
  int ReadKey() override { return 0; }
  int WaitFd() const override { return -1; }
  void LocalOnlyLine(std::string_view text, LocalKind kind) override {
    if (kind == LocalKind::kFailure || kind == LocalKind::kNote) err_ << "kavro-admin: " << text << "\n";
  }

 private:
  std::ostream& err_;
};

std::vector<std::string> DirectoryNames(const std::string& directory) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(directory.c_str())) {
    while (dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
    closedir(dir);
  }
  // readdir promises no order; sorting keeps the journals, and the lines told about them, in a
  // steady one.
  std::sort(names.begin(), names.end());
  return names;
}

// Asks whether a write lock on the whole file would be granted, without taking it. The zeroed
// start and length mean from the first byte to the end, and the zeroed l_pid is required for this
// command. The kernel sets F_UNLCK when nothing stands in the way; a failed query counts as not
// held.
bool LockHeld(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

struct OtherJournal {
  std::string path;
  bool live = false;
  JournalContents contents;
};

// Every journal in FPATH but the tool's own, read without a lock.
std::vector<OtherJournal> OtherJournals(const Board& board) {
  std::vector<OtherJournal> found;
  for (const std::string& name : DirectoryNames(board.FpathDirectory())) {
    const int node = JournalNodeOf(name);
    // The tool's own journal is left out because it would name the very records being changed.
    if (node < 0 || node == kAdminNode) continue;
    OtherJournal j;
    j.path = board.File(name);
    UniqueFd fd(OpenRegular(j.path, O_RDONLY, 0, FinalLink::kRefused));
    // A journal that cannot be opened or read is passed over, so the list holds only those whose
    // contents are known.
    if (!fd.ok()) continue;
    j.live = LockHeld(fd.get());
    std::string data;
    if (ReadWholeJournal(fd.get(), j.path, &data) != 0) continue;
    j.contents = ParseJournal(data);
    found.push_back(std::move(j));
  }
  return found;
}

std::string Whose(const OtherJournal& j) {
  return j.path + ": the visit of " + ShownText(j.contents.caller) + " on node " +
         NodeText(j.contents.node) +
         (j.live ? ", running now" : ", which died (kavro-admin recover puts it right)");
}

// The pot must match as well as the index, since record 3 of the accounts and record 3 of the
// groups are different things.
bool HasLeg(const JournalContents& c, std::initializer_list<Pot> pots, int64_t index) {
  for (const JournalTransaction& t : c.transactions) {
    for (const Leg& leg : t.legs) {
      if (leg.record == index &&
          std::find(pots.begin(), pots.end(), leg.pot) != pots.end())
        return true;
    }
  }
  return false;
}

}  // namespace

std::string UnixUser() {
  // The real user, not the effective one; a uid without a passwd entry is still named, by its
  // number.
  const uid_t uid = getuid();
  if (const passwd* pw = getpwuid(uid)) return pw->pw_name;
  return "uid " + std::to_string(uid);
}

// Done and refused give an empty failure, so a caller must deal with a refusal itself, as
// EndUnchanged does. Of the others, only kCutOff may have left a record written, and its text
// points to the journal for that reason.
ChangeFailure TransactionFailure(const TransactionResult& r, const std::string& what) {
  switch (r.status) {
    case TransactionStatus::kDone:
    case TransactionStatus::kRefused:
      return {};
    case TransactionStatus::kMissing:
      return {kExitNotFound, what + " is no longer in its file; nothing changed"};
    case TransactionStatus::kCutOff:
      return {kExitFileError, what + ": a write failed (" + std::string(DosErrorText(r.dos_code)) +
                                  ") after a record was written; the tool's journal puts it back"};
    case TransactionStatus::kNotWritten:
      break;
  }
  // Only kNotWritten gets here. A lock held by a node is worth another try and so has its own exit
  // code.
  if (r.dos_code == kDosLockViolation || r.dos_code == kDosSharingViolation)
    return {kExitBusy, what + ": a node kept the record locked past the wait; nothing changed, try again"};
  return {kExitFileError, what + ": " + std::string(DosErrorText(r.dos_code)) + "; nothing changed"};
}

const std::string* RequiredReason(const Invocation& inv) {
  const std::string* reason = inv.Value("--reason");
  if (!reason || reason->empty()) {
    (void)UsageError(inv, "a change needs --reason TEXT: the usage log keeps why it was made");
    // Null means the usage error has already been raised, so the caller only has to stop.
    return nullptr;
  }
  return reason;
}

int TellRefused(const Invocation& inv, const std::string& why) {
  *inv.err << "kavro-admin: refused: " << why << "; nothing changed\n";
  return kExitRefused;
}

// Closes the session before telling the failure, so a change cut off halfway is dealt with while
// the journal is there. The exit code is the transaction's; what Close returns is dropped.
int EndUnchanged(const Invocation& inv, ChangeSession& session, const TransactionResult& r,
                 const std::string& what, const std::string& why) {
  (void)session.Close();
  if (r.status == TransactionStatus::kRefused) return TellRefused(inv, why);
  const ChangeFailure f = TransactionFailure(r, what);
  *inv.err << "kavro-admin: " << f.text << "\n";
  return f.code;
}

// Matches the caller's own visit by name, and any other visit by a leg on this account's record,
// as when another caller's transaction touched it.
std::vector<std::string> JournalsNamingAccount(const Board& board, const std::string& name,
                                               int64_t index) {
  std::vector<std::string> lines;
  for (const OtherJournal& j : OtherJournals(board)) {
    if (j.contents.caller == name || HasLeg(j.contents, {Pot::kAccount, Pot::kMarket}, index))
      lines.push_back(Whose(j));
  }
  return lines;
}

std::vector<std::string> JournalsNamingGroup(const Board& board, int64_t index) {
  std::vector<std::string> lines;
  for (const OtherJournal& j : OtherJournals(board)) {
    if (HasLeg(j.contents, {Pot::kGroup}, index)) lines.push_back(Whose(j));
  }
  return lines;
}

ChangeSession::~ChangeSession() {
  // A session left without Close (a failure on the way) still ends in
  // order: nothing of the tool's is left for a recovery to take for a
  // crash.
  if (!closed_) (void)Close();
}

// Sets the group and umask first, notes which files exist, and only then starts the journal, which
// runs the recovery. *out is filled only on kExitOk.
int ChangeSession::Open(Invocation& inv, std::unique_ptr<ChangeSession>* out) {
  std::unique_ptr<ChangeSession> s(new ChangeSession(inv));
  const Board& board = inv.board;
  s->user_ = UnixUser();
  struct stat fpath_dir;
  if (stat(board.FpathDirectory().c_str(), &fpath_dir) != 0) {
    *inv.err << "kavro-admin: cannot reach " << board.FpathDirectory() << " (FPATH): "
             << std::strerror(errno) << "\n";
    return kExitFileError;
  }
  s->board_group_ = fpath_dir.st_gid;
  // What the tool makes is the board's: FPATH's group may write it.
  const mode_t mask = umask(0);
  // Clears the group's bits and keeps the rest: a mask of 027 becomes 007. It stays so for the
  // whole process.
  umask(mask & 0707);
  if (geteuid() == 0) (void)!setegid(s->board_group_);

  s->records_ = RecordFiles::In(board.fpath, *inv.clock);
  s->log_path_ = board.File(kAdminLog);
  // Noted before the recovery and the journal start, since a file they create would otherwise look
  // as if it had been there already.
  for (const std::string& path :
       {s->log_path_, s->records_.accounts, s->records_.groups, s->records_.jackpot,
        MarkPath(RecordFile::kAccounts, s->records_.accounts),
        MarkPath(RecordFile::kGroups, s->records_.groups),
        MarkPath(RecordFile::kJackpot, s->records_.jackpot), board.usage})
    s->WillMake(path);

  // The callbacks hold the bare pointer because s is emptied when it moves into *out, while the
  // object itself stays where it is.
  ChangeSession* self = s.get();
  const RecoveryLog log = [self](const std::vector<RecoveryLine>& lines) { self->TellRecovery(lines); };
  s->hook_ = std::make_unique<RecoveryLogHook>(log);
  VisitJournalStart start = StartVisitJournal(board.fpath, kAdminNode, "kavro-admin " + s->user_,
                                              board.DoorDirectory(), s->records_, *inv.clock, log);
  s->recovered_ = start.recovery;
  s->temps_removed_ = start.temps_removed;
  if (start.temps_removed > 0) {
    s->TellRecovery({{kAdminNode, "RC: " + std::to_string(start.temps_removed) +
                                      " temporary door file(s) of ended visits removed."}});
  }
  if (start.rc != 0) {
    // Keeps the destructor from running Close: without the journal this session must not move a
    // log that another kavro-admin may be writing.
    s->closed_ = true;
    if (start.rc == kDosSharingViolation) {
      *inv.err << "kavro-admin: " << board.File(JournalName(kAdminNode))
               << " is held: another kavro-admin is changing the bank now (or its journal could not be "
                  "put right); nothing changed\n";
      return kExitBusy;
    }
    *inv.err << "kavro-admin: cannot make " << board.File(JournalName(kAdminNode)) << ": "
             << DosErrorText(start.rc) << "; nothing changed\n";
    return kExitFileError;
  }
  s->journal_ = std::move(start.journal);
  // The journal is not among the paths noted above, so it is given to the group here.
  s->Adopt(s->journal_->path());
  *out = std::move(s);
  return kExitOk;
}

void ChangeSession::WillMake(const std::string& path) {
  if (path.empty()) return;
  struct stat st;
  // lstat, so that a link counts as existing even when its target is gone, and Close then leaves
  // it alone.
  made_.emplace_back(path, lstat(path.c_str(), &st) == 0);
}

// A file the tool has just made: FPATH's group, which may read and write
// it. Only a regular file of the tool's own user, reached without a link.
void ChangeSession::Adopt(const std::string& path) {
  // The checks and both changes go through one descriptor, so they concern the same file even if
  // the name is replaced meanwhile.
  UniqueFd fd(OpenRegular(path, O_RDONLY, 0, FinalLink::kRefused));
  struct stat st;
  if (!fd.ok() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) return;
  // An owner of -1 leaves the user as it is. Neither this nor the mode change is reported if it
  // fails.
  if (st.st_gid != board_group_) (void)!fchown(fd.get(), static_cast<uid_t>(-1), board_group_);
  // Adds the group's read and write and takes nothing away: 0600 becomes 0660.
  if ((st.st_mode & 0060) != 0060) (void)!fchmod(fd.get(), (st.st_mode & 07777) | 0060);
}

void ChangeSession::TellRecovery(const std::vector<RecoveryLine>& lines) {
  for (const RecoveryLine& line : lines) {
    const std::string text = VisibleText(line.text);
    // The append comes first in the test, so each line is still tried after a failure, while the
    // complaint is made once.
    if (!AppendActivityLine(log_path_, text) && !log_failed_) {
      log_failed_ = true;
      *inv_.err << "kavro-admin: cannot write " << log_path_ << "\n";
    }
    *inv_.out << "recovery: " << text << "\n";
  }
}

// False does not undo the change; it is remembered in log_failed_ and turns the exit code of Close
// into a file error.
bool ChangeSession::Log(const std::string& text) {
  if (AppendStampedLine(*inv_.clock, log_path_, "SY: " + text)) return true;
  log_failed_ = true;
  *inv_.err << "kavro-admin: cannot write " << log_path_ << ": the change stands without its line (SY: "
            << VisibleText(text) << ")\n";
  return false;
}

int ChangeSession::Close() {
  if (closed_) return kExitOk;
  // Set before the work, so a second call, or the destructor's, does nothing; that call returns
  // kExitOk whatever the first one returned.
  closed_ = true;
  int code = kExitOk;
  if (journal_) {
    // Flushed while the journal still exists, as it is what could put the records back. A failure
    // is told but does not stop the ending.
    if (journal_->FlushWrittenRecords() != 0) {
      *inv_.err << "kavro-admin: the records written could not be flushed\n";
      code = kExitFileError;
    }
    // Nothing of the tool's moves with a BBS: what it wrote stands, and a
    // change cut off in mid-write is put back before the journal goes.
    const VisitJournalEnd end = EndVisitInOrder(journal_.get(), false, records_,
                                                [this](const std::vector<RecoveryLine>& lines) {
                                                  TellRecovery(lines);
                                                });
    if (end.reversal.left != 0) {
      *inv_.err << "kavro-admin: " << journal_->path()
                << " is kept: a change could not be put back now; the next visit or kavro-admin recover "
                   "finishes it\n";
      code = kExitFileError;
    }
    journal_.reset();
  }
  // The hook can call back into TellRecovery, which appends to the log, so it goes before the log
  // is moved.
  hook_.reset();
  const Board& board = inv_.board;
  struct stat st;
  // Without a usage log named, or with USLOG off, the lines stay in the tool's own log.
  if (board.USLOG && !board.usage.empty() && lstat(log_path_.c_str(), &st) == 0) {
    ToolConsole console(*inv_.err);
    TransferActivityLog(*inv_.clock, console, board.usage, log_path_);
  }
  // Comes after the transfer, which may be what creates the usage log. Files that were there
  // before keep their group and mode.
  for (const auto& [path, existed] : made_) {
    if (!existed && lstat(path.c_str(), &st) == 0) Adopt(path);
  }
  if (log_failed_ && code == kExitOk) code = kExitFileError;
  return code;
}

}  // namespace kavro
