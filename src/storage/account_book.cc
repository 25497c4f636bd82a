// The account book over KAVRO.USR, and the one kept in memory.
#include "storage/account_book.h"

namespace kavro {

AccountResult FileAccountBook::Change(const AccountEdit& edit, const OtherWrites& then) {
  return ChangeAccount(AccountPath(settings_.FPATH), clock_, journal_, account(), edit, then);
}

AccountResult MemoryAccountBook::Change(const AccountEdit& edit, const OtherWrites& then) {
  // The edit works on a copy, so a refusal leaves the caller's record as it was.
  AccountRecord changed = account().record;
  std::vector<Leg> others;
  if (!edit(changed, others)) return {AccountStatus::kRefused, 0};
  std::vector<Leg> legs = AccountLegs(account().record, changed, account().index);
  legs.insert(legs.end(), others.begin(), others.end());
  if (!legs.empty()) transactions_.push_back(legs);
  // The record's own legs come first, so this count is also the index of the first other leg: with
  // one of each, own is 1.
  const int own = static_cast<int>(legs.size() - others.size());
  if (then && !legs.empty()) {
    uint64_t id = 0;
    journal_.Begin(legs, &id);
    if (int rc = then(journal_, id, own)) return {AccountStatus::kIoError, rc};
  }
  account().record = changed;
  // The baseline moves along with the record, so this change no longer counts as a difference from
  // it.
  account().at_load = changed;
  return {AccountStatus::kSaved, 0};
}

}  // namespace kavro
