// The caller's account as the features change it: every change is one
// transaction on the record as KAVRO.USR holds it at that moment, settled
// in the file when it is made, with the jackpot of KAVRO.LTO when a game
// settles. A seam, so that the features' tests can keep the record in
// memory and read the legs each change journals.
#pragma once

#include <vector>

#include "storage/account_file.h"
#include "storage/jackpot_record.h"
#include "storage/journal.h"
#include "storage/settings.h"
#include "util/clock.h"

namespace kavro {

class AccountBook {
 public:
  explicit AccountBook(Account& account) : account_(account) {}
  virtual ~AccountBook() = default;
  AccountBook(const AccountBook&) = delete;
  AccountBook& operator=(const AccountBook&) = delete;

  // One attempt at a change (see ChangeAccount): kSaved, kRefused, or why
  // the record could not be reached. account() holds the result.
  [[nodiscard]] virtual AccountResult Change(const AccountEdit& edit) = 0;
  // The same with the jackpot (see ChangeAccountAndJackpot).
  [[nodiscard]] virtual AccountResult ChangeWithJackpot(const JackpotRecord& if_short,
                                                        const JackpotEdit& edit) = 0;

  Account& account() { return account_; }
  const AccountRecord& record() const { return account_.record; }

 private:
  Account& account_;
};

// KAVRO.USR and KAVRO.LTO in FPATH, with the node's journal.
class FileAccountBook final : public AccountBook {
 public:
  FileAccountBook(Account& account, const Settings& settings, Clock& clock, Journal& journal)
      : AccountBook(account), settings_(settings), clock_(clock), journal_(journal) {}
  [[nodiscard]] AccountResult Change(const AccountEdit& edit) override;
  [[nodiscard]] AccountResult ChangeWithJackpot(const JackpotRecord& if_short,
                                                const JackpotEdit& edit) override;

 private:
  const Settings& settings_;
  Clock& clock_;
  Journal& journal_;
};

// The record kept in memory, as a file no other node touches would keep
// it; every transaction's legs are kept for the test to read. The jackpot
// is KAVRO.LTO in FPATH, changed in a transaction of its own.
class MemoryAccountBook final : public AccountBook {
 public:
  MemoryAccountBook(Account& account, const Settings& settings, Clock& clock)
      : AccountBook(account), settings_(settings), clock_(clock) {}
  [[nodiscard]] AccountResult Change(const AccountEdit& edit) override;
  [[nodiscard]] AccountResult ChangeWithJackpot(const JackpotRecord& if_short,
                                                const JackpotEdit& edit) override;
  const std::vector<std::vector<Leg>>& transactions() const { return transactions_; }

 private:
  const Settings& settings_;
  Clock& clock_;
  std::vector<std::vector<Leg>> transactions_;
};

}  // namespace kavro
