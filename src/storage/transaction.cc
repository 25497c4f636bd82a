// A transaction over the held records: the legs worked out from each
// record's image before and after the feature's change, the journal's
// Begin, each record's one write through the pinned write of
// storage/record_pin, then Done. A write that fails after another has
// been made puts that one back, journaled as its reversal, while every
// lock is still held.
#include "storage/transaction.h"

#include <algorithm>
#include <array>

#include "storage/account_codec.h"
#include "storage/group_codec.h"
#include "storage/held_record.h"
#include "storage/jackpot_codec.h"
#include "storage/record_pin.h"

namespace kavro {
namespace {

constexpr std::array<RecordFile, 3> kOrder = {RecordFile::kAccounts, RecordFile::kGroups,
                                              RecordFile::kJackpot};

std::size_t Slot(RecordFile file) { return static_cast<std::size_t>(file); }

// Which record a leg of this ledger is written with.
RecordFile FileOf(Ledger ledger) {
  if (ledger == Ledger::kGroup) return RecordFile::kGroups;
  if (ledger == Ledger::kJackpot) return RecordFile::kJackpot;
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

// The records of one transaction, each held from before the feature's
// change until after the last write.
struct Held {
  std::array<HeldRecord, 3> records;
  std::array<bool, 3> in_plan = {false, false, false};
  HeldRecord& operator[](RecordFile file) { return records[Slot(file)]; }
};

// 0, or the DOS code with the file that failed; kMissing-worthy records
// leave their index -1.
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

// The legs of the records' changes, in file order, then the BBS's.
std::vector<Leg> LegsOf(const TransactionContents& before, const TransactionContents& after,
                        const Held& held, const TransactionPlan& plan) {
  std::vector<Leg> legs;
  if (plan.account) {
    legs = AccountLegs(before.account, after.account,
                       static_cast<int32_t>(held.records[Slot(RecordFile::kAccounts)].index));
  }
  if (plan.group) {
    const int64_t minutes = int64_t{after.group.Minutes} - before.group.Minutes;
    const int64_t bytes = int64_t{after.group.Bytes} - before.group.Bytes;
    if (minutes != 0 || bytes != 0) {
      legs.push_back({Ledger::kGroup,
                      static_cast<int32_t>(held.records[Slot(RecordFile::kGroups)].index), minutes,
                      bytes});
    }
  }
  if (plan.jackpot) {
    const int64_t minutes = int64_t{after.jackpot.Jackpot} - before.jackpot.Jackpot;
    if (minutes != 0) legs.push_back({Ledger::kJackpot, -1, minutes, 0});
  }
  legs.insert(legs.end(), after.bbs.begin(), after.bbs.end());
  return legs;
}

LockedRecord At(HeldRecord& record) {
  return {record.file, record.path, record.fd.get(), record.index};
}

// The Writing marks of record's legs: each leg's fields as `image` holds them.
WriteMarks MarksFor(Journal& journal, uint64_t id, const std::vector<Leg>& legs, RecordFile file,
                    const std::vector<uint8_t>& image) {
  WriteMarks marks{&journal, id, {}};
  const LedgerFields fields = FieldsOf(file, image.data(), image.size());
  for (std::size_t i = 0; i < legs.size(); ++i) {
    if (legs[i].ledger != Ledger::kBbs && FileOf(legs[i].ledger) == file)
      marks.legs.push_back({static_cast<int>(i), AmountsOf(legs[i].ledger, fields)});
  }
  return marks;
}

// The records written so far put back as they were read, latest first,
// each journaled as the reversal of its legs of transaction `id`. True
// when every one is back.
bool PutBack(Journal& journal, uint64_t id, const std::vector<Leg>& legs, Held& held,
             const std::vector<RecordFile>& written,
             const std::array<std::vector<uint8_t>, 3>& images) {
  for (auto it = written.rbegin(); it != written.rend(); ++it) {
    HeldRecord& record = held[*it];
    std::vector<Leg> undo;
    for (const Leg& leg : legs) {
      if (leg.ledger != Ledger::kBbs && FileOf(leg.ledger) == *it)
        undo.push_back({leg.ledger, leg.record, -leg.minutes, -leg.bytes, -leg.withdrawn});
    }
    const std::vector<uint8_t>& image = images[Slot(*it)];
    uint64_t undo_id = 0;
    if (journal.BeginUndo(id, undo, &undo_id) != 0) return false;
    if (WriteRecord(At(record), image.data(), image.size(), record.bytes.data(),
                    MarksFor(journal, undo_id, undo, *it, image)) != 0)
      return false;
    if (journal.Done(undo_id) != 0) return false;
  }
  return true;
}

}  // namespace

RecordFiles RecordFiles::In(const std::string& fpath, Clock& clock) {
  return {fpath + kUsrLayout.name, fpath + kGrpLayout.name, fpath + kLtoLayout.name, &clock};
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
    legs.push_back({Ledger::kAccount, index, minutes, bytes, withdrawn});
  const int64_t market_minutes = int64_t{after.MarketMinutes} - before.MarketMinutes;
  const int64_t market_bytes = int64_t{after.MarketBytes} - before.MarketBytes;
  if (market_minutes != 0 || market_bytes != 0)
    legs.push_back({Ledger::kMarket, index, market_minutes, market_bytes});
  return legs;
}

TransactionResult Transact(const RecordFiles& files, Journal& journal, const TransactionPlan& plan,
                           const TransactionEdit& edit) {
  TransactionResult result;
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
  const bool jackpot_short = plan.jackpot && held[RecordFile::kJackpot].bytes.size() < kJackpotRecordSize;
  if (plan.jackpot) {
    before.jackpot =
        jackpot_short ? *plan.jackpot : DecodeJackpot(held[RecordFile::kJackpot].bytes.data());
  }
  // What a failure from here on reports: the records as found.
  result.contents = before;
  TransactionContents after = before;
  if (!edit(after)) {
    result.status = TransactionStatus::kRefused;
    return result;
  }
  after.account_added = added;

  // A record is written only when its contents change (or, for a jackpot
  // file not yet filled, to fill it): one left alone keeps every byte,
  // those no field reads included.
  std::array<std::vector<uint8_t>, 3> images;
  std::vector<RecordFile> changed;
  const std::array<bool, 3> differs = {!(after.account == before.account),
                                       !(after.group == before.group),
                                       !(after.jackpot == before.jackpot) || jackpot_short};
  for (RecordFile file : kOrder) {
    if (!held.in_plan[Slot(file)]) continue;
    images[Slot(file)] = Image(file, after);
    if (differs[Slot(file)]) changed.push_back(file);
  }
  std::vector<Leg> legs = LegsOf(before, after, held, plan);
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
  uint64_t id = 0;
  if (journaled) {
    const int rc =
        plan.undoes != 0 ? journal.BeginUndo(plan.undoes, legs, &id) : journal.Begin(legs, &id);
    if (rc != 0) {
      result.dos_code = rc;
      result.reached = true;
      return result;
    }
  }
  result.reached = true;
  std::vector<RecordFile> written;
  for (RecordFile file : changed) {
    HeldRecord& record = held[file];
    const std::vector<uint8_t>& image = images[Slot(file)];
    const WriteMarks marks = journaled ? MarksFor(journal, id, legs, file, record.bytes) : WriteMarks{};
    const int rc = WriteRecord(At(record), record.bytes.data(), record.bytes.size(), image.data(), marks);
    if (rc != 0) {
      result.dos_code = rc;
      result.failed = file;
      if (!written.empty() && !(journaled && PutBack(journal, id, legs, held, written, images)))
        result.status = TransactionStatus::kCutOff;
      return result;
    }
    written.push_back(file);
  }
  if (journaled) {
    if (int rc = journal.Done(id)) {
      result.dos_code = rc;
      result.status = TransactionStatus::kCutOff;
      return result;
    }
  }
  result.status = TransactionStatus::kDone;
  result.contents = after;
  result.legs = std::move(legs);
  return result;
}

}  // namespace kavro
