// One transfer between a caller's personal account (KAVRO.USR) and a group
// (KAVRO.GRP): a transaction of two legs (storage/transaction). Both
// records are locked and read first, the amount is checked against the
// source as the file holds it at that moment, and what the destination can
// take below MaxBalance bounds what moves, so a transfer never creates or
// destroys a minute or a byte. If either record cannot be reached, nothing
// is written; if the second write fails, the first is put back while both
// locks are still held.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "storage/account_record.h"
#include "storage/group_record.h"
#include "storage/journal.h"

namespace kavro {

class Clock;

enum class GroupUnit { kMinutes, kBytes };
enum class GroupDirection { kDeposit, kWithdraw };  // deposit: account to group

enum class TransferOutcome {
  kMoved,               // `moved` went from the source to the destination
  kShort,               // the source holds less than the amount now; nothing moved
  kAccountUnreachable,  // KAVRO.USR or the caller's record could not be reached
  kGroupUnreachable,    // KAVRO.GRP or the group's record could not be reached
  kNotWritten,          // the journal or a write failed; nothing moved
};

struct GroupTransferRequest {
  std::string account_path;
  int32_t account_index = -1;
  std::string account_name;  // as the record holds it (at most 36 characters)
  std::string group_path;
  int32_t group_index = -1;
  std::string group_name;
  GroupUnit unit = GroupUnit::kMinutes;
  GroupDirection direction = GroupDirection::kDeposit;
  int32_t amount = 0;
};

struct GroupTransferResult {
  TransferOutcome outcome = TransferOutcome::kNotWritten;
  int error = 0;              // the DOS code behind an unreachable record or a failed write
  int32_t moved = 0;          // at most the amount: less when the destination reached MaxBalance
  int32_t source_balance = 0; // the source as the file held it
  int32_t group_index = -1;   // where the group's record was found
  AccountRecord account;      // both records as the file holds them afterwards
  GroupRecord group;
};

[[nodiscard]] GroupTransferResult TransferWithGroup(const GroupTransferRequest& request,
                                                    Journal& journal, Clock& clock);

}  // namespace kavro
