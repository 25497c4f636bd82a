// The account book over KAVRO.USR, and the one kept in memory.
#include "storage/account_book.h"

#include "storage/transaction.h"
#include "util/dos_error.h"

namespace kavro {

// Applies an edit to the caller's account, alone or together with the jackpot. The file book
// passes both kinds on to the transaction functions with its journal. The memory book edits a
// copy, and only on success replaces record and at_load, so a refused or failed change leaves the
// account as it was.
AccountResult FileAccountBook::Change(const AccountEdit& edit) {
  return ChangeAccount(AccountPath(settings_.FPATH), clock_, journal_, account(), edit);
}

AccountResult FileAccountBook::ChangeWithJackpot(const JackpotRecord& if_short,
                                                 const JackpotEdit& edit) {
  return ChangeAccountAndJackpot(RecordFiles::In(settings_.FPATH, clock_), journal_, account(),
                                 if_short, edit);
}

AccountResult MemoryAccountBook::Change(const AccountEdit& edit) {
  AccountRecord changed = account().record;
  std::vector<Leg> others;
  if (!edit(changed, others)) return {AccountStatus::kRefused, 0};
  // Compared before record is overwritten, since the legs come from the old and new figures.
  std::vector<Leg> legs = AccountLegs(account().record, changed, account().index);
  legs.insert(legs.end(), others.begin(), others.end());
  // An edit that yields no legs is still saved but adds no entry.
  if (!legs.empty()) transactions_.push_back(legs);
  account().record = changed;
  account().at_load = changed;
  return {AccountStatus::kSaved, 0};
}

AccountResult MemoryAccountBook::ChangeWithJackpot(const JackpotRecord& if_short,
                                                   const JackpotEdit& edit) {
  AccountRecord changed;
  NullJournal none;
  const TransactionResult r = Transact(RecordFiles::In(settings_.FPATH, clock_), none,
                                       {.jackpot = if_short}, [&](TransactionContents& now) {
                                         changed = account().record;
                                         return edit(changed, now.jackpot);
                                       });
  if (r.status == TransactionStatus::kRefused) return {AccountStatus::kRefused, 0};
  if (r.status == TransactionStatus::kCutOff) return {AccountStatus::kIoError, r.dos_code};
  if (r.status != TransactionStatus::kDone) {
    // A failure without a DOS code is reported as file not found, so the caller never gets 0 with
    // a failed status.
    return {HeldByAnotherNode(r.dos_code) ? AccountStatus::kLockedOut : AccountStatus::kUnavailable,
            r.dos_code ? r.dos_code : kDosFileNotFound};
  }
  // Both sets of legs form one entry, the account's first: with Minutes going from 100 to 95 and
  // the jackpot from 50 to 55, the account's loss precedes the transaction's own legs.
  std::vector<Leg> legs = AccountLegs(account().record, changed, account().index);
  legs.insert(legs.end(), r.legs.begin(), r.legs.end());
  if (!legs.empty()) transactions_.push_back(legs);
  account().record = changed;
  account().at_load = changed;
  return {AccountStatus::kSaved, 0};
}

}  // namespace kavro
