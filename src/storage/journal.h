// The node journal: what each transaction of a visit moves and where, so
// that a visit that dies (a crash, kill -9, a power cut) can be put right
// by the next visit on any node, and so that the records and the door file
// are handed over to the BBS together or not at all. One file per node,
// FPATH + "KVRJRNL." + node, held under an exclusive open-file-description
// lock while the visit runs. A journal found without its lock belongs to a
// visit that died once its owner is known to be gone (storage/
// journal_owner): a file server may drop the locks of visits that live.
//
// A transaction's Begin line holds its legs (the amounts it moves, which a
// visit not handed over has reversed as amounts, whatever other nodes did
// to the records since) and the bytes of each record it writes before and
// after the change: only for as long as the transaction is open, with the
// records' owner marks (storage/record_mark) set, do they say what a
// record holds. It is flushed once, before the first record write; its D
// line, after the last, is not. storage/transaction makes them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "storage/journal_lease.h"
#include "storage/record_layout.h"
#include "util/unique_fd.h"

namespace kavro {

// Which pot a leg of a transaction changes: one of the five places
// minutes and bytes are kept.
enum class Pot : uint8_t {
  kAccount = 1,  // Minutes/Bytes of a KAVRO.USR record
  kGroup = 2,    // Minutes/Bytes of a KAVRO.GRP record
  kBbs = 3,      // the caller's time and bytes on the BBS (the door file)
  kMarket = 4,   // MarketMinutes/MarketBytes of a KAVRO.USR record
  kJackpot = 5,  // the jackpot of KAVRO.LTO (minutes only)
};

struct Leg {
  Pot pot;
  int32_t record;    // record number in KAVRO.USR / KAVRO.GRP; -1 for kBbs and kJackpot
  int64_t minutes;   // signed change this leg makes
  int64_t bytes;
  // Signed change of the account's WithdrawnToday that goes with a time
  // transfer with the BBS (account legs only).
  int32_t withdrawn = 0;
};

// The fields a leg changes, as the record held them.
struct LegAmounts {
  int64_t minutes = 0;
  int64_t bytes = 0;
};

// Bytes of a record a transaction changes: at offset, as they were and as
// the transaction writes them.
struct ByteRun {
  uint32_t offset = 0;
  std::string before;
  std::string after;
  bool operator==(const ByteRun&) const = default;
};

// One record a transaction writes, by the runs of bytes it changes.
struct RecordImage {
  RecordFile file = RecordFile::kAccounts;
  int64_t index = 0;
  std::vector<ByteRun> runs;
  bool operator==(const RecordImage&) const = default;
};

class Journal {  // one per node, held for the visit
 public:
  virtual ~Journal() = default;
  // A transaction's legs and images, written and flushed before any of
  // its records is written; `undoes`: the transaction whose leg a
  // recovery's step reverses, 0 otherwise. 0 or the DOS code; on an error
  // nothing may be written.
  [[nodiscard]] virtual int Begin(const std::vector<Leg>& legs,
                                  const std::vector<RecordImage>& images, uint64_t undoes,
                                  uint64_t* id) = 0;
  // Every record of transaction id is written: the transaction stands.
  [[nodiscard]] virtual int Done(uint64_t id) = 0;
  // The random number that names this journal in the records' marks, so
  // that a pid or a node used again never matches; 0 for a journal that
  // recovery never reads back, whose writes are marked nowhere.
  virtual uint64_t instance() const { return 0; }
  // The node the journal is that of, as marks name it.
  virtual int node() const { return 0; }
  // A record file at path was written by one of its transactions: flushed
  // before the visit hands over, or before a recovery removes the journal.
  virtual void Wrote(const std::string& path) { (void)path; }
  // Before every transaction (waiting: from a visit's wait, at most every
  // few seconds): the owner's lease refreshed and its lock looked at
  // (storage/journal_lease). 0, or the DOS code once the lease is lost:
  // nothing may be written any more.
  [[nodiscard]] virtual int KeepLease(bool waiting) {
    (void)waiting;
    return 0;
  }
};

// Journals nothing: for tests and for runs that move nothing (--check).
class NullJournal final : public Journal {
 public:
  [[nodiscard]] int Begin(const std::vector<Leg>&, const std::vector<RecordImage>&, uint64_t,
                          uint64_t* id) override {
    *id = ++last_;
    return 0;
  }
  [[nodiscard]] int Done(uint64_t) override { return 0; }

 private:
  uint64_t last_ = 0;
};

// The journal a visit's transactions go through: nothing is journaled
// until the node's journal is put in place (a real visit, once recovery
// has run), and nothing again after it is taken away.
class JournalSlot final : public Journal {
 public:
  // journal outlives its use here; null puts the null journal back.
  void Use(Journal* journal) { target_ = journal ? journal : &null_; }
  bool journaling() const { return target_ != &null_; }
  [[nodiscard]] int Begin(const std::vector<Leg>& legs, const std::vector<RecordImage>& images,
                          uint64_t undoes, uint64_t* id) override {
    return target_->Begin(legs, images, undoes, id);
  }
  [[nodiscard]] int Done(uint64_t id) override { return target_->Done(id); }
  uint64_t instance() const override { return target_->instance(); }
  int node() const override { return target_->node(); }
  void Wrote(const std::string& path) override { target_->Wrote(path); }
  [[nodiscard]] int KeepLease(bool waiting) override { return target_->KeepLease(waiting); }

