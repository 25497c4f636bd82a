// The node journal: what each transaction of a visit moves and where, so
// that a visit that dies (a crash, kill -9, a power cut) can be put right
// by the next visit on any node, and so that the records and the door file
// are handed over to the BBS together or not at all.
//
// The journal holds amounts, never record images: other nodes change the
// same records meanwhile, so recovery only ever adds or takes amounts under
// the record locks; old contents are never written back. One file per node,
// FPATH + "KVRJRNL." + node, held under an exclusive open-file-description
// lock while the visit runs; a journal found without its lock belongs to a
// visit that died.
//
// A transaction, by whoever makes it:
//   1. lock the records involved and read them; check the amounts against
//      what the file holds now;
//   2. Begin(legs): the legs are written and flushed to the disk;
//   3. for each record, through WriteRecord (storage/record_pin): its pin
//      slot set, Writing(id, leg, before) with the leg's fields as read
//      under the lock, the record's one pwrite, the slot cleared;
//   4. unlock; Done(id).
// A leg written without its Writing mark is taken by recovery as not
// written, so the mark must come before the write; the slot comes before
// the mark, so that recovery finds one for every marked leg.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "util/unique_fd.h"

namespace kavro {

// Which ledger a leg of a transaction changes.
enum class Ledger : uint8_t {
  kAccount = 1,  // Minutes/Bytes of a KAVRO.USR record
  kGroup = 2,    // Minutes/Bytes of a KAVRO.GRP record
  kBbs = 3,      // the caller's time and bytes on the BBS (the door file)
  kMarket = 4,   // MarketMinutes/MarketBytes of a KAVRO.USR record
  kJackpot = 5,  // the jackpot of KAVRO.LTO (minutes only)
};

struct Leg {
  Ledger ledger;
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

class Journal {  // one per node, held for the visit
 public:
  virtual ~Journal() = default;
  // Written and flushed before any record of the transaction is written.
  // Returns 0 or the DOS error code; on an error nothing may be written.
  [[nodiscard]] virtual int Begin(const std::vector<Leg>& legs, uint64_t* id) = 0;
  // Leg number `leg` (0-based, in the order given to Begin) is about to be
  // written over a record whose changed fields read `before` under the
  // lock the write holds. 0 or the DOS error code.
  [[nodiscard]] virtual int Writing(uint64_t id, int leg, const LegAmounts& before) = 0;
  // Every record of transaction id is written.
  [[nodiscard]] virtual int Done(uint64_t id) = 0;
  // Begin of a transaction that reverses (part of) transaction `undoes`,
  // so that recovery never reverses that part a second time. A journal
  // that recovery never reads need not tell the two apart.
  [[nodiscard]] virtual int BeginUndo(uint64_t undoes, const std::vector<Leg>& legs, uint64_t* id) {
    (void)undoes;
    return Begin(legs, id);
  }
  // The random number that names this journal in the pin slots of the
  // records its transactions write (storage/record_pin), so that a pid or a
  // node used again never matches; 0 for a journal that recovery never
  // reads back, whose writes are pinned nowhere.
  virtual uint64_t instance() const { return 0; }
  // The node whose KVROUT file answers a slot this journal left set.
  virtual int node() const { return 0; }
};

// Journals nothing: for tests and for runs that move nothing (--check).
class NullJournal final : public Journal {
 public:
  [[nodiscard]] int Begin(const std::vector<Leg>&, uint64_t* id) override {
    *id = ++last_;
    return 0;
  }
  [[nodiscard]] int Writing(uint64_t, int, const LegAmounts&) override { return 0; }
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
  [[nodiscard]] int Begin(const std::vector<Leg>& legs, uint64_t* id) override {
    return target_->Begin(legs, id);
  }
  [[nodiscard]] int Writing(uint64_t id, int leg, const LegAmounts& before) override {
    return target_->Writing(id, leg, before);
  }
  [[nodiscard]] int Done(uint64_t id) override { return target_->Done(id); }
  [[nodiscard]] int BeginUndo(uint64_t undoes, const std::vector<Leg>& legs,
                              uint64_t* id) override {
    return target_->BeginUndo(undoes, legs, id);
  }
  uint64_t instance() const override { return target_->instance(); }
  int node() const override { return target_->node(); }

 private:
  NullJournal null_;
  Journal* target_ = &null_;
};

// "KVRJRNL." + node, the name every node's journal has in FPATH.
[[nodiscard]] std::string JournalName(int node);
// "KVROUT." + node, in FPATH: what writers on other nodes found of the
// record writes that node's journal left pinned (storage/record_pin),
// removed after the journal.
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

  [[nodiscard]] int Begin(const std::vector<Leg>& legs, uint64_t* id) override;
  [[nodiscard]] int Writing(uint64_t id, int leg, const LegAmounts& before) override;
  [[nodiscard]] int Done(uint64_t id) override;
  uint64_t instance() const override { return instance_; }
  int node() const override { return node_; }

  // A journal recovery holds (fd under its exclusive lock) of node, named
  // instance in its first line (0 for a journal from before the pins), whose
  // last transaction was last_id: its own steps are appended to it, so that
  // a recovery cut short is itself put right by the next one.
  [[nodiscard]] static std::unique_ptr<NodeJournal> Adopt(std::string path, UniqueFd fd, int node,
                                                          uint64_t instance, uint64_t last_id);
  // Begin of a recovery step, or of a visit's own putting back, that
  // reverses (part of) transaction undoes.
  [[nodiscard]] int BeginUndo(uint64_t undoes, const std::vector<Leg>& legs, uint64_t* id) override;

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
  // The hand-over is complete: the journal is removed and its lock dropped,
  // then the node's answers file (nothing reads it once the journal is gone).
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
};

}  // namespace kavro
