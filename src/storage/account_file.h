// KAVRO.USR, the ledger of personal accounts shared by every node. The
// operations here only read and write the file and say what happened; what
// the caller is told, and what the visit does about a failure, is decided
// by the layer that talks to the caller.
#pragma once

#include <cstdint>
#include <string>

#include "storage/account_record.h"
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
  kLockedOut,    // another node kept the file or the record past the bound
  kUnavailable,  // the file could not be opened or created
  kIoError,      // a read or write failed
};

struct AccountResult {
  AccountStatus status = AccountStatus::kFound;
  int dos_code = 0;  // the DOS code of a failure, 0 otherwise
  bool ok() const { return dos_code == 0; }
};

// directory + "KAVRO.USR".
std::string AccountPath(const std::string& directory);

// Finds the caller's record in the file at path, creating the file and
// appending a new record when the name is not in it. Fills account on
// kFound and kCreated.
AccountResult OpenAccount(const std::string& path, const std::string& caller_name, Clock& clock,
                          Account& account);
// One attempt at writing this visit's changes to the caller's record: the
// record re-read under its lock and the visit's changes added to it (found
// again by name, or appended, when it is not where the load left it).
// account is updated to what the file now holds on kSaved.
AccountResult StoreAccount(const std::string& path, Clock& clock, Account& account);

}  // namespace kavro
