// A transaction over the held records. Every record is locked, read and its
// owner mark looked at before the feature sees it (the hot-journal rule: a
// mark a dead visit left sends the transaction to put that visit right
// first). Then the legs and the changed bytes of each record are worked
// out, the Begin line flushed (the transaction's one flush), each record
// marked and written, D appended, the marks cleared. A failure after a
// record is written puts the written records back under the same locks
// and clears their marks; only where that fails too do the marks stay, for
// the visit's orderly end or the next recovery.
#include "storage/transaction.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <optional>

#include "storage/account_codec.h"
#include "storage/group_codec.h"
#include "storage/held_record.h"
#include "storage/jackpot_codec.h"
#include "storage/journal_format.h"
#include "storage/journal_owner.h"
#include "storage/legacy_pins.h"
#include "storage/recovery.h"
#include "util/dos_error.h"
#include "util/stop_signals.h"
#include "util/dos_path.h"
#include "util/fault_point.h"
#include "util/safe_open.h"

namespace kavro {
namespace {

constexpr std::array<RecordFile, 3> kOrder = {RecordFile::kAccounts, RecordFile::kGroups,
                                              RecordFile::kJackpot};
// Dead journals a transaction puts right before it gives up: each that is
// left unfinished keeps its mark, which no number of tries clears.
constexpr int kMostRecoveries = 3;

std::size_t Slot(RecordFile file) { return static_cast<std::size_t>(file); }

// Which record a leg of this pot is written with.
RecordFile FileOf(Pot pot) {
  if (pot == Pot::kGroup) return RecordFile::kGroups;
  if (pot == Pot::kJackpot) return RecordFile::kJackpot;
  return RecordFile::kAccounts;
}

std::vector<uint8_t> Image(RecordFile file, const TransactionContents& c) {
  std::vector<uint8_t> bytes(LayoutOf(file).size);
  switch (file) {
    case RecordFile::kAccounts:
      EncodeAccount(c.account, bytes.data());
      break;
    case RecordFile::kGroups:
      EncodeGroup(c.group, bytes.data());
      break;
    case RecordFile::kJackpot:
      EncodeJackpot(c.jackpot, bytes.data());
      break;
  }
  return bytes;
}

// The bytes that differ between two images of one record, in runs; runs
// fewer than three bytes apart are one.
std::vector<ByteRun> RunsOf(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
  auto was = [&](std::size_t i) { return i < before.size() ? before[i] : uint8_t{0}; };
  std::vector<std::pair<std::size_t, std::size_t>> spans;  // [start, end)
  for (std::size_t i = 0; i < after.size();) {
    if (was(i) == after[i]) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < after.size() && was(end) != after[end]) ++end;
    if (!spans.empty() && i - spans.back().second < 3) {
      spans.back().second = end;
    } else {
      spans.push_back({i, end});
    }
    i = end;
  }
  std::vector<ByteRun> runs;
  for (const auto& [start, end] : spans) {
    ByteRun run;
    run.offset = static_cast<uint32_t>(start);
    for (std::size_t j = start; j < end; ++j) {
      run.before.push_back(static_cast<char>(was(j)));
      run.after.push_back(static_cast<char>(after[j]));
    }
    runs.push_back(std::move(run));
  }
  return runs;
}

// The records of one transaction, each held from before the feature's
// change until after the last write.
struct Held {
  std::array<HeldRecord, 3> records;
  std::array<bool, 3> in_plan = {false, false, false};
  HeldRecord& operator[](RecordFile file) { return records[Slot(file)]; }
};

// 0, or the DOS code with the file that failed; a record that is not there
// leaves its index -1.
int HoldAll(const RecordFiles& files, const TransactionPlan& plan, Held* held, bool* added,
            RecordFile* failed) {
  Clock& clock = *files.clock;
  held->in_plan = {plan.account.has_value(), plan.group.has_value(), plan.jackpot.has_value()};
  for (RecordFile file : kOrder) {
    if (!held->in_plan[Slot(file)]) continue;
    *failed = file;
    HeldRecord& record = (*held)[file];
    int rc = 0;
    if (file == RecordFile::kAccounts) {
      rc = HoldAccount(files.accounts, *plan.account, plan.account->search, clock, &record, added);
    } else if (file == RecordFile::kGroups) {
      rc = HoldGroup(files.groups, *plan.group, plan.group->search, clock, &record);
    } else {
      rc = HoldJackpot(files.jackpot, plan.jackpot_search, clock, &record);
    }
    if (rc != 0 || !record.found()) return rc;
  }
  return 0;
}

// What a mark seen on a held record (or an older door's pin slot) says.
enum class Meeting {
  kNone,  // no mark, or a stale one now cleared: go on
  kHeld,  // its journal's lock is held (a live owner past a failed write, a recovery)
  kDead,  // its visit died: its journal is to be put right first
  kOwn,   // a transaction of this journal's own left it: cut off, not to be written over
};

struct MarkMet {
  Meeting meeting = Meeting::kNone;
  int node = 0;
  std::string journals;  // where that node's journal is
  std::string record;    // the record file the mark was met in
};

// The journal of node in dir, when it is there and named instance in its
// first line: then whether another open file description holds its lock,
// or its owner may still live.
std::optional<bool> JournalHeld(const std::string& dir, int node, uint64_t instance) {
  const std::string path = dir + JournalName(node);
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.ok() || !IsRegular(fd.get())) return std::nullopt;
  char first[4096];  // a first line naming its owner is longer than an older door's
  const ssize_t got = pread(fd.get(), first, sizeof first, 0);
  if (got <= 0) return std::nullopt;
  std::string line(first, static_cast<std::size_t>(got));
  if (std::size_t end = line.find('\n'); end != std::string::npos) line.resize(end + 1);
  const JournalContents header = ParseJournal(line);
  if (!header.has_header || header.instance != instance) return std::nullopt;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  if (fcntl(fd.get(), F_OFD_GETLK, &fl) != 0) return true;  // cannot tell: waited for
  // A free lock is a dead visit's only once its owner is known to be gone;
  // till then it is waited for as a held one.
  return fl.l_type != F_UNLCK || !JudgeJournalOwner(fd.get()).gone;
}

