// A journaled transaction over real record files, made the way the bank's
// transactions make theirs: every record locked and read, Begin, then per
// record its pin, its Writing mark and its write, then Done. For the tests of
// recovery and the hand-over, which must see exactly those steps.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "storage/journal.h"
#include "storage/ledger_files.h"

namespace kavro {

namespace journaled_transfer_detail {

inline std::string OwnerOf(const Leg& leg, const std::string& owner) {
  return leg.ledger == Ledger::kAccount || leg.ledger == Ledger::kMarket ? owner : "";
}

// The account and its money market share one KAVRO.USR record.
inline bool SameRecord(const Leg& a, const Leg& b) {
  auto file = [](Ledger l) { return l == Ledger::kMarket ? Ledger::kAccount : l; };
  return file(a.ledger) == file(b.ledger) && a.record == b.record;
}

// Locks the record legs from i on (nested, so all are held at once), then
// begins the transaction with every lock held and marks and writes each
// record as its lock is given back. A leg on a record an earlier leg holds
// already is left to `later`.
inline int Step(Journal& journal, LedgerFiles& files, const std::string& owner,
                const std::vector<Leg>& legs, std::size_t i, uint64_t* id) {
  for (;; ++i) {
    if (i == legs.size()) return journal.Begin(legs, id);
    if (legs[i].ledger == Ledger::kBbs) continue;
    bool held = false;
    for (std::size_t j = 0; j < i; ++j) held = held || SameRecord(legs[i], legs[j]);
    if (!held) break;
  }
  const Leg& leg = legs[i];
  return files.Update(
      leg.ledger, leg.record, OwnerOf(leg, owner), [&](const LegAmounts&, RecordChange* change) {
        if (int rc = Step(journal, files, owner, legs, i + 1, id)) return rc;
        *change = {leg.minutes, leg.bytes, leg.withdrawn, &journal, *id, static_cast<int>(i)};
        return 0;
      });
}

}  // namespace journaled_transfer_detail

// 0, or the first failure (nothing of the transaction is marked done then).
// A second leg on a record already changed (the money market beside its
// account) is written after the others, under its own lock.
inline int JournaledTransfer(Journal& journal, LedgerFiles& files, const std::string& owner,
                             const std::vector<Leg>& legs, uint64_t* id = nullptr) {
  uint64_t local = 0;
  uint64_t* out = id ? id : &local;
  if (int rc = journaled_transfer_detail::Step(journal, files, owner, legs, 0, out)) return rc;
  for (std::size_t i = 0; i < legs.size(); ++i) {
    bool later = false;
    for (std::size_t j = 0; j < i; ++j) later = later || journaled_transfer_detail::SameRecord(legs[i], legs[j]);
    if (!later || legs[i].ledger == Ledger::kBbs) continue;
    const Leg& leg = legs[i];
    int rc = files.Update(leg.ledger, leg.record, journaled_transfer_detail::OwnerOf(leg, owner),
                          [&](const LegAmounts&, RecordChange* change) {
                            *change = {leg.minutes, leg.bytes, leg.withdrawn,
                                       &journal,    *out,      static_cast<int>(i)};
                            return 0;
                          });
    if (rc) return rc;
  }
  return journal.Done(*out);
}

}  // namespace kavro
