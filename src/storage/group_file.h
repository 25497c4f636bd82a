// KAVRO.GRP, the group accounts every node shares. Storage only: each
// operation opens the file, does its work under the record locks and
// reports what happened; what the caller is told is decided above.
//
// Every change of a group is one read-modify-write of its record under an
// exclusive lock on the record's 128 bytes, through the descriptor that
// holds the lock, checked against the record as the file holds it at that
// moment. Two callers in one group on two nodes therefore never undo each
// other's changes. A new group is appended under the allocation lock, and
// the name is looked for again under it, so that two nodes creating groups
// at once take two records and two nodes creating the same name make one
// group. A partial record at the end of the file (a crash or a full disk in
// mid-append) is not a record; the next append writes over it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "storage/group_record.h"

namespace kavro {

class Clock;

struct GroupFound {
  int error = 0;       // 0, or the DOS code of the open, a lock or a read
  int32_t index = -1;  // the first record with the name; -1 when none
  GroupRecord record;
  int64_t records = 0;  // whole records in the file when the search ended
  int64_t first_free = -1;  // the first removed group's record the search passed
};

// Looks for the group by its exact name; a missing file is created empty
// (never truncating one another node has just made).
[[nodiscard]] GroupFound FindGroup(const std::string& path, std::string_view name, Clock& clock);

struct GroupCreated {
  int error = 0;
  bool created = false;  // false: another node made the group first, or an error
  int32_t index = -1;
  GroupRecord record;    // the record now in the file under the name
};

// Adds record unless a group of its name is in the file by now (looked for
// again over the whole file, under the allocation lock): in the first
// record a removed group left free, or appended. `known` is no longer
// needed and kept for the callers.
[[nodiscard]] GroupCreated CreateGroup(const std::string& path, const GroupRecord& record,
                                       int64_t known, Clock& clock);

struct GroupUpdated {
  int error = 0;
  bool found = false;    // the named record is in the file
  bool written = false;  // the change was made and written
  int32_t index = -1;
  GroupRecord record;    // as the file holds it now
};

// Changes the named group's record, expected at index, under its lock.
// `change` gets the record as the file holds it and returns whether to
// write it; a group no longer at index is looked for by name, and a name
// not in the file is never written anywhere.
using GroupChange = std::function<bool(GroupRecord&)>;
[[nodiscard]] GroupUpdated UpdateGroup(const std::string& path, int32_t index,
                                       std::string_view name, Clock& clock,
                                       const GroupChange& change);
// The named group's record as the file holds it, read under a shared lock.
[[nodiscard]] GroupUpdated ReadGroup(const std::string& path, int32_t index, std::string_view name,
                                     Clock& clock);

}  // namespace kavro
