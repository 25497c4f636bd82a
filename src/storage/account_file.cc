// KAVRO.USR, shared by every node at once. Records are found by scanning
// the file in large blocks under shared locks; a new record takes the first
// one the sysop removed (its free mark: storage/account_codec), or is
// appended, under the allocation lock, so that two nodes never take the
// same slot and no other record ever moves;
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
#include "storage/held_record.h"
#include "storage/record_file.h"
#include "storage/record_mark.h"
#include "util/dos_error.h"
#include "util/unique_fd.h"

namespace kavro {
namespace {

constexpr int64_t kRecordSize = kAccountRecordSize;
// Whole records per read while searching: just under 64 KiB.
constexpr int64_t kScanRecords = 65536 / kRecordSize;

int64_t RecordOffset(int64_t index) { return index * kRecordSize; }

struct Search {
  int64_t index = -1;  // the first record with the name, -1 when none
  AccountRecord record;
  int64_t records = 0;  // whole records in the file when the search ended
  int64_t first_free = -1;  // the first removed account's record the search passed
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
      if (search->first_free < 0 && IsFreeAccount(bytes)) search->first_free = first + i;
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

// Adds the record under the allocation lock, unless a node has meanwhile
// added one with the same name (the caller on two nodes at once): then
// that one is the caller's. The name is looked for again over the whole
// file, as a removed account's record before `known` may have been taken
// for it since. The first record a removal left free is taken before the
// file grows (only new accounts take one, each under this lock); else the
// record goes after the last whole record, over a partial one at the end.
// *appended tells whether the record was written.
int AppendAccount(int fd, const AccountRecord& record, int64_t known,
                  Clock& clock, Search* result, bool* appended) {
  (void)known;
  *appended = false;
  ScopedRangeLock allocation(fd, RangeLock::kExclusive, kAllocationLockOffset, 1, clock);
  if (int rc = allocation.result()) return rc;
  Search recheck;
  int rc = FindAccount(fd, record.Name, 0, clock, &recheck);
  if (rc == 0 && recheck.index < 0) {
    const int64_t slot = recheck.first_free >= 0 ? recheck.first_free : recheck.records;
    int64_t offset = RecordOffset(slot);
    ScopedRangeLock lock(fd, RangeLock::kExclusive, offset, kRecordSize, clock);
    rc = lock.result();
    if (rc == 0) {
      uint8_t bytes[kAccountRecordSize];
      EncodeAccount(record, bytes);
      rc = WriteAt(fd, bytes, sizeof bytes, offset);
      if (rc == 0) {
        recheck.index = slot;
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

// The record as the file holds it becomes the visit's copy and its
// load-time copy alike: nothing of it is left for the save to move.
void Keep(Account& account, const AccountRecord& record, int64_t index) {
  account.record = record;
  account.at_load = record;
  account.index = static_cast<int32_t>(index);
}

// What a transaction on the caller's record says to the features. Once
// the record is written, the transaction cannot be tried again: a second
// try would apply the change to the record it already changed. What
// failed after it ends the visit as a failed write does, and recovery
// completes or undoes the transaction from the journal.
AccountResult Changed(Account& account, const TransactionResult& r) {
  switch (r.status) {
    case TransactionStatus::kDone:
      Keep(account, r.contents.account, r.account_index);
      return {AccountStatus::kSaved, 0};
    case TransactionStatus::kRefused:
      Keep(account, r.contents.account, r.account_index);
      return {AccountStatus::kRefused, 0};
    case TransactionStatus::kCutOff:
      return {AccountStatus::kIoError, r.dos_code};
    case TransactionStatus::kMissing:
      return Failed(kDosFileNotFound);
    case TransactionStatus::kNotWritten:
      break;
  }
  return Failed(r.dos_code);
}

}  // namespace

int HoldAccount(const std::string& path, const RecordKey& key, RecordSearch search, Clock& clock,
                HeldRecord* held, bool* added) {
  *added = false;
  held->path = path;
  held->index = -1;
  if (int rc = OpenRecordFile(path, RecordOpen::kUpdate, &held->fd)) return rc;
  const int fd = held->fd.get();
  // Taken at `index` while it still carries the name; any other record is
  // let go again at once.
  auto take = [&](int64_t index) -> int {
    if (int rc = HoldRecordAt(RecordFile::kAccounts, index, clock, held)) return rc;
    if (held->bytes.size() == kAccountRecordSize &&
        (key.name.empty() || AccountNameIs(held->bytes.data(), key.name)))
      return 0;
    held->Release();
    return 0;
  };
  if (key.index >= 0) {
    if (int rc = take(key.index)) return rc;
    if (held->found()) return 0;
  }
  if (search == RecordSearch::kAtIndex) return 0;
  // Not where the load left it (the file was rebuilt): the first record
  // with the name, or a new one for it.
  Search found;
  if (int rc = FindAccount(fd, key.name, 0, clock, &found)) return rc;
  if (found.index < 0) {
    AccountRecord fresh;
    fresh.Name = key.name;
    if (int rc = AppendAccount(fd, fresh, found.records, clock, &found, added)) return rc;
  }
  if (found.index < 0) return 0;
  return take(found.index);
}

std::string AccountPath(const std::string& directory) { return directory + "KAVRO.USR"; }

bool NameFitsRecord(const std::string& name) { return name.size() <= kAccountNameLength; }

AccountResult OpenAccount(const std::string& path, const std::string& caller_name, Clock& clock,
                          Account& account) {
  if (!NameFitsRecord(caller_name)) return {AccountStatus::kNameTooLong, 0};
  const std::string key = caller_name;
  UniqueFd fd;
  int result = OpenRecordFile(path, RecordOpen::kRead, &fd);
  if (result == kDosFileNotFound) {
    // Another node may create it at the same moment: never truncate.
    UniqueFd created;
    result = OpenRecordFile(path, RecordOpen::kUpdateOrCreate, &created);
    if (result == 0) result = OpenRecordFile(path, RecordOpen::kRead, &fd);
  }
  if (result != 0) return Unavailable(result);

  Search search;
  result = FindAccount(fd.get(), key, 0, clock, &search);
  fd.Reset();
  bool created = false;
  if (result == 0 && search.index < 0) {
    AccountRecord fresh;
    fresh.Name = key;
    UniqueFd wfd;
    result = OpenRecordFile(path, RecordOpen::kUpdate, &wfd);
    if (result == 0)
      result = AppendAccount(wfd.get(), fresh, search.records, clock, &search, &created);
  }
  if (result != 0) return Failed(result);
  Keep(account, search.record, search.index);
  ReserveMark(RecordFile::kAccounts, path, search.index);
  return {created ? AccountStatus::kCreated : AccountStatus::kFound, 0};
}

AccountResult StoreAccount(const std::string& path, Clock& clock, Account& account) {
  // Every change is settled in the file when it is made; with nothing left
  // to move the file is not touched, so the day counters other nodes wrote
  // meanwhile stand.
  if (account.index >= 0 && account.record == account.at_load) return {AccountStatus::kSaved, 0};
  const bool loaded = account.index >= 0;
  NullJournal unjournaled;  // one record, nothing with the BBS
  const TransactionResult r =
      Transact(RecordFiles{.accounts = path, .clock = &clock}, unjournaled,
               {.account = RecordKey{account.index, account.record.Name}},
               [&](TransactionContents& now) {
                 // A record made for the save takes the visit's record as it
                 // stands, as does one never loaded: there is no load to
                 // measure the visit's changes from.
                 if (now.account_added) {
                   const std::string name = now.account.Name;
                   now.account = account.record;
                   now.account.Name = name;
                 } else {
                   now.account =
                       Merge(now.account, loaded ? account.at_load : now.account, account.record);
                 }
                 return true;
               });
  if (r.status != TransactionStatus::kDone) return Failed(r.dos_code ? r.dos_code : kDosFileNotFound);
  Keep(account, r.contents.account, r.account_index);
  return {AccountStatus::kSaved, 0};
}

AccountResult ChangeAccount(const std::string& path, Clock& clock, Journal& journal,
                            Account& account, const AccountEdit& edit) {
  return Changed(account, Transact(RecordFiles{.accounts = path, .clock = &clock}, journal,
                                   {.account = RecordKey{account.index, account.record.Name}},
                                   [&](TransactionContents& now) { return edit(now.account, now.bbs); }));
}

AccountResult ChangeAccountAndJackpot(const RecordFiles& files, Journal& journal, Account& account,
                                      const JackpotRecord& if_short, const JackpotEdit& edit) {
  return Changed(account, Transact(files, journal,
                                   {.account = RecordKey{account.index, account.record.Name},
                                    .jackpot = if_short},
                                   [&](TransactionContents& now) {
                                     return edit(now.account, now.jackpot);
                                   }));
}

}  // namespace kavro