// The record files a recovery may have to reach: a transaction names only
// those it touches, and the dead visit's journal may name the others too,
// which lie in FPATH beside the journals.
RecordFiles EveryRecordFile(const RecordFiles& files, const std::string& fpath) {
  RecordFiles every = files;
  if (every.accounts.empty()) every.accounts = fpath + kUsrLayout.name;
  if (every.groups.empty()) every.groups = fpath + kGrpLayout.name;
  if (every.jackpot.empty()) every.jackpot = fpath + kLtoLayout.name;
  if (every.journals.empty()) every.journals = fpath;
  return every;
}

std::string JournalsDir(const RecordFiles& files, const HeldRecord& record) {
  return files.journals.empty() ? DirectoryOf(record.path) : files.journals;
}

// The first held record whose mark (or older pin) another journal left;
// stale marks are cleared on the way. 0, or the DOS code of a clear.
int MeetMarks(const RecordFiles& files, const Journal& journal, Held& held, MarkMet* met) {
  *met = {};
  for (RecordFile file : kOrder) {
    if (!held.in_plan[Slot(file)]) continue;
    HeldRecord& record = held[file];
    uint64_t instance = record.mark.instance;
    int node = static_cast<int>(record.mark.node);
    Pin pin;
    // An older door's pin stands for its journal's mark, but for the
    // recovery of that very journal, whose own pins they are.
    if (instance == 0 && PinnedBy(file, record.path, record.index, &pin) &&
        pin.instance != journal.instance()) {
      instance = pin.instance;
      node = static_cast<int>(pin.node);
    }
    if (instance == 0) continue;
    const std::string journals = JournalsDir(files, record);
    if (instance == journal.instance()) {
      *met = {Meeting::kOwn, node, journals, record.path};
      return 0;
    }
    const std::optional<bool> held_now = JournalHeld(journals, node, instance);
    if (!held_now) {
      // Its journal is gone: its transaction finished or was undone, and
      // flushed, before that; only a lost clear left it. An older pin is
      // left as it is: its file goes whole once no older journal is left.
      if (record.mark.instance != 0) {
        if (int rc = WriteMarkOf(record, Mark{}, *files.clock)) return rc;
      }
      continue;
    }
    *met = {*held_now ? Meeting::kHeld : Meeting::kDead, node, journals, record.path};
    return 0;
  }
  return 0;
}

// The Begin line's images: for each record that changes, the bytes that do.
std::vector<RecordImage> ImagesOf(Held& held, const std::vector<RecordFile>& changed,
                                  const std::array<std::vector<uint8_t>, 3>& images) {
  std::vector<RecordImage> out;
  for (RecordFile file : changed) {
    out.push_back({file, held[file].index, RunsOf(held[file].bytes, images[Slot(file)])});
  }
  return out;
}

// The records written so far put back as they were read, latest first,
// and the marks set (those of `marked`) cleared. True when every one is
// back; a mark is cleared only once its record is.
bool PutBack(Held& held, const std::vector<RecordFile>& written,
             const std::vector<RecordFile>& marked, Clock& clock) {
  for (auto it = written.rbegin(); it != written.rend(); ++it) {
    if (WriteRecordOf(held[*it], held[*it].bytes) != 0) return false;
  }
  bool cleared = true;
  for (RecordFile file : marked) cleared = WriteMarkOf(held[file], Mark{}, clock) == 0 && cleared;
  return cleared;
}

