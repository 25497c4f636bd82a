// KAVRO.USR, the record file of personal accounts shared by every node. The
// operations here only read and write the file and say what happened; what
// the caller is told, and what the visit does about a failure, is decided
// by the layer that talks to the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "storage/account_record.h"
#include "storage/jackpot_record.h"
#include "storage/journal.h"
#include "storage/transaction.h"
#include "util/clock.h"

namespace kavro {

// The caller's account with its bookkeeping: the record as LoadAccount
// found it and its number in the file, so that the save applies this
// visit's changes to whatever other nodes have written to the record
// meanwhile.
struct Account {
  AccountRecord record;
  AccountRecord at_load;
  int32_t index = -1;  // -1 until the record is found or created
};

enum class AccountStatus {
  kFound,        // the record was in the file
  kCreated,      // a new record was appended
  kSaved,        // the visit's changes are in the file
  kRefused,      // the change, worked out on the file's copy, asked for no write
  kLockedOut,    // another node kept the file or the record past the bound
  kUnavailable,  // the file could not be opened or created
  kIoError,      // a read or write failed, or the transaction did after the record was written
  kNameTooLong,  // the name does not fit the record's 36 characters: the file is not opened
};

struct AccountResult {
  AccountStatus status = AccountStatus::kFound;
  int dos_code = 0;  // the DOS code of a failure, 0 otherwise
  bool ok() const { return dos_code == 0; }
};

// directory + "KAVRO.USR".
[[nodiscard]] std::string AccountPath(const std::string& directory);

// Whether a caller's name can key a record: at most the record's 36
// characters. A longer name would have to be cut, and the cut name may be
// another caller's, so OpenAccount neither finds nor creates a record for
// it. Every other operation here keys on the Name of a record OpenAccount
// read, which always fits.
[[nodiscard]] bool NameFitsRecord(const std::string& name);

// Finds the caller's record in the file at path, creating the file and
// appending a new record when the name is not in it; names are compared
// whole, letter case included. Fills account on kFound and kCreated. A
// name that does not fit a record gives kNameTooLong with the file not
// even opened.
[[nodiscard]] AccountResult OpenAccount(const std::string& path, const std::string& caller_name,
                                        Clock& clock, Account& account);
// One attempt at writing this visit's changes to the caller's record: the
// record re-read under its lock and the visit's changes added to it (found
// again by name, or appended, when it is not where the load left it).
// account is updated to what the file now holds on kSaved.
[[nodiscard]] AccountResult StoreAccount(const std::string& path, Clock& clock, Account& account);

// A change of the caller's record worked out on the record as the file
// holds it at that moment, under its exclusive lock: `edit` changes `now`
// and adds the legs the same transaction moves with the BBS (the caller's
// time or bytes there) to `bbs_legs`; it returns false to leave the file
// as it is (the balance in the file no longer covers the amount).
using AccountEdit = std::function<bool(AccountRecord& now, std::vector<Leg>& bbs_legs)>;
// A change of the caller's record and the jackpot together (a game's
// settlement), both as the files hold them, both locked.
using JackpotEdit = std::function<bool(AccountRecord& now, JackpotRecord& jackpot)>;

// One transaction on the caller's record (storage/transaction): the
// record re-read under its lock (found again by name, or appended, when it
// is not where the load left it) and `edit` applied. On kSaved and
// kRefused account holds what the file now holds, and the load-time copy
// moves with it, so the save at the end has nothing left of this change
// to move.
[[nodiscard]] AccountResult ChangeAccount(const std::string& path, Clock& clock, Journal& journal,
                                          Account& account, const AccountEdit& edit);
// The same with the jackpot of KAVRO.LTO in the transaction; `if_short`
// is the jackpot while the file holds no record yet.
[[nodiscard]] AccountResult ChangeAccountAndJackpot(const RecordFiles& files, Journal& journal,
                                                    Account& account, const JackpotRecord& if_short,
                                                    const JackpotEdit& edit);

}  // namespace kavro
