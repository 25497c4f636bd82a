// Recovery of dead visits from their node journals. A transaction cut off
// (no D) is put back from its Begin line's images wherever its owner mark
// still names it: the mark says nothing else has touched the record since,
// so the record holds the images' `before` or `after`. An older door's
// journal is told from its Writing marks and pins (storage/legacy_pins),
// its written legs reversed by amounts. The transfers with the BBS of a
// visit not handed over are reversed by amounts, each reversal journaled
// in the dead journal before its write, so it is never made twice.
#include "storage/recovery.h"

#include <dirent.h>
#include <strings.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <utility>

#include "storage/account_limits.h"
#include "storage/account_record.h"
#include "storage/held_record.h"
#include "storage/journal_format.h"
#include "storage/journal_owner.h"
#include "storage/legacy_pins.h"
#include "storage/transaction.h"
#include "util/dos_error.h"
#include "util/fault_point.h"
#include "util/safe_open.h"
#include "util/unique_fd.h"
#include "util/write_log.h"

namespace kavro {
namespace {

constexpr int kStaleTempAgeSeconds = 60;

std::string Directory(const std::string& fpath) { return fpath.empty() ? "." : fpath; }

int JournalNode(const std::string& name) { return JournalNodeOf(name); }

std::vector<std::string> Names(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = opendir(directory.c_str());
  if (!dir) return names;
  while (dirent* entry = readdir(dir)) names.emplace_back(entry->d_name);
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

bool ProcessGone(long pid) { return pid > 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

// A journal's lines from its start. False when a read failed or the
// journal is longer than any visit's: what was read is then no journal to
// act on, since its end would be taken for the journal's.
bool ReadAll(int fd, const std::string& path, std::string* data) {
  return ReadWholeJournal(fd, path, data) == 0;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string DirectoryPart(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string PotName(const Leg& leg) {
  switch (leg.pot) {
    case Pot::kAccount: return "account record " + std::to_string(leg.record);
    case Pot::kMarket: return "money market of account record " + std::to_string(leg.record);
    case Pot::kGroup: return "group record " + std::to_string(leg.record);
    case Pot::kJackpot: return "the jackpot";
    case Pot::kBbs: break;
  }
  return "the BBS";
}

// The account and its money market are fields of one KAVRO.USR record.
bool SameRecord(const Leg& a, const Leg& b) {
  auto file = [](Pot l) { return l == Pot::kMarket ? Pot::kAccount : l; };
  return file(a.pot) == file(b.pot) && a.record == b.record;
}

bool HasBbsLeg(const JournalTransaction& t) {
  return std::any_of(t.legs.begin(), t.legs.end(), [](const Leg& l) { return l.pot == Pot::kBbs; });
}

// The lines made so far, given to the log as each journal is put right and
// before it is removed.
struct Lines {
  RecoveryResult& out;
  const RecoveryLog& log;
  std::size_t given = 0;
  void Give() {
    if (log && given < out.lines.size()) {
      log(std::vector<RecoveryLine>(out.lines.begin() + static_cast<std::ptrdiff_t>(given), out.lines.end()));
    }
    given = out.lines.size();
  }
};

class Recovery {
 public:
  Recovery(NodeJournal& journal, JournalContents contents, const RecordFiles& files, RecoveryResult& out)
      : journal_(journal), c_(std::move(contents)), files_(files), out_(out) {}

  // false when a record could not be reached: the journal stays for later.
  bool Run(bool own_visit) {
    // The journal's instance names the visit, so that lines a recovery cut
    // short gives again can be told from another visit's.
    char instance[40] = "";
    if (c_.instance != 0) std::snprintf(instance, sizeof instance, " (journal %016" PRIx64 ")", c_.instance);
    Say("RC: Putting right the visit of " + c_.caller + " on node " + NodeText(c_.node) + instance +
        ".");
    // The steps from here on are recovery's, told again by the next one
    // until their lines are logged. Not appending it loses no currency,
    // only the lines of a recovery cut short.
    (void)journal_.RecoveryBegins();
    // Whether the visit handed over is told by the journal's mark or, for a
    // visit killed between the rename and the mark, by the temporary file
    // of the file the host acts on (the first named) being gone; only where
    // that file's directory can be seen at all (a node on another machine
    // may not see it). A file the host does not read, renamed before it,
    // tells nothing.
    bool handed_over = false;
    if (!own_visit && c_.prepared) {
      if (c_.handed_over || c_.temps.empty()) {
        handed_over = true;
      } else if (!Exists(DirectoryPart(c_.temps[0]))) {
        Say("RC: The door file of node " + NodeText(c_.node) +
            " cannot be seen from here; the journal is kept for the next visit.");
        return false;
      } else {
        handed_over = !Exists(c_.temps[0]);
      }
    }
    if (handed_over) {
      Say("RC: The visit had handed its door file over; its transfers stand.");
    } else if (own_visit) {
      Say("RC: The door file could not be handed over; the visit's transfers with the BBS are reversed.");
    } else {
      Say("RC: The visit ended before it handed its door file over; its transfers with the BBS are reversed.");
    }
    // Every cut-off transaction is put back, or told written or not,
    // before recovery changes any record by amounts, so that no reversal is
    // taken for its write. This door's are put back from their images
    // where their marks still name them; an older door's are told from its
    // marks and pins, their written legs reversed below.
    for (const JournalTransaction& t : c_.transactions) {
      if (t.imaged) {
        if (!PutBackImages(t)) return false;
        continue;
      }
      if (t.done) continue;
      for (std::size_t i = 0; i < t.legs.size(); ++i) {
        if (t.legs[i].pot != Pot::kBbs && !ResolveLeg(t, static_cast<int>(i))) return false;
      }
    }
    // What each recovery step of an earlier, cut-off recovery did; those
    // whose lines may not have reached a log are told again.
    for (const JournalTransaction& t : c_.transactions) {
      if (t.undoes == 0) continue;
      // A step cut off is undone above (or, an older door's, stands where
      // its write was found made).
      if (!t.done && (t.imaged || !written_.count({t.id, 0}))) continue;
      reversed_.insert({t.undoes, Key(t.legs[0])});
      const bool recovery_step = c_.recovery_after && t.id > *c_.recovery_after;
      const JournalTransaction* undone = c_.Find(t.undoes);
      if (!recovery_step || t.id <= c_.logged_upto || !undone) continue;
      for (const Leg& leg : undone->legs) {
        if (Key(leg) == Key(t.legs[0])) SayReversed(t.undoes, leg, t.legs[0], true);
      }
    }
    // Undone latest first, as the visit made them: a later withdrawal may
    // have taken what an earlier deposit brought, and only its undo makes
    // room for the deposit's reversal.
    for (auto it = c_.transactions.rbegin(); it != c_.transactions.rend(); ++it) {
      const JournalTransaction& t = *it;
      if (t.undoes != 0) continue;
      const bool transfer = HasBbsLeg(t);
      if (!t.done) {
        bool any = put_back_.count(t.id) != 0;
        for (std::size_t i = 0; i < t.legs.size(); ++i) any = any || written_.count({t.id, static_cast<int>(i)});
        Say("RC: Transaction " + std::to_string(t.id) +
            (any ? " was cut off between its records; what it wrote is undone."
                 : " was cut off before it wrote a record."));
        for (std::size_t i = 0; i < t.legs.size(); ++i) {
          if (written_.count({t.id, static_cast<int>(i)}) && !Reverse(t, t.legs[i])) return false;
        }
        continue;
      }
      if (!transfer || handed_over) continue;
      for (const Leg& leg : t.legs) {
        if (leg.pot == Pot::kBbs) continue;
        if (!Reverse(t, leg)) return false;
      }
      if (std::all_of(t.legs.begin(), t.legs.end(), [](const Leg& l) { return l.pot == Pot::kBbs; })) {
        Say("RC: Transaction " + std::to_string(t.id) + " changed only the BBS's figures (" +
            std::to_string(t.legs[0].minutes) + " minute(s), " + std::to_string(t.legs[0].bytes) +
            " byte(s)); the BBS never got them.");
      }
    }
    return true;
  }

 private:
  using LegKey = std::pair<int, int32_t>;
  static LegKey Key(const Leg& leg) { return {static_cast<int>(leg.pot), leg.record}; }

  void Say(std::string text) { out_.lines.push_back({c_.node, std::move(text)}); }

  std::string Owner(const Leg& leg) const {
    return leg.pot == Pot::kAccount || leg.pot == Pot::kMarket ? c_.caller : "";
  }

  // Under each record's lock, the records of t that its mark still names
  // put back from the Begin line's images (a transaction without D) or
  // only their marks cleared (one with D, whose clear was lost). No mark
  // naming t: nothing of it is on that record. False when a record cannot
  // be reached now.
  bool PutBackImages(const JournalTransaction& t) {
    const Mark mark{c_.instance, t.id, static_cast<uint32_t>(c_.node)};
    for (const RecordImage& image : t.images) {
      HeldRecord record;
      int rc = 0;
      const RecordKey key{static_cast<int32_t>(image.index), "", RecordSearch::kAtIndex};
      bool added = false;
      switch (image.file) {
        case RecordFile::kAccounts:
          rc = HoldAccount(files_.accounts, key, RecordSearch::kAtIndex, *files_.clock, &record, &added);
          break;
        case RecordFile::kGroups:
          rc = HoldGroup(files_.groups, key, RecordSearch::kAtIndex, *files_.clock, &record);
          break;
        case RecordFile::kJackpot:
          rc = HoldJackpot(files_.jackpot, RecordSearch::kAtIndex, *files_.clock, &record);
          break;
      }
      const std::string name = LayoutOf(image.file).name;
      if (rc != 0) return Unreachable(name, rc);
      if (!record.found() || !(record.mark == mark)) continue;
      if (!t.done) {
        std::vector<uint8_t> bytes = record.bytes;
        bool after = true, before = true;
        for (const ByteRun& run : image.runs) {
          const std::string now(reinterpret_cast<const char*>(bytes.data()) + run.offset,
                                run.before.size());
          after = after && now == run.after;
          before = before && now == run.before;
          std::copy(run.before.begin(), run.before.end(), bytes.begin() + run.offset);
        }
        if (after && !before) {
          if ((rc = WriteRecordOf(record, bytes))) return Unreachable(name, rc);
          journal_.Wrote(record.path);
          put_back_.insert(t.id);
        } else if (!after && !before) {
          // The mark says nothing else touched it; a writer that goes round
          // the marks (no door of this version) did.
          Say("RC: Could not tell what transaction " + std::to_string(t.id) + " left in record " +
              std::to_string(image.index) + " of " + name + " (changed since); left as it is.");
        }
      }
      if (int cleared = WriteMarkOf(record, Mark{}, *files_.clock)) return Unreachable(name, cleared);
    }
    return true;
  }

  bool Unreachable(const std::string& what, int rc) {
    Say("RC: " + what + " could not be reached (error " + std::to_string(rc) +
        "); the journal is kept for the next visit.");
    return false;
  }

  // Tells whether leg i of t reached its record; false when the record
  // cannot be reached now.
  bool ResolveLeg(const JournalTransaction& t, int i) {
    const Leg& leg = t.legs[i];
    if (!t.writing[i]) return true;  // never got as far as its write
    // A mark made later for another record proves this leg's write
    // returned. Legs of one record (an account and its money market) may
    // share one write, so among them the record itself must tell.
    auto at = std::find(t.write_order.begin(), t.write_order.end(), i);
    const bool proven = std::any_of(at + 1, t.write_order.end(), [&](int later) {
      return !SameRecord(t.legs[later], leg);
    });
    if (proven) {
      if (leg.minutes != 0 || leg.bytes != 0) written_.insert({t.id, i});
      return true;
    }
    const LegAmounts before = *t.writing[i];
    enum { kNot, kWritten, kUnknown } state = kUnknown;
    // Under the record's lock, the pins first: an answer another writer
    // left for this journal, the journal's own slot still set, or that slot
    // cleared by the visit once its write had returned, tell exactly.
    LegAmounts held;
    PinVerdict verdict = PinVerdict::kNone;
    const PinQuestion question{c_.instance, c_.node, t.id, i};
    int rc = AskPinsOfLeg(files_, leg, Owner(leg), question, &held, &verdict);
    if (rc == 0 && (verdict == PinVerdict::kWritten || verdict == PinVerdict::kNotWritten)) {
      Decide(t, i, verdict == PinVerdict::kWritten, false);
      return true;
    }
    // A journal from before the pins: a later transaction of the visit (or
    // of a recovery) that marked the same fields saw them as this one left
    // them; failing that, the record tells, unless changed since.
    if (const LegAmounts* next = NextMark(t, leg)) {
      held = *next;
    } else if (rc == kDosFileNotFound) {
      Say("RC: " + PotName(leg) + " is no longer there; transaction " + std::to_string(t.id) +
          " is taken as not written to it.");
      return true;
    } else if (rc != 0) {
      return Unreachable(leg, rc);
    }
    if (held.minutes == before.minutes + leg.minutes && held.bytes == before.bytes + leg.bytes) {
      state = kWritten;
    } else if (held.minutes == before.minutes && held.bytes == before.bytes) {
      state = kNot;
    }
    Decide(t, i, state == kWritten, state == kUnknown);
    return true;
  }

  void Decide(const JournalTransaction& t, int i, bool written, bool unknown) {
    const Leg& leg = t.legs[i];
    // A leg that moves nothing reads the same either way and needs no undo.
    if (written && (leg.minutes != 0 || leg.bytes != 0)) {
      written_.insert({t.id, i});
    } else if (unknown) {
      Say("RC: Could not tell whether transaction " + std::to_string(t.id) + " wrote " +
          PotName(leg) + " (changed since); taken as not written: " + std::to_string(leg.minutes) +
          " minute(s) and " + std::to_string(leg.bytes) + " byte(s) may be off.");
    }
  }

  // The first Writing mark after transaction t on the fields leg changes.
  const LegAmounts* NextMark(const JournalTransaction& t, const Leg& leg) const {
    bool after = false;
    for (const JournalTransaction& u : c_.transactions) {
      if (&u == &t) {
        after = true;
        continue;
      }
      if (!after) continue;
      for (int j : u.write_order) {
        if (u.legs[j].pot == leg.pot && u.legs[j].record == leg.record) return &*u.writing[j];
      }
    }
    return nullptr;
  }

  bool Unreachable(const Leg& leg, int rc) {
    Say("RC: " + PotName(leg) + " could not be reached (error " + std::to_string(rc) +
        "); the journal is kept for the next visit.");
    return false;
  }

  // Takes back (or gives back) what leg of t moved, as far as the record
  // allows, unless an earlier recovery did so already.
  bool Reverse(const JournalTransaction& t, const Leg& leg) {
    if (reversed_.count({t.id, Key(leg)})) return true;
    Leg undo{};
    TransactionPlan plan{.undoes = t.id, .undoes_leg = leg.pot};
    const RecordKey key{leg.record, Owner(leg), RecordSearch::kAtIndex};
    if (leg.pot == Pot::kGroup) {
      plan.group = key;
    } else if (leg.pot == Pot::kJackpot) {
      plan.jackpot = JackpotRecord{};
      plan.jackpot_search = RecordSearch::kAtIndex;
    } else {
      plan.account = key;
    }
    const TransactionResult r = Transact(files_, journal_, plan, [&](TransactionContents& now) {
      int32_t* minutes = &now.account.Minutes;
      int32_t* bytes = &now.account.Bytes;
      if (leg.pot == Pot::kMarket) {
        minutes = &now.account.MarketMinutes;
        bytes = &now.account.MarketBytes;
      } else if (leg.pot == Pot::kGroup) {
        minutes = &now.group.Minutes;
        bytes = &now.group.Bytes;
      } else if (leg.pot == Pot::kJackpot) {
        minutes = &now.jackpot.Jackpot;
        bytes = nullptr;
      }
      // As far as the record allows: what it holds of an amount to take,
      // what it has room for of one to give back.
      auto limit = [](int64_t want, int64_t held_now) {
        if (want < 0) return std::max(want, -held_now);
        return std::min(want, int64_t{MaxBalance} - held_now);
      };
      undo = Leg{leg.pot, leg.record, limit(-leg.minutes, *minutes),
                 bytes ? limit(-leg.bytes, *bytes) : 0, -leg.withdrawn};
      *minutes = ClampBalance(*minutes + undo.minutes);
      if (bytes) *bytes = ClampBalance(*bytes + undo.bytes);
      if (leg.pot == Pot::kAccount)
        now.account.WithdrawnToday = AddWithdrawn(now.account.WithdrawnToday, undo.withdrawn);
      return true;
    });
    if (r.status == TransactionStatus::kMissing || r.dos_code == kDosFileNotFound) {
      Say("RC: " + PotName(leg) + " is no longer there; " + std::to_string(-leg.minutes) +
          " minute(s) and " + std::to_string(-leg.bytes) + " byte(s) of transaction " +
          std::to_string(t.id) + " could not be reversed.");
      return true;
    }
    if (r.status != TransactionStatus::kDone) return Unreachable(leg, r.dos_code);
    reversed_.insert({t.id, Key(leg)});
    SayReversed(t.id, leg, undo, false);
    return true;
  }

  // The lines of leg of transaction id reversed by undo; earlier: by a
  // recovery that was cut short before its lines were logged.
  void SayReversed(uint64_t id, const Leg& leg, const Leg& undo, bool earlier) {
    Say("RC: Transaction " + std::to_string(id) + (earlier ? " reversed (by a recovery cut short): " : " reversed: ") +
        PotName(leg) + " changed by " + std::to_string(undo.minutes) + " minute(s) and " +
        std::to_string(undo.bytes) + " byte(s).");
    const int64_t short_minutes = -leg.minutes - undo.minutes;
    const int64_t short_bytes = -leg.bytes - undo.bytes;
    if (short_minutes != 0 || short_bytes != 0) {
      Say("RC: Shortfall of " + std::to_string(std::abs(short_minutes)) + " minute(s) and " +
          std::to_string(std::abs(short_bytes)) + " byte(s): " + PotName(leg) +
          (short_minutes < 0 || short_bytes < 0 ? " no longer held them." : " was full."));
    }
  }

  NodeJournal& journal_;
  JournalContents c_;
  const RecordFiles& files_;
  RecoveryResult& out_;
  std::set<std::pair<uint64_t, int>> written_;         // (transaction, leg) found written
  std::set<std::pair<uint64_t, LegKey>> reversed_;     // (transaction, pot and record) reversed
  std::set<uint64_t> put_back_;                        // cut-off transactions put back from images
};

// Gives the journal's lines to the log and marks them logged, so that the
// next recovery tells its steps again only if this one dies first.
void Log(NodeJournal& journal, Lines& lines) {
  lines.Give();
  if (lines.log) (void)journal.Logged();
}

// Removes the journal, then the temporary files it named. What recovery
// wrote reaches the disk first: a journal gone says that nothing of it is
// left to put right.
void Finish(NodeJournal& journal, const JournalContents& contents, RecoveryResult& out) {
  if (journal.FlushWrittenRecords() != 0 || journal.Remove() != 0) {
    ++out.left;
    return;
  }
  for (const std::string& temp : contents.temps) unlink(temp.c_str());
  for (const std::string& temp : contents.given_up) unlink(temp.c_str());
  out.lines.push_back({contents.node, "RC: Journal of node " + NodeText(contents.node) + " removed."});
  ++out.journals;
}

// A dead journal: opened without waiting, taken only with its lock and only
// while it is still the file of that name (a recovery elsewhere may have
// removed it between the look and the lock).
void RecoverOne(const std::string& path, int node, const RecordFiles& files, Lines& lines) {
  RecoveryResult& out = lines.out;
  UniqueFd fd(open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.ok()) return;
  struct stat st;
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  if (fcntl(fd.get(), F_OFD_SETLK, &fl) != 0) {
    if (errno == EAGAIN || errno == EACCES) out.busy.push_back(node);
    return;
  }
  if (!IsStillNamed(fd.get(), path)) return;
  // A free lock is not enough: the visit is dead only once its owner is
  // known to be gone (a file server may have dropped a live visit's lock).
  // Not counted busy: it stays for longer than a start-up waits for one.
  if (const OwnerVerdict owner = JudgeJournalOwner(fd.get()); !owner.gone) {
    out.lines.push_back({node, "RC: Journal of node " + std::to_string(node) + " is not locked, but " +
                                   owner.why + "; it is left for now."});
    return;
  }
  std::string data;
  if (!ReadAll(fd.get(), path, &data)) {
    out.lines.push_back({node, "RC: Journal of node " + NodeText(node) +
                                   " could not be read; kept for the next visit."});
    ++out.left;
    return;
  }
  JournalContents contents = ParseJournal(data);
  const int raw = fd.get();
  std::unique_ptr<NodeJournal> journal =
      NodeJournal::Adopt(path, std::move(fd), contents.has_header ? contents.node : node,
                         contents.instance, contents.last_id);
  if (!contents.has_header) {
    contents.node = node;
    Finish(*journal, contents, out);
    return;
  }
  // A torn line and whatever follows it are cut off, so that the
  // recovery's own lines follow whole ones and are read back next time.
  if (contents.torn) NoteResize(raw, static_cast<int64_t>(contents.good_bytes));
  if (contents.torn && ftruncate(raw, static_cast<off_t>(contents.good_bytes)) != 0) {
    out.lines.push_back({contents.node, "RC: Journal of node " + NodeText(contents.node) +
                                            " could not be repaired; kept for the next visit."});
    ++out.left;
    return;
  }
  JournalContents kept = contents;
  Recovery recovery(*journal, std::move(contents), files, out);
  const bool done = recovery.Run(false);
  Log(*journal, lines);
  if (done) {
    Finish(*journal, kept, out);
  } else {
    ++out.left;  // the descriptor closes with the journal, and the lock goes
  }
  lines.Give();
}

// The files every journal in fpath names, live ones included. False when a
// journal could not be read: which files it names is then not known.
bool NamedTemps(const std::string& fpath, std::vector<struct stat>* out) {
  std::vector<struct stat>& named = *out;
  bool known = true;
  for (const std::string& name : Names(Directory(fpath))) {
    if (JournalNode(name) < 0) continue;
    UniqueFd fd(open((fpath + name).c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.ok()) continue;
    struct stat st;
    std::string data;
    if (fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) {
      if (!ReadAll(fd.get(), fpath + name, &data)) known = false;
      const JournalContents contents = ParseJournal(data);
      for (const auto* temps : {&contents.temps, &contents.given_up}) {
        for (const std::string& temp : *temps) {
          struct stat t;
          if (stat(temp.c_str(), &t) == 0) named.push_back(t);
        }
      }
    }
  }
  return known;
}

// The pid in ".kavro-<pid>-<n>.tmp", 0 when the name is not one.
long TempPid(const std::string& name) {
  static const std::string kPrefix = ".kavro-";
  if (name.rfind(kPrefix, 0) != 0 || name.size() < kPrefix.size() + 7 ||
      name.compare(name.size() - 4, 4, ".tmp") != 0)
    return 0;
  std::string middle = name.substr(kPrefix.size(), name.size() - kPrefix.size() - 4);
  std::size_t dash = middle.find('-');
  if (dash == 0 || dash == std::string::npos || dash + 1 == middle.size()) return 0;
  for (std::size_t i = 0; i < middle.size(); ++i) {
    if (i != dash && !std::isdigit(static_cast<unsigned char>(middle[i]))) return 0;
  }
  return std::strtol(middle.substr(0, dash).c_str(), nullptr, 10);
}

}  // namespace

RecoveryResult RecoverDeadJournals(const std::string& fpath, const RecordFiles& files,
                                   const RecoveryLog& log) {
  RecoveryResult out;
  Lines lines{out, log};
  for (const std::string& name : Names(Directory(fpath))) {
    int node = JournalNode(name);
    if (node >= 0) {
      RecoverOne(fpath + name, node, files, lines);
      continue;
    }
    // A journal being created is written under "KVRJRNL.<node>.<pid>"; one
    // whose process is gone never got linked in.
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && JournalNode(name.substr(0, dot)) >= 0) {
      char* end = nullptr;
      long pid = std::strtol(name.c_str() + dot + 1, &end, 10);
      if (end && *end == '\0' && FreshJournalAbandoned(fpath + name, pid) &&
          unlink((fpath + name).c_str()) == 0) {
        const int node_of = JournalNode(name.substr(0, dot));
        out.lines.push_back({node_of, "RC: The journal of a visit on node " + NodeText(node_of) +
                                          " that ended before its first line was removed."});
      }
    }
  }
  lines.Give();
  return out;
}

RecoveryResult RecoverDeadJournal(const std::string& fpath, int node, const RecordFiles& files,
                                  const RecoveryLog& log) {
  RecoveryResult out;
  Lines lines{out, log};
  RecoverOne(fpath + JournalName(node), node, files, lines);
  return out;
}

RecoveryResult ReverseOwnVisit(NodeJournal& journal, const RecordFiles& files,
                               const RecoveryLog& log) {
  RecoveryResult out;
  Lines lines{out, log};
  // A visit that has lost its lock writes nothing, not even to put itself
  // right: its journal stays whole for the recovery that comes once its
  // lease is past.
  if (journal.KeepLease(false) != 0) {
    out.lines.push_back({journal.node(), "RC: The journal of node " + std::to_string(journal.node()) +
                                             " is kept as it is, as the visit lost its lock on it; a "
                                             "visit puts it right once its lease has passed."});
    ++out.left;
    lines.Give();
    return out;
  }
  std::string data;
  // Part of a journal would be taken for all of it: one that cannot be read
  // back whole is kept, with nothing reversed, for the next recovery to
  // read whole once this visit's lock has gone.
  if (journal.ReadBack(&data) != 0) {
    out.lines.push_back({journal.node(), "RC: The journal of node " +
                                             NodeText(journal.node()) +
                                             " could not be read back; kept for the next visit."});
    ++out.left;
    lines.Give();
    return out;
  }
  JournalContents contents = ParseJournal(data);
  JournalContents kept = contents;
  Recovery recovery(journal, std::move(contents), files, out);
  const bool done = recovery.Run(true);
  Log(journal, lines);
  if (done) {
    Finish(journal, kept, out);
  } else {
    ++out.left;
  }
  lines.Give();
  return out;
}

RecoveryLogHook::RecoveryLogHook(RecoveryLog log) : previous_(current_) {
  current_ = std::move(log);
}

RecoveryLogHook::~RecoveryLogHook() { current_ = std::move(previous_); }

RecoveryLog RecoveryLogHook::current_;

const RecoveryLog& RecoveryLogHook::Current() { return current_; }

void RemoveOlderFilesWhenDone(const std::string& fpath, const RecordFiles& files) {
  const std::vector<std::string> names = Names(Directory(fpath));
  const bool any = std::any_of(names.begin(), names.end(), [](const std::string& name) {
    return strncasecmp(name.c_str(), "KVRPIN.", 7) == 0 || strncasecmp(name.c_str(), "KVROUT.", 7) == 0;
  });
  if (!any) return;
  for (const std::string& name : names) {
    if (JournalNode(name) < 0) continue;
    UniqueFd fd(open((fpath + name).c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    std::string data;
    // A journal that cannot be read may be an older one.
    if (!fd.ok() || ReadWholeJournal(fd.get(), fpath + name, &data) != 0) return;
    const JournalContents contents = ParseJournal(data);
    if (!contents.has_header || contents.version < 3) return;
  }
  RemoveOlderFiles(files, fpath);
}

int RemoveStaleTemps(const std::string& directory, const std::string& fpath) {
  std::vector<struct stat> named;
  // A journal that cannot be read may name any of them: none is removed.
  if (!NamedTemps(fpath, &named)) return 0;
  std::string dir = directory.empty() ? "./" : directory;
  if (dir.back() != '/') dir += '/';
  int removed = 0;
  const time_t now = time(nullptr);
  for (const std::string& name : Names(dir)) {
    long pid = TempPid(name);
    if (pid <= 0 || pid == getpid() || !ProcessGone(pid)) continue;
    const std::string path = dir + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (now - st.st_mtime < kStaleTempAgeSeconds) continue;
    bool is_named = std::any_of(named.begin(), named.end(), [&](const struct stat& n) {
      return n.st_dev == st.st_dev && n.st_ino == st.st_ino;
    });
    if (!is_named && unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace kavro