// One try: the records held, their marks met, the change made. A mark
// that must be waited for or put right first comes back in *met, with
// every lock let go.
TransactionResult TryOnce(const RecordFiles& files, Journal& journal, const TransactionPlan& plan,
                          const TransactionEdit& edit, MarkMet* met) {
  TransactionResult result;
  Clock& clock = *files.clock;
  // A visit that has lost its journal's lock writes nothing more.
  if (int rc = journal.KeepLease(false)) {
    result.dos_code = rc;
    return result;
  }
  Held held;
  bool added = false;
  if (int rc = HoldAll(files, plan, &held, &added, &result.failed)) {
    result.dos_code = rc;
    return result;
  }
  for (RecordFile file : kOrder) {
    if (held.in_plan[Slot(file)] && !held[file].found()) {
      result.status = TransactionStatus::kMissing;
      return result;
    }
  }
  if (int rc = MeetMarks(files, journal, held, met)) {
    result.dos_code = rc;
    return result;
  }
  if (met->meeting != Meeting::kNone) return result;
  // A jackpot file too short for its record (just made) is filled in with
  // what it counts as first, so that every change of it has a record to
  // change and to put back.
  if (plan.jackpot && held[RecordFile::kJackpot].bytes.size() < kJackpotRecordSize) {
    HeldRecord& jackpot = held[RecordFile::kJackpot];
    jackpot.bytes.assign(kJackpotRecordSize, 0);
    EncodeJackpot(*plan.jackpot, jackpot.bytes.data());
    if (int rc = WriteAt(jackpot.fd.get(), jackpot.bytes.data(), jackpot.bytes.size(), 0)) {
      result.dos_code = rc;
      result.failed = RecordFile::kJackpot;
      return result;
    }
  }
  TransactionContents before;
  before.account_added = added;
  if (plan.account) {
    before.account = DecodeAccount(held[RecordFile::kAccounts].bytes.data());
    result.account_index = static_cast<int32_t>(held[RecordFile::kAccounts].index);
  }
  if (plan.group) {
    before.group = DecodeGroup(held[RecordFile::kGroups].bytes.data());
    result.group_index = static_cast<int32_t>(held[RecordFile::kGroups].index);
  }
  if (plan.jackpot) before.jackpot = DecodeJackpot(held[RecordFile::kJackpot].bytes.data());
  // What a failure from here on reports: the records as found.
  result.contents = before;
  TransactionContents after = before;
  if (!edit(after)) {
    result.status = TransactionStatus::kRefused;
    return result;
  }
  after.account_added = added;

  // A record is written only when its contents change: one left alone
  // keeps every byte, those no field reads included.
  std::array<std::vector<uint8_t>, 3> images;
  std::vector<RecordFile> changed;
  const std::array<bool, 3> differs = {!(after.account == before.account),
                                       !(after.group == before.group),
                                       !(after.jackpot == before.jackpot)};
  for (RecordFile file : kOrder) {
    if (!held.in_plan[Slot(file)] || !differs[Slot(file)]) continue;
    images[Slot(file)] = Image(file, after);
    changed.push_back(file);
  }
  std::vector<Leg> legs;
  if (plan.account) legs = AccountLegs(before.account, after.account, result.account_index);
  if (plan.group) {
    const int64_t minutes = int64_t{after.group.Minutes} - before.group.Minutes;
    const int64_t bytes = int64_t{after.group.Bytes} - before.group.Bytes;
    if (minutes != 0 || bytes != 0) legs.push_back({Pot::kGroup, result.group_index, minutes, bytes});
  }
  if (plan.jackpot) {
    const int64_t minutes = int64_t{after.jackpot.Jackpot} - before.jackpot.Jackpot;
    if (minutes != 0) legs.push_back({Pot::kJackpot, -1, minutes, 0});
  }
  legs.insert(legs.end(), after.bbs.begin(), after.bbs.end());
  if (plan.undoes != 0 && legs.empty()) {
    // A reversal that finds nothing to take still journals the leg it
    // reverses, so that the next recovery does not try it again.
    const RecordFile file = FileOf(plan.undoes_leg);
    const int32_t record = file == RecordFile::kJackpot ? -1 : static_cast<int32_t>(held[file].index);
    legs.push_back({plan.undoes_leg, record, 0, 0});
  }
  // Only what recovery must be able to tell is journaled: a transfer with
  // the BBS, a change of more than one record, a recovery's step. One
  // record's one write needs no journal to be whole.
  const bool journaled = !after.bbs.empty() || changed.size() > 1 || plan.undoes != 0;
  // Marks name a journal recovery can read; one that has no instance is
  // read by nobody.
  const bool marking = journaled && journal.instance() != 0;
  uint64_t id = 0;
  if (journaled) {
    // The transaction's one flush, every record of it locked and read.
    if (int rc = journal.Begin(legs, ImagesOf(held, changed, images), plan.undoes, &id)) {
      result.dos_code = rc;
      result.reached = true;
      return result;
    }
  }
  result.reached = true;
  const Mark mark{journal.instance(), id, static_cast<uint32_t>(journal.node())};
  std::vector<RecordFile> marked;
  std::vector<RecordFile> written;
  auto fail = [&](int rc, RecordFile file) {
    result.dos_code = rc;
    result.failed = file;
    if (!PutBack(held, written, marked, clock)) result.status = TransactionStatus::kCutOff;
    return result;
  };
  for (RecordFile file : changed) {
    HeldRecord& record = held[file];
    if (marking) {
      if (int rc = WriteMarkOf(record, mark, clock)) return fail(rc, file);
      marked.push_back(file);
    }
    if (int rc = WriteRecordOf(record, images[Slot(file)])) return fail(rc, file);
    written.push_back(file);
    journal.Wrote(record.path);
  }
  if (journaled) {
    // D is the point past which the transaction stands: what fails before
    // it puts every record back.
    if (int rc = journal.Done(id)) return fail(rc, RecordFile::kAccounts);
  }
  for (RecordFile file : marked) {
    // Past D the transaction stands; a mark that cannot be cleared is left
    // for this visit's orderly end to clear, which the failure brings.
    if (int rc = WriteMarkOf(held[file], Mark{}, clock)) {
      result.dos_code = rc;
      result.failed = file;
      result.status = TransactionStatus::kCutOff;
      return result;
    }
  }
  result.status = TransactionStatus::kDone;
  result.contents = after;
  result.legs = std::move(legs);
  return result;
}

}  // namespace

