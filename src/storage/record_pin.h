// The one locked path every record write of the door takes, and what it
// leaves behind so that the recovery of a visit killed around a write can
// tell exactly whether that write happened, even after other nodes have
// changed the record since.
//
// Beside each record file lies a pin file (KVRPIN.USR for KAVRO.USR, .GRP,
// .LTO) with one 64-byte slot per record, read and written only under that
// record's exclusive lock. A journaled write sets its slot (the journal's
// instance and node, the transaction, its legs, the ledger fields before and
// after), makes its Writing marks, writes the record and clears the slot once
// the write has returned. Any writer that finds a slot set answers it first:
// nothing has changed the record since the slot was set, so the record holds
// either the slot's `before` or its `after`, and the answer goes, flushed, to
// KVROUT.<node> of the slot's node before the slot is touched.
//
// Recovery asks, under the same lock: an answer for its journal decides;
// else a slot still holding its own entry means the record decides; else
// the visit cleared the slot itself, which it does only after the write
// returned, so the write happened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "storage/journal.h"
#include "storage/record_layout.h"
#include "storage/transaction.h"

namespace kavro {

// The fields of a record that hold money, as the pins compare them. Fields a
// file does not keep stay 0.
struct LedgerFields {
  int32_t minutes = 0;
  int32_t bytes = 0;
  int32_t market_minutes = 0;
  int32_t market_bytes = 0;
  int16_t withdrawn = 0;
  bool operator==(const LedgerFields&) const = default;
};

// The fields of a record image; size may be short of a whole record (a
// jackpot file not yet filled), the rest reads as 0.
[[nodiscard]] LedgerFields FieldsOf(RecordFile file, const uint8_t* record, std::size_t size);
// The two fields a leg of `ledger` changes.
[[nodiscard]] LegAmounts AmountsOf(Ledger ledger, const LedgerFields& fields);

// One slot: a write of transaction `transaction` of the journal `instance`
// (of node `node`) that carries legs first_leg .. first_leg + legs - 1.
struct Pin {
  uint64_t instance = 0;  // 0: the slot is clear
  uint64_t transaction = 0;
  uint32_t node = 0;
  uint16_t first_leg = 0;
  uint16_t legs = 0;
  LedgerFields before;
  LedgerFields after;
  [[nodiscard]] bool Covers(uint64_t id, int leg) const {
    return transaction == id && leg >= first_leg && leg < first_leg + legs;
  }
};

constexpr std::size_t kPinSize = 64;

void EncodePin(const Pin& pin, uint8_t* slot);
// False for a slot whose checksum fails (damaged) or that is clear.
[[nodiscard]] bool DecodePin(const uint8_t* slot, Pin* pin);
[[nodiscard]] bool SlotIsClear(const uint8_t* slot);

// "KVRPIN.<ext>" beside the record file at record_path.
[[nodiscard]] std::string PinPath(RecordFile file, const std::string& record_path);
// KVROUT.<node> in the directory of the record file at record_path (FPATH).
[[nodiscard]] std::string AnswersPathBeside(const std::string& record_path, int node);

// Runs remove_journal (the removal of the node's journal: 0 or a DOS code)
// and then removes the node's answers file, both under that file's lock
// (nothing to remove when there was no file while the journal was there).
// The node's next journal can be made as soon as this one's name is gone,
// and another node may answer it at once; a writer that opened the old
// answers file waits for the lock, finds the file gone and makes a new one,
// so no answer to the next journal goes with this one's.
[[nodiscard]] int RemoveWithAnswers(const std::string& answers_path,
                                    const std::function<int()>& remove_journal);

enum class PinAnswer : char { kWritten = 'W', kNotWritten = 'N', kUnknown = 'U' };

struct Answer {
  uint64_t instance = 0;
  uint64_t transaction = 0;
  uint16_t first_leg = 0;
  uint16_t legs = 0;
  PinAnswer answer = PinAnswer::kUnknown;
};

// One sealed line, a line end before it so that a line torn by a full disk
// never swallows the next.
[[nodiscard]] std::string AnswerLine(const Answer& answer);
// Every whole, sealed line; damaged ones are passed over.
[[nodiscard]] std::vector<Answer> ParseAnswers(const std::string& data);

// The Writing marks a journaled write makes between setting its slot and
// writing its record.
struct WriteMarks {
  Journal* journal = nullptr;  // null: the write is journaled nowhere
  uint64_t id = 0;
  std::vector<std::pair<int, LegAmounts>> legs;  // leg number, its fields as held
};

// A record whose exclusive lock is held through fd.
struct LockedRecord {
  RecordFile file;
  std::string path;  // the record file: its directory holds the pins and answers
  int fd = -1;
  int64_t index = 0;
};

// Writes `bytes` (one whole record) over record at.index, whose image under
// the lock is `held` (held_size bytes; fewer for a record not yet there):
// a slot left set is answered, this write's slot set when marks name a
// journal that has an instance and legs, the marks made, the record written,
// the slot cleared. 0, or the DOS code of the first step that failed; the
// record is never written after a failure. A failed clear after the write
// is no failure: the slot then still tells the truth.
[[nodiscard]] int WriteRecord(const LockedRecord& at, const uint8_t* held, std::size_t held_size,
                              const uint8_t* bytes, const WriteMarks& marks = {});

// Takes the room of record index's slot in its pin file now (created when
// missing), so that a disk that fills later still takes that record's
// pinned writes: the caller's own record, reserved when the visit finds
// it, as the journal reserves its lines. Best effort: where the room cannot
// be had, the record's next journaled write fails before it changes anything.
void ReservePin(RecordFile file, const std::string& record_path, int64_t index);

// What the pins say of the write that leg `leg` of transaction `id` of the
// journal (instance, node) made on the record at `at`, whose image under its
// lock is `held`.
enum class PinVerdict {
  kNone,  // the pins know nothing: the journal has no instance, or no slot was ever there
  kWritten,
  kNotWritten,
  kUnknown,  // answered, but the record held neither image
};
struct PinQuestion {
  uint64_t instance = 0;
  int node = 0;
  uint64_t id = 0;
  int leg = 0;
};
// 0 with *verdict set, or the DOS code of a failed read.
[[nodiscard]] int AskPins(const LockedRecord& at, const uint8_t* held, std::size_t held_size,
                          const PinQuestion& question, PinVerdict* verdict);
// The same for the record a leg changes, locked exclusively (owner, when
// not empty, the name an account's record must carry), with the leg's
// fields as held under the lock. 0, kDosFileNotFound when the record is
// not there, or the DOS code of the file.
[[nodiscard]] int AskPinsOfLeg(const RecordFiles& files, const Leg& leg, const std::string& owner,
                               const PinQuestion& question, LegAmounts* held, PinVerdict* verdict);

}  // namespace kavro
