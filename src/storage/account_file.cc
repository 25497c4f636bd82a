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
#include <string>
#include <vector>

#include "core/program_end.h"
#include "log/activity_log.h"
#include "storage/account_codec.h"
#include "storage/account_limits.h"
#include "storage/record_file.h"
#include "storage/shared_file.h"
#include "term/input.h"
#include "term/output.h"
#include "term/sysop_console.h"
#include "util/dos_error.h"

namespace kavro {
namespace {

constexpr int64_t kRecordSize = kAccountRecordSize;
// Whole records per read while searching: just under 64 KiB.
constexpr int64_t kScanRecords = 65536 / kRecordSize;
// The in-place update re-reads the record through the descriptor that holds
// its lock, so the write open is read/write deny-none (42h) rather than the
// write-only deny-none of WriteDenyNone.
constexpr uint8_t kReadWriteDenyNone = 0x42;
// The network-delay wait: a pause between attempts in which keys are still
// served, and how long it goes on once the visit is ending anyway (the
// caller hung up or ran out of time) before the save is given up.
constexpr int kSaveRetryPauseMs = 100;
constexpr int kSaveRetryAfterExitMs = 30000;
constexpr uint8_t kCtrlX = 0x18;

std::string AccountPath(const Visit& visit) { return visit.settings.FPATH + "KAVRO.USR"; }

// Names are compared on their first 36 characters, as many as a record
// holds, so a long name finds its record again.
std::string AccountKey(const std::string& name) { return name.substr(0, kAccountNameLength); }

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
    if (int rc = LockRange(fd, RangeLock::kShared, offset, length, clock)) return rc;
    std::size_t got = 0;
    int rc = ReadAt(fd, block.data(), static_cast<std::size_t>(length), offset, &got);
    UnlockRange(fd, offset, length);
    if (rc) return rc;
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
int AppendAccount(int fd, const AccountRecord& record, int64_t known, Clock& clock, Search* result,
                  bool* appended) {
  *appended = false;
  if (int rc = LockRange(fd, RangeLock::kExclusive, kAllocationLockOffset, 1, clock)) return rc;
  Search recheck;
  int rc = FindAccount(fd, record.Name, known, clock, &recheck);
  if (rc == 0 && recheck.index < 0) {
    int64_t offset = RecordOffset(recheck.records);
    rc = LockRange(fd, RangeLock::kExclusive, offset, kRecordSize, clock);
    if (rc == 0) {
      uint8_t bytes[kAccountRecordSize];
      EncodeAccount(record, bytes);
      rc = WriteAt(fd, bytes, sizeof bytes, offset);
      UnlockRange(fd, offset, kRecordSize);
      if (rc == 0) {
        recheck.index = recheck.records;
        recheck.record = DecodeAccount(bytes);
        *appended = true;
      }
    }
  }
  UnlockRange(fd, kAllocationLockOffset, 1);
  *result = recheck;
  return rc;
}

bool IsIoError(int code) { return code == kDosDiskReadError || code == kDosDiskWriteError; }

[[noreturn]] void AccountsUnaccessible(Visit& visit, int code) {
  SetColor(visit, 14);
  NewLine(visit);
  NewLine(visit);
  PrintLine(visit, "Unable to access accounts, try again later.");
  LocalLine(visit, "\a\a\a\xFE Error code was: " + std::to_string(code));
  if (visit.line) visit.line->Close();  // DTR stays up: the BBS keeps the call
  if (visit.settings.USLOG) {
    WriteActivityLog(visit, false, "PA: Accounts were unaccessable.");
    TransferActivityLog(visit, visit.settings.USAGE, ActivityLogPath(visit));
  }
  EndProgram(2);
}

int OpenForReading(const std::string& path) {
  SetShareMode(ReadDenyNone);
  int fd = DosOpen(path, CurrentOpenMode());
  SetShareMode(ReadWriteCompat);
  return fd;
}

int OpenForUpdate(const std::string& path) { return DosOpen(path, kReadWriteDenyNone); }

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

// Re-reads record `index` under its exclusive lock and, when it still
// carries the name, writes the merge over it. Sets *written accordingly.
int UpdateRecord(Visit& visit, int fd, int64_t index, const std::string& key, bool* written) {
  *written = false;
  int64_t offset = RecordOffset(index);
  if (int rc = LockRange(fd, RangeLock::kExclusive, offset, kRecordSize, visit.clock)) return rc;
  uint8_t bytes[kAccountRecordSize];
  std::size_t got = 0;
  int rc = ReadAt(fd, bytes, sizeof bytes, offset, &got);
  if (rc == 0 && got == sizeof bytes && AccountNameIs(bytes, key)) {
    AccountRecord now = DecodeAccount(bytes);
    // Without a load to measure the visit's changes from, the visit's
    // record is written as it stands.
    bool loaded = visit.account_index >= 0;
    AccountRecord merged = Merge(now, loaded ? visit.account_at_load : now, visit.account);
    EncodeAccount(merged, bytes);
    rc = WriteAt(fd, bytes, sizeof bytes, offset);
    if (rc == 0) {
      *written = true;
      visit.account = merged;
      visit.account_at_load = merged;
      visit.account_index = static_cast<int32_t>(index);
    }
  }
  UnlockRange(fd, offset, kRecordSize);
  return rc;
}

// One attempt at the save: 0 once the record is written, else the DOS code
// of what kept the door from it (the open, or a lock another node kept).
// A failed read or write ends the program with its error code.
int TrySave(Visit& visit) {
  int fd = OpenForUpdate(AccountPath(visit));
  if (fd < 0) return LastDosError();
  const std::string key = AccountKey(visit.account.Name);
  bool written = false;
  int rc = 0;
  if (visit.account_index >= 0) rc = UpdateRecord(visit, fd, visit.account_index, key, &written);
  if (rc == 0 && !written) {
    // The record is not where the load left it (the file was replaced):
    // the first record with the name, or a new one so nothing is lost.
    Search search;
    rc = FindAccount(fd, key, 0, visit.clock, &search);
    if (rc == 0 && search.index >= 0) {
      rc = UpdateRecord(visit, fd, search.index, key, &written);
    } else if (rc == 0) {
      AccountRecord record = visit.account;
      record.Name = key;
      rc = AppendAccount(fd, record, search.records, visit.clock, &search, &written);
      if (rc == 0 && written) {
        visit.account = search.record;
        visit.account_at_load = search.record;
        visit.account_index = static_cast<int32_t>(search.index);
      } else if (rc == 0) {
        rc = UpdateRecord(visit, fd, search.index, key, &written);
      }
    }
  }
  DosClose(fd);
  if (IsIoError(rc)) RunTimeError(visit, rc);
  return rc;
}

}  // namespace

void LoadAccount(Visit& visit, const std::string& caller_name) {
  const std::string path = AccountPath(visit);
  const std::string key = AccountKey(caller_name);
  int fd = OpenForReading(path);
  int result = fd < 0 ? LastDosError() : 0;
  if (result == kDosFileNotFound) {
    // Another node may create it at the same moment: never truncate.
    SetShareMode(WriteDenyNone);
    int created = DosCreateIfMissing(path);
    result = created < 0 ? LastDosError() : 0;
    SetShareMode(ReadWriteCompat);
    DosClose(created);
    if (result == 0) {
      fd = OpenForReading(path);
      result = fd < 0 ? LastDosError() : 0;
    }
  }
  if (result != 0) AccountsUnaccessible(visit, result);

  Search search;
  result = FindAccount(fd, key, 0, visit.clock, &search);
  DosClose(fd);
  bool created = false;
  if (result == 0 && search.index < 0) {
    AccountRecord fresh;
    fresh.Name = key;
    int wfd = OpenForUpdate(path);
    if (wfd < 0) {
      result = LastDosError();
    } else {
      result = AppendAccount(wfd, fresh, search.records, visit.clock, &search, &created);
      DosClose(wfd);
    }
  }
  if (IsIoError(result)) RunTimeError(visit, result);
  if (result != 0) AccountsUnaccessible(visit, result);

  visit.account = search.record;
  visit.account_at_load = search.record;
  visit.account_index = static_cast<int32_t>(search.index);
  if (created) {
    NewLine(visit);
    SetColor(visit, 15);
    SendText(visit, "Creating new account for: ");
    SetColor(visit, 14);
    SendText(visit, key);
    LogEvent(visit, false, "PA: New account created for " + key + ".");
  }
}

void SaveAccount(Visit& visit) {
  if (TrySave(visit) == 0) return;
  LogEvent(visit, false, "PA: Network delay while saving.");
  SetColor(visit, 14);
  PrintLine(visit, "KAVRO: Networking delay, please wait...");
  PrintLine(visit, "Hit Ctrl-X to abort save, and continue.");
  int waited_after_exit = 0;
  for (;;) {
    BlockForInput(visit, kSaveRetryPauseMs);
    if (InputReady(visit)) {
      std::optional<uint8_t> key = TakeKey(visit);
      if (key && *key == kCtrlX) return;  // abandoned: nothing is written
    }
    if (TrySave(visit) == 0) break;
    // A caller who hangs up during the wait ends the visit as at any prompt,
    // so that the retries are bounded then too instead of holding the node.
    if (!visit.ExitNow) CheckCarrier(visit);
    if (visit.ExitNow) {
      waited_after_exit += kSaveRetryPauseMs;
      if (waited_after_exit >= kSaveRetryAfterExitMs) break;
    }
  }
  RefreshStatusBar(visit);
}

}  // namespace kavro
