// A record held for a transaction: its file open for update, the
// exclusive lock on its bytes and what they held when read under it, and
// its owner mark (storage/record_mark) read under the mark slot's own lock.
// Each record file finds its records its own way (storage/account_file,
// group_file, jackpot_file); the transaction takes them in one order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "storage/record_file.h"
#include "storage/record_layout.h"
#include "storage/record_mark.h"
#include "storage/transaction.h"
#include "util/unique_fd.h"

namespace kavro {

struct HeldRecord {
  RecordFile file = RecordFile::kAccounts;
  std::string path;  // as opened: the door's own files about it lie beside it
  UniqueFd fd;
  std::unique_ptr<ScopedRangeLock> lock;  // released before the descriptor closes
  int64_t index = -1;                     // -1: no such record
  std::vector<uint8_t> bytes;  // as read under the lock; short only for a jackpot not yet filled
  UniqueFd marks;              // the marks file, when there is one
  std::unique_ptr<ScopedRangeLock> mark_lock;  // the record's slot in it
  Mark mark;                                   // as read: instance 0 when clear

  bool found() const { return index >= 0; }
  // Lets the record go again (the one found was not the one asked for).
  void Release();
};

// Each gives 0 with *held locked and read, or with held->index -1 when the
// record is not there, or the DOS code of the open, a lock or a read.

// The caller's record of KAVRO.USR at key.index carrying key.name; by
// name when it is not there (kByName), appended when it is nowhere
// (*added then set).
[[nodiscard]] int HoldAccount(const std::string& path, const RecordKey& key, RecordSearch search,
                              Clock& clock, HeldRecord* held, bool* added);
// The group's record of KAVRO.GRP at key.index carrying key.name; by name
// when it is not there (kByName).
[[nodiscard]] int HoldGroup(const std::string& path, const RecordKey& key, RecordSearch search,
                            Clock& clock, HeldRecord* held);
// KAVRO.LTO's record: the file is created when missing (never truncated)
// unless only an existing record will do (kAtIndex), when a file too
// short to hold it counts as no record.
[[nodiscard]] int HoldJackpot(const std::string& path, RecordSearch search, Clock& clock,
                              HeldRecord* held);

// The common part: record `index` of the open file locked exclusively and
// read (at most a whole record), then its mark.
[[nodiscard]] int HoldRecordAt(RecordFile file, int64_t index, Clock& clock, HeldRecord* held);

// The held record's one write of its whole image: 0 or the DOS code.
[[nodiscard]] int WriteRecordOf(HeldRecord& record, const std::vector<uint8_t>& bytes);

// Writes mark over the held record's slot (making the marks file when
// there is none yet), unflushed; a clear mark clears it. 0 or the DOS code.
[[nodiscard]] int WriteMarkOf(HeldRecord& held, const Mark& mark, Clock& clock);

}  // namespace kavro
