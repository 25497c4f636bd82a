// A journaled transaction over real record files, made the way the bank's
// are: legs given as amounts become one transaction (storage/transaction)
// of the records they name, at their indices, with the BBS's legs beside
// them. For the tests of recovery and the hand-over, which must see a
// visit's own steps.
#pragma once

#include <string>
#include <vector>

#include "storage/account_limits.h"
#include "storage/journal.h"
#include "storage/transaction.h"

namespace kavro {

// 0, or the DOS code of the first failure (kDosFileNotFound for a record
// that is not there; nothing of the transaction is marked done then).
// `owner` is the name the accounts' records must carry.
inline int JournaledTransfer(Journal& journal, const RecordFiles& files, const std::string& owner,
                             const std::vector<Leg>& legs) {
  TransactionPlan plan;
  for (const Leg& leg : legs) {
    if (leg.pot == Pot::kAccount || leg.pot == Pot::kMarket)
      plan.account = RecordKey{leg.record, owner, RecordSearch::kAtIndex};
    if (leg.pot == Pot::kGroup) plan.group = RecordKey{leg.record, "", RecordSearch::kAtIndex};
    if (leg.pot == Pot::kJackpot) {
      plan.jackpot = JackpotRecord{};
      plan.jackpot_search = RecordSearch::kAtIndex;
    }
  }
  const TransactionResult r = Transact(files, journal, plan, [&](TransactionContents& now) {
    for (const Leg& leg : legs) {
      auto add = [](int32_t& field, int64_t amount) { field = ClampBalance(field + amount); };
      switch (leg.pot) {
        case Pot::kAccount:
          add(now.account.Minutes, leg.minutes);
          add(now.account.Bytes, leg.bytes);
          now.account.WithdrawnToday = AddWithdrawn(now.account.WithdrawnToday, leg.withdrawn);
          break;
        case Pot::kMarket:
          add(now.account.MarketMinutes, leg.minutes);
          add(now.account.MarketBytes, leg.bytes);
          break;
        case Pot::kGroup:
          add(now.group.Minutes, leg.minutes);
          add(now.group.Bytes, leg.bytes);
          break;
        case Pot::kJackpot:
          add(now.jackpot.Jackpot, leg.minutes);
          break;
        case Pot::kBbs:
          now.bbs.push_back(leg);
          break;
      }
    }
    return true;
  });
  if (r.status == TransactionStatus::kMissing) return 2;  // DOS: file not found
  return r.dos_code;
}

}  // namespace kavro