RecordFiles RecordFiles::In(const std::string& fpath, Clock& clock) {
  return {fpath + kUsrLayout.name, fpath + kGrpLayout.name, fpath + kLtoLayout.name, &clock, fpath};
}

const std::string& RecordFiles::PathOf(RecordFile file) const {
  if (file == RecordFile::kGroups) return groups;
  if (file == RecordFile::kJackpot) return jackpot;
  return accounts;
}

std::vector<Leg> AccountLegs(const AccountRecord& before, const AccountRecord& after,
                             int32_t index) {
  std::vector<Leg> legs;
  const int64_t minutes = int64_t{after.Minutes} - before.Minutes;
  const int64_t bytes = int64_t{after.Bytes} - before.Bytes;
  const int32_t withdrawn = after.WithdrawnToday - before.WithdrawnToday;
  if (minutes != 0 || bytes != 0 || withdrawn != 0)
    legs.push_back({Pot::kAccount, index, minutes, bytes, withdrawn});
  const int64_t market_minutes = int64_t{after.MarketMinutes} - before.MarketMinutes;
  const int64_t market_bytes = int64_t{after.MarketBytes} - before.MarketBytes;
  if (market_minutes != 0 || market_bytes != 0)
    legs.push_back({Pot::kMarket, index, market_minutes, market_bytes});
  return legs;
}

TransactionResult Transact(const RecordFiles& files, Journal& journal, const TransactionPlan& plan,
                           const TransactionEdit& edit) {
  int waited_ms = 0;
  int recoveries = 0;
  for (;;) {
    MarkMet met;
    TransactionResult result = TryOnce(files, journal, plan, edit, &met);
    switch (met.meeting) {
      case Meeting::kNone:
        return result;
      case Meeting::kOwn:
        // A transaction of this visit's own was cut off on this record and
        // is not written over: the visit is ending, and its end puts it
        // right.
        result.dos_code = kDosDiskWriteError;
        NoteSystemFailure({.dos = result.dos_code, .op = IoOp::kWrite, .file = met.record,
                           .why = "a change of this visit's to it could not be finished"});
        return result;
      case Meeting::kHeld:
        // Its owner is ending, or a recovery is at work: waited for in the
        // record locks' pauses and within their bound.
        // A stop signal ends it within its grace, as it does a lock's wait.
        if (waited_ms >= kLockWaitMs || MsSinceStopSignal() >= kStopGraceMs) {
          result.dos_code = kDosLockViolation;
          return result;
        }
        files.clock->SleepMs(kLockPauseMs);
        waited_ms += kLockPauseMs;
        break;
      case Meeting::kDead: {
        // A visit that died left the record in the middle of its
        // transaction: that journal is put right first, under its lock,
        // and this transaction starts again from the top.
        if (++recoveries > kMostRecoveries) {
          result.dos_code = kDosLockViolation;
          return result;
        }
        (void)RecoverDeadJournal(met.journals, met.node, EveryRecordFile(files, met.journals),
                                 RecoveryLogHook::Current());
        break;
      }
    }
  }
}

}  // namespace kavro
