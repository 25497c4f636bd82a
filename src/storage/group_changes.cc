// Each change is a GroupChange run by UpdateGroup under the record's lock.
#include "storage/group_changes.h"

#include "storage/interest.h"

namespace kavro {

// The days must be worked out before LastAccessDay is overwritten, because the old date is the
// only record of how long interest has been due. Both balances are credited for the same number of
// days.
uint16_t CreditGroupDay(GroupRecord& group, uint16_t today, double weekly_rate) {
  const uint16_t days = group.LastAccessDay == 0 ? 0 : DaysBetween(group.LastAccessDay, today);
  ApplyInterest(group.Minutes, weekly_rate, days);
  ApplyInterest(group.Bytes, weekly_rate, days);
  group.LastAccessDay = today;
  return days;
}

GroupPass PassGroupMenu(const GroupPlace& place, uint16_t today, double weekly_rate,
                        Clock& clock) {
  GroupPass pass;
  pass.updated = UpdateGroup(place.path, place.index, place.name, clock, [&](GroupRecord& group) {
    const uint16_t was = group.LastAccessDay;
    const GroupRecord before = group;
    pass.days = CreditGroupDay(group, today, weekly_rate);
    // A changed date alone is reason to write: a record with LastAccessDay 0 earns nothing but
    // must still be given today's date. With the date and both balances unchanged, returning false
    // skips the write.
    return was != today || group.Minutes != before.Minutes || group.Bytes != before.Bytes;
  });
  // Not written: already credited today (by this node or another), or the
  // record could not be reached; no day is counted either way.
  if (!pass.updated.written) pass.days = 0;
  return pass;
}

bool SamePassword(const GroupRecord& a, const GroupRecord& b) {
  return a.Password == b.Password && a.Reserved == b.Reserved;
}

GroupUpdated LeaveGroup(const GroupPlace& place, std::string_view caller_name,
                        const GroupRecord* rehashed, const GroupRecord& entered_with,
                        Clock& clock) {
  const std::string name(caller_name.substr(0, kGroupUserLength));
  return UpdateGroup(place.path, place.index, place.name, clock, [&](GroupRecord& group) {
    // The comparison is with the record as just read from the file, not with the caller's earlier
    // copy. On a mismatch the new digest is dropped, but the name below is still stored.
    if (rehashed != nullptr && SamePassword(group, entered_with)) {
      group.Password = rehashed->Password;
      group.Reserved = rehashed->Reserved;
    }
    group.LastAccessedBy = name;
    return true;
  });
}

// Unlike LeaveGroup, this replaces the password without comparing it first. Only the two password
// fields are copied, so balances and dates in with_password, which may be out of date, never reach
// the file.
GroupUpdated StoreGroupPassword(const GroupPlace& place, const GroupRecord& with_password,
                                Clock& clock) {
  return UpdateGroup(place.path, place.index, place.name, clock, [&](GroupRecord& group) {
    group.Password = with_password.Password;
    group.Reserved = with_password.Reserved;
    return true;
  });
}

}  // namespace kavro