 private:
  NullJournal null_;
  Journal* target_ = &null_;
};

// The node of the sysop's tool (kavro-admin): past every node a drop file
// can name (0 is a real node where a drop file names none), its journal
// is "KVRJRNL.ADM".
constexpr int kAdminNode = 65536;

// "KVRJRNL." + node, the name every node's journal has in FPATH ("ADM"
// for kAdminNode).
[[nodiscard]] std::string JournalName(int node);
// A node as the sysop's lines name it: its number, or "ADM" for the
// sysop's tool.
[[nodiscard]] std::string NodeText(int node);
// The node of a journal's name ("KVRJRNL.<digits>" or "KVRJRNL.ADM", any
// letter case); -1 for any other name.
[[nodiscard]] int JournalNodeOf(const std::string& name);
// "KVROUT." + node, in FPATH: an older door's answers to the pins its
// journals left (storage/legacy_pins); only read, then removed.
[[nodiscard]] std::string AnswersName(int node);

// Everything in the journal open at fd (named path, for the sysop's line
// when it fails), read from its start: 0, or the DOS code of a failed
// read. A journal longer than any visit makes (16 MiB) is not read at
// all: part of one would be taken for all of it.
[[nodiscard]] int ReadWholeJournal(int fd, const std::string& path, std::string* data);

// The journal of this node's visit, in FPATH.
class NodeJournal final : public Journal {
 public:
  ~NodeJournal() override;
  NodeJournal(const NodeJournal&) = delete;
  NodeJournal& operator=(const NodeJournal&) = delete;

  // Creates the node's journal and takes its lock. A journal already there
  // is a dead visit's that recovery has not put right (or another node is
  // putting right): kDosSharingViolation, and nothing is created. Other
  // failures: the DOS code.
  [[nodiscard]] static int Create(const std::string& fpath, int node, const std::string& caller,
                                  std::unique_ptr<NodeJournal>* out);

  [[nodiscard]] int Begin(const std::vector<Leg>& legs, const std::vector<RecordImage>& images,
                          uint64_t undoes, uint64_t* id) override;
  [[nodiscard]] int Done(uint64_t id) override;
  uint64_t instance() const override { return instance_; }
  int node() const override { return node_; }
  void Wrote(const std::string& path) override;
  [[nodiscard]] int KeepLease(bool waiting) override;
  // The lease is lost (its lock gone): the journal takes no more lines
  // and is not removed, left as it is for a recovery.
  [[nodiscard]] bool lost() const { return lease_.lost(); }
  // Every record file a transaction of this journal wrote, flushed: 0, or
  // the DOS code of the first that failed.
  [[nodiscard]] int FlushWrittenRecords();

  // A journal recovery holds (fd under its exclusive lock) of node, named
  // instance in its first line (0 for a journal from before the pins), whose
  // last transaction was last_id: its own steps are appended to it, so that
  // a recovery cut short is itself put right by the next one.
  [[nodiscard]] static std::unique_ptr<NodeJournal> Adopt(std::string path, UniqueFd fd, int node,
                                                          uint64_t instance, uint64_t last_id);

  // The end of the visit: every file in `temps` is written and flushed
  // beside its target and none renamed yet. temps[0] is that of the file
  // the host acts on, the one whose rename hands the visit over. Flushed;
  // 0 or the DOS code.
  [[nodiscard]] int Prepare(const std::vector<std::string>& temps);
  // The hand-over's rename has happened (not flushed: the missing
  // temporary file tells the same after a crash). 0 or the DOS code.
  [[nodiscard]] int HandedOver();
  // The hand-over was given up before any rename, its temporary files
  // about to be removed: flushed first, or their absence would read as
  // the renames to whoever recovers a P line that stands. 0 or the DOS
  // code; the files may go only on 0.
  [[nodiscard]] int NotHandedOver();
  // A recovery takes the journal over: the transactions it begins from now
  // on are its steps, whose lines the next recovery gives again until
  // Logged says they reached an activity log. 0 or the DOS code.
  [[nodiscard]] int RecoveryBegins();
  [[nodiscard]] int Logged();
  // The hand-over is complete, or the journal put right: the journal is
  // removed and its lock dropped.
  [[nodiscard]] int Remove();
  // Everything in the journal now, read through the locked descriptor
  // (ReadWholeJournal).
  [[nodiscard]] int ReadBack(std::string* data) const;

  const std::string& path() const { return path_; }
  int fd() const { return fd_.get(); }

 private:
  NodeJournal(std::string path, UniqueFd fd, int node, uint64_t instance)
      : path_(std::move(path)), fd_(std::move(fd)), node_(node), instance_(instance) {}
  [[nodiscard]] int Append(const std::string& line, bool flush);

  std::string path_;
  UniqueFd fd_;
  int node_ = 0;
  uint64_t instance_ = 0;
  uint64_t last_id_ = 0;
  std::vector<std::string> written_;  // record files, each once
  LeaseKeeper lease_;                 // kept only by the journal's owner
};

}  // namespace kavro
