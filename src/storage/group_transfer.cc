// The two legs of a group transfer under both record locks: the caller's
// record first, then the group's, always in that order. The journal's
// protocol: Begin with both legs, a Writing mark before each record's one
// write, and Done only after both locks are released.
#include "storage/group_transfer.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "storage/account_codec.h"
#include "storage/group_codec.h"
#include "storage/group_file.h"
#include "storage/record_file.h"
#include "storage/record_pin.h"
#include "storage/shared_file.h"
#include "util/dos_error.h"

namespace kavro {
namespace {

constexpr uint8_t kReadWriteDenyNone = 0x42;

struct Descriptor {
  int fd;
  ~Descriptor() { DosClose(fd); }
};

int32_t& Field(AccountRecord& account, GroupUnit unit) {
  return unit == GroupUnit::kMinutes ? account.Minutes : account.Bytes;
}
int32_t& Field(GroupRecord& group, GroupUnit unit) {
  return unit == GroupUnit::kMinutes ? group.Minutes : group.Bytes;
}

Leg MakeLeg(Ledger ledger, int32_t record, GroupUnit unit, int64_t change) {
  return {ledger, record, unit == GroupUnit::kMinutes ? change : 0,
          unit == GroupUnit::kBytes ? change : 0};
}

LegAmounts Before(int32_t minutes, int32_t bytes) { return {minutes, bytes}; }

// Both records locked and read: the check, the journal and the two writes.
// *finish is set to the transaction to mark done once both locks are
// released, when the journal holds one that is complete.
GroupTransferResult Settle(const GroupTransferRequest& request, Journal& journal, int account_fd,
                           int group_fd, const uint8_t* account_bytes, GroupTransferResult result,
                           std::optional<uint64_t>* finish) {
  const bool deposit = request.direction == GroupDirection::kDeposit;
  AccountRecord account = result.account;
  GroupRecord group = result.group;
  int32_t& personal = Field(account, request.unit);
  int32_t& pooled = Field(group, request.unit);
  const int32_t source = deposit ? personal : pooled;
  const int32_t destination = deposit ? pooled : personal;
  result.source_balance = source;
  if (request.amount > source || request.amount < 0) {
    result.outcome = TransferOutcome::kShort;
    return result;
  }
  const int64_t room = int64_t{MaxBalance} - std::max(destination, 0);
  const int32_t moved = static_cast<int32_t>(std::min<int64_t>(request.amount, room));
  result.outcome = TransferOutcome::kMoved;
  if (moved == 0) return result;

  const int64_t to_account = deposit ? -int64_t{moved} : moved;
  std::vector<Leg> legs = {
      MakeLeg(Ledger::kAccount, request.account_index, request.unit, to_account),
      MakeLeg(Ledger::kGroup, result.group_index, request.unit, -to_account),
  };
  uint64_t id = 0;
  if (int rc = journal.Begin(legs, &id)) {
    result.outcome = TransferOutcome::kNotWritten;
    result.error = rc;
    return result;
  }
  const LockedRecord account_at{RecordFile::kAccounts, request.account_path, account_fd,
                                request.account_index};
  const LockedRecord group_at{RecordFile::kGroups, request.group_path, group_fd,
                              result.group_index};
  uint8_t group_bytes[kGroupRecordSize];
  EncodeGroup(group, group_bytes);
  const LegAmounts account_before = Before(account.Minutes, account.Bytes);
  const LegAmounts group_before = Before(group.Minutes, group.Bytes);
  personal = static_cast<int32_t>(personal + to_account);
  pooled = static_cast<int32_t>(pooled - to_account);

  uint8_t new_account[kAccountRecordSize];
  EncodeAccount(account, new_account);
  int rc = WriteRecord(account_at, account_bytes, kAccountRecordSize, new_account,
                       {&journal, id, {{0, account_before}}});
  if (rc != 0) {
    *finish = id;  // nothing of it was written
    result.outcome = TransferOutcome::kNotWritten;
    result.error = rc;
    return result;
  }
  uint8_t new_group[kGroupRecordSize];
  EncodeGroup(group, new_group);
  rc = WriteRecord(group_at, group_bytes, sizeof group_bytes, new_group,
                   {&journal, id, {{1, group_before}}});
  if (rc != 0) {
    // The caller's record has stayed locked since it was read: putting
    // those bytes back undoes the first leg. The putting back is journaled
    // as the first leg's reversal, so that recovery of a visit killed
    // before Done does not reverse that leg again. Should it fail, the
    // transaction stays open in the journal for recovery to put right.
    const Leg undo{legs[0].ledger, legs[0].record, -legs[0].minutes, -legs[0].bytes};
    uint64_t undo_id = 0;
    if (journal.BeginUndo(id, {undo}, &undo_id) == 0 &&
        WriteRecord(account_at, new_account, sizeof new_account, account_bytes,
                    {&journal, undo_id, {{0, Before(account.Minutes, account.Bytes)}}}) == 0) {
      journal.Done(undo_id);
      *finish = id;
    }
    result.outcome = TransferOutcome::kNotWritten;
    result.error = rc;
    return result;
  }
  *finish = id;
  result.moved = moved;
  result.account = account;
  result.group = group;
  return result;
}

// Both records locked, read and settled; the locks are released on return.
GroupTransferResult LockedTransfer(const GroupTransferRequest& request, Journal& journal,
                                   int account_fd, Clock& clock,
                                   std::optional<uint64_t>* finish) {
  GroupTransferResult result;
  result.outcome = TransferOutcome::kAccountUnreachable;
  const int64_t account_offset = int64_t{request.account_index} * kAccountRecordSize;
  ScopedRangeLock account_lock(account_fd, RangeLock::kExclusive, account_offset,
                               kAccountRecordSize, clock);
  if ((result.error = account_lock.result())) return result;
  uint8_t account_bytes[kAccountRecordSize];
  std::size_t got = 0;
  result.error = ReadAt(account_fd, account_bytes, sizeof account_bytes, account_offset, &got);
  const std::string key = request.account_name.substr(0, kAccountNameLength);
  if (result.error != 0 || got != sizeof account_bytes || !AccountNameIs(account_bytes, key)) {
    return result;
  }
  result.account = DecodeAccount(account_bytes);
  result.outcome = TransferOutcome::kGroupUnreachable;
  int group_fd = OpenGroupForUpdate(request.group_path);
  if (group_fd < 0) {
    result.error = LastDosError();
    return result;
  }
  Descriptor group_guard{group_fd};
  result.group_index = request.group_index;
  std::unique_ptr<ScopedRangeLock> group_lock;
  result.error = LockGroupRecord(group_fd, request.group_name, clock, &result.group_index,
                                 &result.group, &group_lock);
  if (result.error != 0 || result.group_index < 0) return result;
  return Settle(request, journal, account_fd, group_fd, account_bytes, result, finish);
}

}  // namespace

GroupTransferResult TransferWithGroup(const GroupTransferRequest& request, Journal& journal,
                                      Clock& clock) {
  GroupTransferResult result;
  result.outcome = TransferOutcome::kAccountUnreachable;
  if (request.account_index < 0) return result;
  int account_fd = DosOpen(request.account_path, kReadWriteDenyNone);
  if (account_fd < 0) {
    result.error = LastDosError();
    return result;
  }
  Descriptor account_guard{account_fd};
  std::optional<uint64_t> finish;
  result = LockedTransfer(request, journal, account_fd, clock, &finish);
  if (finish) journal.Done(*finish);
  return result;
}

}  // namespace kavro
