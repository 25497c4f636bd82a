// What an older door left beside the record files, read so that its
// journals are put right exactly after an upgrade: its pin files (KVRPIN.USR
// for KAVRO.USR, .GRP, .LTO: one 64-byte slot per record, set by a
// journaled write before its Writing mark and cleared once the write had
// returned) and its answers files (KVROUT.<node>: what another node's
// writer found of a slot that node's journal left set). This door writes
// neither. While a pin file is there, a slot set in it stands for a mark of
// that journal (storage/transaction's hot-journal rule), so no record it
// names changes before its journal is put right; once no older journal is
// left, the files are removed (RemoveOlderFiles).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "storage/journal.h"
#include "storage/record_layout.h"
#include "storage/transaction.h"

namespace kavro {

// The fields of a record that hold money, as the pins compare them. Fields a
// file does not keep stay 0.
struct PotFields {
  int32_t minutes = 0;
  int32_t bytes = 0;
  int32_t market_minutes = 0;
  int32_t market_bytes = 0;
  int16_t withdrawn = 0;
  bool operator==(const PotFields&) const = default;
};

// The fields of a record image; size may be short of a whole record (a
// jackpot file not yet filled), the rest reads as 0.
[[nodiscard]] PotFields FieldsOf(RecordFile file, const uint8_t* record, std::size_t size);
// The two fields a leg of `pot` changes.
[[nodiscard]] LegAmounts AmountsOf(Pot pot, const PotFields& fields);

// One slot: a write of transaction `transaction` of the journal `instance`
// (of node `node`) that carries legs first_leg .. first_leg + legs - 1.
struct Pin {
  uint64_t instance = 0;  // 0: the slot is clear
  uint64_t transaction = 0;
  uint32_t node = 0;
  uint16_t first_leg = 0;
  uint16_t legs = 0;
  PotFields before;
  PotFields after;
  [[nodiscard]] bool Covers(uint64_t id, int leg) const {
    return transaction == id && leg >= first_leg && leg < first_leg + legs;
  }
};

constexpr std::size_t kPinSize = 64;

// Slot: instance 0, transaction 8, node 16, first leg 20, legs 22, the
// fields before 24 and after 40 (minutes, bytes, market minutes, market
// bytes), WithdrawnToday before 56 and after 58, checksum 60.
void EncodePin(const Pin& pin, uint8_t* slot);  // for the tests' fixtures
// False for a slot whose checksum fails (damaged) or that is clear.
[[nodiscard]] bool DecodePin(const uint8_t* slot, Pin* pin);
[[nodiscard]] bool SlotIsClear(const uint8_t* slot);

// "KVRPIN.<ext>" beside the record file at record_path.
[[nodiscard]] std::string PinPath(RecordFile file, const std::string& record_path);
// KVROUT.<node> in the directory of the record file at record_path (FPATH).
[[nodiscard]] std::string AnswersPathBeside(const std::string& record_path, int node);

enum class PinAnswer : char { kWritten = 'W', kNotWritten = 'N', kUnknown = 'U' };

struct Answer {
  uint64_t instance = 0;
  uint64_t transaction = 0;
  uint16_t first_leg = 0;
  uint16_t legs = 0;
  PinAnswer answer = PinAnswer::kUnknown;
};

// One sealed line, a line end before it (for the tests' fixtures).
[[nodiscard]] std::string AnswerLine(const Answer& answer);
// Every whole, sealed line; damaged ones are passed over.
[[nodiscard]] std::vector<Answer> ParseAnswers(const std::string& data);

// What the pins say of the write that leg `leg` of transaction `id` of an
// older journal (instance, node) made on the record a leg changes.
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
// Locks the record leg changes exclusively (owner, when not empty, the name
// an account's record must carry), reads the leg's fields into *held and
// asks the answers and then the slot, under that lock: an answer for the
// journal decides; else a slot still holding the journal's own entry means
// the record decides; else the journal's own visit cleared the slot, which
// it did only once the write had returned. 0 with *verdict set,
// kDosFileNotFound when the record is not there, or the DOS code.
[[nodiscard]] int AskPinsOfLeg(const RecordFiles& files, const Leg& leg, const std::string& owner,
                               const PinQuestion& question, LegAmounts* held, PinVerdict* verdict);

// The older journal whose slot of record `index` is set in the pin file
// beside the record file at record_path, read under the slot's range lock
// (the record's lock held by the caller): false when there is no pin file,
// no slot or a clear or damaged one.
[[nodiscard]] bool PinnedBy(RecordFile file, const std::string& record_path, int64_t index,
                            Pin* pin);

// The pin files beside the three record files and every answers file in
// fpath, removed: for when no journal of an older door is left.
void RemoveOlderFiles(const RecordFiles& files, const std::string& fpath);

}  // namespace kavro
