// A group transfer as one transaction of two records: the caller's record
// at its index (never another caller's), then the group's, found again by
// name when it moved.
#include "storage/group_transfer.h"

#include <algorithm>

#include "storage/account_codec.h"
#include "storage/transaction.h"
#include "util/dos_error.h"

namespace kavro {
namespace {

// Moves minutes or bytes between an account and a group within one call to Transact. The Field
// overloads return references into the transaction's own records, so the callback that
// TransferWithGroup passes in edits both balances in place. It returns false, before changing
// either, to refuse. The status that comes back is then turned into an outcome for the caller.
int32_t& Field(AccountRecord& account, GroupUnit unit) {
  return unit == GroupUnit::kMinutes ? account.Minutes : account.Bytes;
}
int32_t& Field(GroupRecord& group, GroupUnit unit) {
  return unit == GroupUnit::kMinutes ? group.Minutes : group.Bytes;
}

}  // namespace

GroupTransferResult TransferWithGroup(const GroupTransferRequest& request, Journal& journal,
                                      Clock& clock) {
  GroupTransferResult result;
  // Stands for the early return below; past Transact the switch replaces it.
  result.outcome = TransferOutcome::kAccountUnreachable;
  if (request.account_index < 0) return result;
  const bool deposit = request.direction == GroupDirection::kDeposit;
  int32_t moved = 0;
  const TransactionResult r = Transact(
      RecordFiles{.accounts = request.account_path, .groups = request.group_path, .clock = &clock},
      journal,
      {.account = RecordKey{request.account_index,
                            request.account_name.substr(0, kAccountNameLength),
                            RecordSearch::kAtIndex},
       .group = RecordKey{request.group_index, request.group_name}},
      [&](TransactionContents& now) {
        int32_t& personal = Field(now.account, request.unit);
        int32_t& pooled = Field(now.group, request.unit);
        const int32_t source = deposit ? personal : pooled;
        const int32_t destination = deposit ? pooled : personal;
        // Recorded ahead of the check, so a refused transfer still reports the balance it was
        // judged against.
        result.source_balance = source;
        // A negative amount would reverse the direction, so it is refused too and ends as kShort.
        if (request.amount > source || request.amount < 0) return false;
        // What the destination can take below MaxBalance bounds what moves.
        const int64_t room = int64_t{MaxBalance} - std::max(destination, 0);
        // With the destination 30 below MaxBalance, an amount of 50 moves 30. A negative
        // destination counts as 0 here.
        moved = static_cast<int32_t>(std::min<int64_t>(request.amount, room));
        // One figure with opposite signs keeps the sum: depositing 20 from 50 into 10 leaves 30
        // and 30.
        personal += deposit ? -moved : moved;
        pooled += deposit ? moved : -moved;
        return true;
      });
  result.error = r.dos_code;
  result.group_index = r.group_index;
  result.account = r.contents.account;
  result.group = r.contents.group;
  switch (r.status) {
    case TransactionStatus::kDone:
      result.outcome = TransferOutcome::kMoved;
      // Copied only here: the callback may have set it before a write failed, and other outcomes
      // must report 0.
      result.moved = moved;
      break;
    case TransactionStatus::kRefused:
      result.outcome = TransferOutcome::kShort;
      break;
    case TransactionStatus::kMissing:
      result.outcome = r.failed == RecordFile::kGroups ? TransferOutcome::kGroupUnreachable
                                                       : TransferOutcome::kAccountUnreachable;
      // Overrides the index copied above, even when the account is the missing record.
      result.group_index = -1;
      break;
    case TransactionStatus::kNotWritten:
    case TransactionStatus::kCutOff:
      if (r.reached) {
        result.outcome = TransferOutcome::kNotWritten;
      } else {
        result.outcome = r.failed == RecordFile::kGroups ? TransferOutcome::kGroupUnreachable
                                                         : TransferOutcome::kAccountUnreachable;
      }
      break;
  }
  return result;
}

}  // namespace kavro
