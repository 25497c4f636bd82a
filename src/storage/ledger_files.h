// The record files as ledgers of amounts, for the recovery of a visit that
// died: one locked read-modify-write of the minutes and bytes of one record
// of KAVRO.USR (the account or its money market), KAVRO.GRP or KAVRO.LTO.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "storage/journal.h"
#include "storage/record_pin.h"

namespace kavro {

class Clock;

// A change of one record. withdrawn goes to WithdrawnToday (accounts only).
// A journaled change names its journal, transaction and leg: the leg's
// Writing mark is then made on the fields as held, after the record's pin
// slot is set and before the write. A plan never makes the mark itself: a
// mark without its slot would be taken by recovery for a write whose slot
// was cleared, that is for one that happened.
struct RecordChange {
  int64_t minutes = 0;
  int64_t bytes = 0;
  int32_t withdrawn = 0;
  Journal* journal = nullptr;
  uint64_t id = 0;
  int leg = 0;
};

// Returned by a plan that looked and wants nothing written.
constexpr int kLeaveRecord = -1;

class LedgerFiles {
 public:
  virtual ~LedgerFiles() = default;
  // Locks the record exclusively and reads the fields the ledger keeps into
  // `held`; plan(held, &change) then says what to add: 0 writes the record
  // with the change (the caller has already made sure the balances stay
  // within 0..MaxBalance), kLeaveRecord or a DOS code leaves it. owner,
  // when not empty, must be the record's name (accounts), else the record
  // counts as missing (kDosFileNotFound). Returns 0, the plan's code, or
  // the DOS code of the file.
  using Plan = std::function<int(const LegAmounts& held, RecordChange* change)>;
  virtual int Update(Ledger ledger, int32_t record, const std::string& owner, const Plan& plan) = 0;
  // Locks the record exclusively, reads its fields into `held` and asks its
  // pins (storage/record_pin) what became of the write `question` names.
  // 0, or the DOS code of the file (kDosFileNotFound as for Update).
  virtual int Ask(Ledger ledger, int32_t record, const std::string& owner,
                  const PinQuestion& question, LegAmounts* held, PinVerdict* verdict) = 0;
};

// The real files in FPATH.
class FpathLedgers final : public LedgerFiles {
 public:
  FpathLedgers(std::string fpath, Clock& clock) : fpath_(std::move(fpath)), clock_(clock) {}
  int Update(Ledger ledger, int32_t record, const std::string& owner, const Plan& plan) override;
  int Ask(Ledger ledger, int32_t record, const std::string& owner, const PinQuestion& question,
          LegAmounts* held, PinVerdict* verdict) override;

 private:
  // Opens the record's file, locks the record and reads it, then calls
  // with(record, image); 0, with's code, or the DOS code of the file.
  using Locked = std::function<int(const LockedRecord& at, std::vector<uint8_t>& image)>;
  int WithRecord(Ledger ledger, int32_t record, const std::string& owner, const Locked& with);

  std::string fpath_;
  Clock& clock_;
};

}  // namespace kavro
