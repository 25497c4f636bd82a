// KAVRO.USR, shared by every node at once. Records are found by scanning
// the file in large blocks under shared locks; a new record is appended
// under the allocation lock so that two nodes never take the same slot;
// the save re-reads the caller's record under its exclusive lock and adds
// this visit's changes to it, so that what another node wrote to the same
// record meanwhile (the caller on two nodes at once) is not lost, and no
// other record is ever written.
#include "storage/account_file.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "storage/account_codec.h"
#include "storage/account_limits.h"
#include "storage/record_file.h"
#include "storage/record_pin.h"
#include "storage/shared_file.h"
#include "util/dos_error.h"
#include "util/unique_fd.h"

namespace kavro {
namespace {

constexpr int64_t kRecordSize = kAccountRecordSize;
// Whole records per read while searching: just under 64 KiB.
constexpr int64_t kScanRecords = 65536 / kRecordSize;
// The in-place update re-reads the record through the descriptor that holds
// its lock, so the write open is read/write deny-none (42h) rather than the
// write-only deny-none of WriteDenyNone.
constexpr uint8_t kReadWriteDenyNone = 0x42;

int64_t RecordOffset(int64_t index) { return index * kRecordSize; }

struct Search {
  int64_t index = -1;  // the first record with the name, -1 when none
  AccountRecord record;
  int64_t records = 0;  // whole records in the file when the search ended
};

// Looks for the name from record `from` on, each block read whole under a
// shared lock. 0, or the DOS code of a lock kept by another node or a
// failed read.
int FindAccount(int fd, const std::string& key, int64_t from, Clock& clock, Search* search) {
  int64_t count = 0;
  if (int rc = CountRecords(fd, kRecordSize, &count)) return rc;
  int64_t most = std::clamp<int64_t>(count - from, 0, kScanRecords);
  std::vector<uint8_t> block(static_cast<std::size_t>(most * kRecordSize));
  for (int64_t first = from; first < count; first += kScanRecords) {
    int64_t length = std::min(kScanRecords, count - first) * kRecordSize;
    int64_t offset = RecordOffset(first);
    std::size_t got = 0;
    {
      ScopedRangeLock lock(fd, RangeLock::kShared, offset, length, clock);
      if (int rc = lock.result()) return rc;
      if (int rc = ReadAt(fd, block.data(), static_cast<std::size_t>(length), offset, &got))
        return rc;
    }
    int64_t whole = static_cast<int64_t>(got) / kRecordSize;
    for (int64_t i = 0; i < whole; ++i) {
      const uint8_t* bytes = block.data() + i * kRecordSize;
      if (AccountNameIs(bytes, key)) {
        search->index = first + i;
        search->record = DecodeAccount(bytes);
        search->records = count;
        return 0;
      }
    }
    if (whole * kRecordSize < length) {
      count = first + whole;
      break;
    }
  }
  search->records = count;
  return 0;
}

// Appends the record after the last whole record, under the allocation
// lock, unless a node has meanwhile appended one with the same name (the
// caller on two nodes at once): then that one is the caller's. A partial
// record at the end is overwritten. `known` records were searched already;
// *appended tells whether the record was written.
int AppendAccount(const std::string& path, int fd, const AccountRecord& record, int64_t known,
                  Clock& clock, Search* result, bool* appended) {
  *appended = false;
  ScopedRangeLock allocation(fd, RangeLock::kExclusive, kAllocationLockOffset, 1, clock);
  if (int rc = allocation.result()) return rc;
  Search recheck;
  int rc = FindAccount(fd, record.Name, known, clock, &recheck);
  if (rc == 0 && recheck.index < 0) {
    int64_t offset = RecordOffset(recheck.records);
    ScopedRangeLock lock(fd, RangeLock::kExclusive, offset, kRecordSize, clock);
    rc = lock.result();
    if (rc == 0) {
      uint8_t bytes[kAccountRecordSize];
      EncodeAccount(record, bytes);
      // No record there yet: a slot left from a file that was cut short is
      // answered against nothing held.
      rc = WriteRecord({RecordFile::kAccounts, path, fd, recheck.records}, nullptr, 0, bytes);
      if (rc == 0) {
        recheck.index = recheck.records;
        recheck.record = DecodeAccount(bytes);
        *appended = true;
      }
    }
  }
  *result = recheck;
  return rc;
}

bool IsIoError(int code) { return code == kDosDiskReadError || code == kDosDiskWriteError; }

AccountResult Failed(int code) {
  AccountStatus status = AccountStatus::kUnavailable;
  if (IsIoError(code)) {
    status = AccountStatus::kIoError;
  } else if (code == kDosLockViolation || code == kDosSharingViolation) {
    status = AccountStatus::kLockedOut;
  }
  return {status, code};
}

// An open or create that failed: whatever its code, the file is not there
// to be used.
AccountResult Unavailable(int code) { return {AccountStatus::kUnavailable, code}; }

UniqueFd OpenForReading(const std::string& path) {
  SetShareMode(ReadDenyNone);
  UniqueFd fd(DosOpen(path, CurrentOpenMode()));
  SetShareMode(ReadWriteCompat);
  return fd;
}

UniqueFd OpenForUpdate(const std::string& path) {
  return UniqueFd(DosOpen(path, kReadWriteDenyNone));
}

// The file's copy with this visit's changes: balances moved by what the
// visit added or took since the load, the day counters as the visit left
// them. Another node's changes to the same record in between survive.
AccountRecord Merge(const AccountRecord& now, const AccountRecord& at_load,
                    const AccountRecord& visit) {
  AccountRecord merged = now;
  auto moved = [](int32_t stored, int32_t before, int32_t after) {
    return ClampBalance(int64_t{stored} + (int64_t{after} - before));
  };
  merged.Minutes = moved(now.Minutes, at_load.Minutes, visit.Minutes);
  merged.Bytes = moved(now.Bytes, at_load.Bytes, visit.Bytes);
  merged.MarketMinutes = moved(now.MarketMinutes, at_load.MarketMinutes, visit.MarketMinutes);
  merged.MarketBytes = moved(now.MarketBytes, at_load.MarketBytes, visit.MarketBytes);
  merged.LastVisitDay = visit.LastVisitDay;
  merged.WithdrawnToday = visit.WithdrawnToday;
  merged.TermStartDay = visit.TermStartDay;
  merged.MarketInterestDay = visit.MarketInterestDay;
  return merged;
}

void Settle(Account& account, const AccountRecord& record, int64_t index) {
  account.record = record;
  account.at_load = record;
  account.index = static_cast<int32_t>(index);
}

// Locks record `index` exclusively and re-reads it; when it still carries
// the name, `change` gets it and says whether to write it back as changed,
// and with which journal marks.
// *found tells whether the name was there; *written, when given, whether
// the record was written (so that a failure after it is no failure to try
// again).
using RecordChange =
    std::function<int(AccountRecord& now, int64_t index, bool* write, WriteMarks* marks)>;

int ChangeRecordAt(const std::string& path, int fd, int64_t index, const std::string& key,
                   Clock& clock, bool* found, const RecordChange& change,
                   const std::function<int()>& after_write = nullptr,
                   bool* written = nullptr) {
  *found = false;
  int64_t offset = RecordOffset(index);
  ScopedRangeLock lock(fd, RangeLock::kExclusive, offset, kRecordSize, clock);
  if (int rc = lock.result()) return rc;
  uint8_t bytes[kAccountRecordSize];
  std::size_t got = 0;
  if (int rc = ReadAt(fd, bytes, sizeof bytes, offset, &got)) return rc;
  if (got != sizeof bytes || !AccountNameIs(bytes, key)) return 0;
  *found = true;
  AccountRecord now = DecodeAccount(bytes);
  bool write = false;
  WriteMarks marks;
  if (int rc = change(now, index, &write, &marks)) return rc;
  if (!write) return 0;
  uint8_t changed[kAccountRecordSize];
  EncodeAccount(now, changed);
  if (int rc = WriteRecord({RecordFile::kAccounts, path, fd, index}, bytes, sizeof bytes, changed,
                           marks))
    return rc;
  if (written) *written = true;
  return after_write ? after_write() : 0;
}

// Re-reads record `index` under its exclusive lock and, when it still
// carries the name, writes the merge over it. Sets *written accordingly.
int UpdateRecord(Account& account, const std::string& path, int fd, int64_t index,
                 const std::string& key, Clock& clock, bool* written) {
  *written = false;
  AccountRecord merged;
  bool found = false;
  int rc = ChangeRecordAt(path, fd, index, key, clock, &found,
                          [&](AccountRecord& now, int64_t, bool* write, WriteMarks*) {
                            // Without a load to measure the visit's changes
                            // from, the visit's record is written as it stands.
                            bool loaded = account.index >= 0;
                            now = Merge(now, loaded ? account.at_load : now, account.record);
                            merged = now;
                            *write = true;
                            return 0;
                          });
  if (rc == 0 && found) {
    *written = true;
    Settle(account, merged, index);
  }
  return rc;
}

LegAmounts HeldBy(const AccountRecord& record, Ledger ledger) {
  if (ledger == Ledger::kMarket) return {record.MarketMinutes, record.MarketBytes};
  return {record.Minutes, record.Bytes};
}

// The transaction of ChangeAccount on the record found at `index`: the
// journal holds every leg before the record is written, and the mark of
// each of the record's legs just before its write.
struct Transaction {
  bool refused = false;
  std::optional<uint64_t> begun;  // the journal's id, once it holds the legs
  int own_legs = 0;               // the legs of the caller's record, first in the journal
  AccountRecord after;            // the record as written (or as found, refused)
};

int Transact(Journal& journal, const AccountEdit& edit, AccountRecord& now, int64_t index,
             bool* write, WriteMarks* marks, Transaction* txn) {
  AccountRecord changed = now;
  std::vector<Leg> others;
  if (!edit(changed, others)) {
    txn->refused = true;
    txn->after = now;
    return 0;
  }
  std::vector<Leg> legs = AccountLegs(now, changed, static_cast<int32_t>(index));
  const std::size_t own = legs.size();
  txn->own_legs = static_cast<int>(own);
  legs.insert(legs.end(), others.begin(), others.end());
  if (!legs.empty()) {
    uint64_t id = 0;
    if (int rc = journal.Begin(legs, &id)) return rc;
    // Marked by the record's write once its pin is set.
    if (own > 0) *marks = {&journal, id, {}};
    for (std::size_t leg = 0; leg < own; ++leg)
      marks->legs.push_back({static_cast<int>(leg), HeldBy(now, legs[leg].ledger)});
    // Done once the write is through; a failed write leaves the marks for
    // recovery to find the record unchanged.
    txn->begun = id;
  }
  now = changed;
  txn->after = changed;
  *write = true;
  return 0;
}

}  // namespace

// The legs of the caller's record that `changed` moves from `before`: the
// account's balances (with the day's withdrawal count) and the money
// market's, each only when it moves.
std::vector<Leg> AccountLegs(const AccountRecord& before, const AccountRecord& changed,
                             int32_t index) {
  std::vector<Leg> legs;
  const int64_t minutes = int64_t{changed.Minutes} - before.Minutes;
  const int64_t bytes = int64_t{changed.Bytes} - before.Bytes;
  const int32_t withdrawn = changed.WithdrawnToday - before.WithdrawnToday;
  if (minutes != 0 || bytes != 0 || withdrawn != 0)
    legs.push_back({Ledger::kAccount, index, minutes, bytes, withdrawn});
  const int64_t market_minutes = int64_t{changed.MarketMinutes} - before.MarketMinutes;
  const int64_t market_bytes = int64_t{changed.MarketBytes} - before.MarketBytes;
  if (market_minutes != 0 || market_bytes != 0)
    legs.push_back({Ledger::kMarket, index, market_minutes, market_bytes});
  return legs;
}

std::string AccountPath(const std::string& directory) { return directory + "KAVRO.USR"; }

bool NameFitsRecord(const std::string& name) { return name.size() <= kAccountNameLength; }

AccountResult OpenAccount(const std::string& path, const std::string& caller_name, Clock& clock,
                          Account& account) {
  if (!NameFitsRecord(caller_name)) return {AccountStatus::kNameTooLong, 0};
  const std::string key = caller_name;
  UniqueFd fd = OpenForReading(path);
  int result = fd.ok() ? 0 : LastDosError();
  if (result == kDosFileNotFound) {
    // Another node may create it at the same moment: never truncate.
    SetShareMode(WriteDenyNone);
    UniqueFd created(DosCreateIfMissing(path));
    result = created.ok() ? 0 : LastDosError();
    SetShareMode(ReadWriteCompat);
    if (result == 0) {
      fd = OpenForReading(path);
      result = fd.ok() ? 0 : LastDosError();
    }
  }
  if (result != 0) return Unavailable(result);

  Search search;
  result = FindAccount(fd.get(), key, 0, clock, &search);
  fd.Reset();
  bool created = false;
  if (result == 0 && search.index < 0) {
    AccountRecord fresh;
    fresh.Name = key;
    UniqueFd wfd = OpenForUpdate(path);
    if (!wfd.ok()) {
      result = LastDosError();
    } else {
      result = AppendAccount(path, wfd.get(), fresh, search.records, clock, &search, &created);
    }
  }
  if (result != 0) return Failed(result);
  Settle(account, search.record, search.index);
  ReservePin(RecordFile::kAccounts, path, search.index);
  return {created ? AccountStatus::kCreated : AccountStatus::kFound, 0};
}

AccountResult StoreAccount(const std::string& path, Clock& clock, Account& account) {
  // Every change is settled in the file when it is made; with nothing left
  // to move the file is not touched, so the day counters other nodes wrote
  // meanwhile stand.
  if (account.index >= 0 && account.record == account.at_load) return {AccountStatus::kSaved, 0};
  UniqueFd fd = OpenForUpdate(path);
  if (!fd.ok()) return Unavailable(LastDosError());
  const std::string key = account.record.Name;
  bool written = false;
  int rc = 0;
  if (account.index >= 0)
    rc = UpdateRecord(account, path, fd.get(), account.index, key, clock, &written);
  if (rc == 0 && !written) {
    // The record is not where the load left it (the file was replaced):
    // the first record with the name, or a new one so nothing is lost.
    Search search;
    rc = FindAccount(fd.get(), key, 0, clock, &search);
    if (rc == 0 && search.index >= 0) {
      rc = UpdateRecord(account, path, fd.get(), search.index, key, clock, &written);
    } else if (rc == 0) {
      AccountRecord record = account.record;
      record.Name = key;
      rc = AppendAccount(path, fd.get(), record, search.records, clock, &search, &written);
      if (rc == 0 && written) {
        Settle(account, search.record, search.index);
      } else if (rc == 0) {
        rc = UpdateRecord(account, path, fd.get(), search.index, key, clock, &written);
      }
    }
  }
  if (rc != 0) return Failed(rc);
  return {AccountStatus::kSaved, 0};
}

AccountResult ChangeAccount(const std::string& path, Clock& clock, Journal& journal,
                            Account& account, const AccountEdit& edit, const OtherWrites& then) {
  UniqueFd fd = OpenForUpdate(path);
  if (!fd.ok()) return Unavailable(LastDosError());
  const std::string key = account.record.Name;
  Transaction txn;
  const RecordChange change = [&](AccountRecord& now, int64_t, bool* write, WriteMarks* marks) {
    return Transact(journal, edit, now, account.index, write, marks, &txn);
  };
  // The other records of the transaction go after the caller's, still
  // under its lock.
  const std::function<int()> after_write = [&]() -> int {
    if (!then || !txn.begun) return 0;
    return then(journal, *txn.begun, txn.own_legs);
  };
  bool found = false;
  bool written = false;
  int rc = 0;
  int64_t index = account.index;
  if (index >= 0)
    rc = ChangeRecordAt(path, fd.get(), index, key, clock, &found, change, after_write, &written);
  if (rc == 0 && !found) {
    // The record is not where the load left it (the file was replaced):
    // the first record with the name, or a fresh one for the change.
    Search search;
    rc = FindAccount(fd.get(), key, 0, clock, &search);
    if (rc == 0 && search.index < 0) {
      AccountRecord fresh;
      fresh.Name = key;
      bool appended = false;
      rc = AppendAccount(path, fd.get(), fresh, search.records, clock, &search, &appended);
    }
    index = search.index;
    account.index = static_cast<int32_t>(index);
    if (rc == 0)
      rc = ChangeRecordAt(path, fd.get(), index, key, clock, &found, change, after_write,
                          &written);
  }
  if (rc == 0 && txn.begun) rc = journal.Done(*txn.begun);
  // Once the caller's record is written, the transaction cannot be tried
  // again: a second try would apply the change to the record it already
  // changed. What failed after it (another record of the transaction, the
  // journal's Done) ends the visit as a failed write does, and recovery
  // completes or undoes the transaction from the journal.
  if (rc != 0 && written) return {AccountStatus::kIoError, rc};
  if (rc != 0) return Failed(rc);
  Settle(account, txn.after, index);
  return {txn.refused ? AccountStatus::kRefused : AccountStatus::kSaved, 0};
}

}  // namespace kavro
