// The record files as ledgers of amounts, for the recovery of a visit that
// died: one locked read-modify-write of the minutes and bytes of one record
// of KAVRO.USR (the account or its money market), KAVRO.GRP or KAVRO.LTO.
#pragma once

#include <functional>
#include <string>

#include "storage/journal.h"

namespace kavro {

class Clock;

// A change of one record. withdrawn goes to WithdrawnToday (accounts only).
struct RecordChange {
  int64_t minutes = 0;
  int64_t bytes = 0;
  int32_t withdrawn = 0;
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
};

// The real files in FPATH.
class FpathLedgers final : public LedgerFiles {
 public:
  FpathLedgers(std::string fpath, Clock& clock) : fpath_(std::move(fpath)), clock_(clock) {}
  int Update(Ledger ledger, int32_t record, const std::string& owner, const Plan& plan) override;

 private:
  std::string fpath_;
  Clock& clock_;
};

}  // namespace kavro
