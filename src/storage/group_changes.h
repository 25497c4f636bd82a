// The changes the group menu makes to a group record besides transfers:
// the day's interest and the last-access day on each pass of the menu, the
// last caller's name on leaving, and the password. Each is one locked
// read-modify-write of the record as the file holds it then (storage/
// group_file), so that what other nodes did to the group meanwhile stays.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "storage/group_file.h"
#include "storage/group_record.h"
#include "storage/password.h"

namespace kavro {

class Clock;

// Where the group's record is: the file, its index when last seen, its name.
struct GroupPlace {
  std::string path;
  int32_t index = -1;
  std::string name;
};

struct GroupPass {
  GroupUpdated updated;  // the record as written (or as found, on an error)
  uint16_t days = 0;     // days since the last access, as the file held it
};

// Credits interest on Minutes and then Bytes at weekly_rate for the days
// from the record's LastAccessDay to today, and sets LastAccessDay to
// today. Whichever node comes first on a day credits that day; a second
// pass the same day, from any node, credits nothing. A record without a
// date (LastAccessDay 0) earns nothing and is given today's date.
[[nodiscard]] GroupPass PassGroupMenu(const GroupPlace& place, uint16_t today, double weekly_rate,
                                      Clock& clock);
// The pure part of it: the record as the pass leaves it; the days counted.
[[nodiscard]] uint16_t CreditGroupDay(GroupRecord& group, uint16_t today, double weekly_rate);

// Records the caller who leaves the menu (cut to 30 characters) and, when
// given, a new digest of the password the caller typed to enter: it is
// stored only if the record still holds the password the caller entered
// with (`entered_with`), so that another node's change of password stays.
[[nodiscard]] GroupUpdated LeaveGroup(const GroupPlace& place, std::string_view caller_name,
                                      const GroupRecord* rehashed, const GroupRecord& entered_with,
                                      Clock& clock);

// Stores the password fields of `with_password` (set by SetPassword) in the
// group's record: the caller's change of password.
[[nodiscard]] GroupUpdated StoreGroupPassword(const GroupPlace& place,
                                              const GroupRecord& with_password, Clock& clock);

// True when both records hold the same password bytes (field and reserved).
[[nodiscard]] bool SamePassword(const GroupRecord& a, const GroupRecord& b);

}  // namespace kavro
