// The one way money moves in the bank's files. A transaction takes the
// records it touches (the caller's record of KAVRO.USR, a group's of
// KAVRO.GRP, the jackpot of KAVRO.LTO), locks them in that order, reads
// them and their owner marks (storage/record_mark) and gives the feature
// their contents as the files hold them at that moment; the feature
// changes them (checking a balance against what the file holds now, not
// against a copy on the screen) and names what moves with the BBS, or
// refuses. The transaction then works out every leg from the records'
// changes, journals it (its one flush), marks and writes the records,
// finishes, and clears the marks: all or nothing. A failure before the
// first record is written moves nothing, and one after it is put back
// under the same locks, or left to recovery when even that fails.
//
// The hot-journal rule: a mark another visit left on a record means that
// visit is in the middle of a transaction on it. Its journal locked, the
// transaction waits (within the record locks' bound); unlocked, its visit
// died, and that journal is put right first (storage/recovery, under its
// lock); then the transaction starts again from the top. A mark whose
// journal is gone is stale and cleared.
//
// Every change of a record goes through it: the bank's transactions, group
// transfers and interest, game and jackpot settlements, the save at the
// end, recovery's own reversals. A change that recovery never needs to
// tell (one record, nothing with the BBS, no reversal) is written without
// a journal line.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "storage/account_record.h"
#include "storage/group_record.h"
#include "storage/jackpot_record.h"
#include "storage/journal.h"
#include "storage/record_layout.h"

namespace kavro {

class Clock;

// Where the record files are (in FPATH, unless a test puts one elsewhere),
// the clock their lock waits count on, and where the journals are (FPATH;
// when not given, the directory of the record file a mark is met in).
struct RecordFiles {
  std::string accounts = {};
  std::string groups = {};
  std::string jackpot = {};
  Clock* clock = nullptr;
  std::string journals = {};

  [[nodiscard]] static RecordFiles In(const std::string& fpath, Clock& clock);
  [[nodiscard]] const std::string& PathOf(RecordFile file) const;
};

enum class RecordSearch {
  // Not at its index (the file was rebuilt), the record is looked for by
  // name; the caller's record that is nowhere is appended for it.
  kByName,
  // Only at its index and only while it carries its name (an empty name
  // asks for none): recovery's reversals, which must never land on
  // another caller's record.
  kAtIndex,
};

// A record of KAVRO.USR or KAVRO.GRP: where it was last seen, the name it
// carries and where else it may be looked for.
struct RecordKey {
  int32_t index = -1;
  std::string name = {};
  RecordSearch search = RecordSearch::kByName;
};

struct TransactionPlan {
  std::optional<RecordKey> account = std::nullopt;
  std::optional<RecordKey> group = std::nullopt;
  // Part of it when set: the jackpot as it counts while KAVRO.LTO holds no
  // record yet (the file is then filled in with what the feature leaves).
  std::optional<JackpotRecord> jackpot = std::nullopt;
  // kAtIndex: only a jackpot the file holds already will do.
  RecordSearch jackpot_search = RecordSearch::kByName;
  // A recovery step: the transaction whose leg of `undoes_leg`'s holding
  // it reverses, so that the next recovery never reverses it twice.
  uint64_t undoes = 0;
  Pot undoes_leg = Pot::kAccount;
};

// The records as the files hold them, for the feature to change.
struct TransactionContents {
  AccountRecord account;
  GroupRecord group;
  JackpotRecord jackpot;
  bool account_added = false;  // the caller's record was appended just now
  // What moves with the BBS (the caller's time and bytes there), which no
  // record shows; the feature adds these legs.
  std::vector<Leg> bbs;
};

// Changes `now`; false refuses the transaction (nothing is written).
using TransactionEdit = std::function<bool(TransactionContents& now)>;

enum class TransactionStatus {
  kDone,        // written (or nothing to write)
  kRefused,     // the feature refused; nothing written
  kMissing,     // a record of the plan is not in its file; nothing written
  kNotWritten,  // a file could not be reached or written; nothing moved
  kCutOff,      // failed after a record was written and could not be put back:
                // recovery finishes it, and it must never be tried again
};

struct TransactionResult {
  TransactionStatus status = TransactionStatus::kNotWritten;
  int dos_code = 0;  // the DOS code of the failure, 0 otherwise
  RecordFile failed = RecordFile::kAccounts;  // where, for kMissing and a failure
  // As the files hold them afterwards: as found, unless kDone.
  TransactionContents contents;
  int32_t account_index = -1;
  int32_t group_index = -1;
  std::vector<Leg> legs;  // what it moved
  // Every record was held: a failure from there on is the journal's or a
  // write's, not one of reaching the records.
  bool reached = false;
};

[[nodiscard]] TransactionResult Transact(const RecordFiles& files, Journal& journal,
                                         const TransactionPlan& plan, const TransactionEdit& edit);

// The legs a change of a caller's record from `before` to `after` moves:
// the account's balances (with the day's withdrawal count) and the money
// market's, each only when it moves.
[[nodiscard]] std::vector<Leg> AccountLegs(const AccountRecord& before, const AccountRecord& after,
                                           int32_t index);

}  // namespace kavro
