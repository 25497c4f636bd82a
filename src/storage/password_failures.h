// KAVRO.PWF, the wrong group passwords every node counts: one 64-byte
// record for each group and caller that has typed a wrong one, holding how
// many wrong ones came in a row and when the last was typed. Storage only:
// how long a caller waits for it is decided above.
//
// Records never move and are never removed: a right password sets the
// count back to 0 in place. Each change is one read-modify-write of the
// record under an exclusive lock on its 64 bytes, written with one pwrite,
// so two nodes counting for the same caller at once count both, and a
// door killed at any moment leaves either the old record or the new one.
// A new pair is appended under the allocation lock after it has been
// looked for again under that lock, so two nodes never make two records
// of one pair. A partial record at the end (a crash or a full disk in
// mid-append) is not a record; the next append writes over it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kavro {

class Clock;

constexpr std::size_t kFailureRecordSize = 64;

struct PasswordFailures {
  int error = 0;         // 0, or the DOS code of the open, a lock, a read or a write
  uint32_t count = 0;    // wrong passwords in a row; 0 when none is recorded
  int64_t last_ms = 0;   // when the last was typed (the caller's clock, see below)
};

// directory + "KAVRO.PWF".
[[nodiscard]] std::string PasswordFailuresPath(const std::string& directory);

// The times are milliseconds counted on the local calendar from 1 January
// 1970 (the clock's date and time of day, not UTC): what every node of one
// board reads alike.
[[nodiscard]] int64_t LocalCalendarMs(const Clock& clock);

// The count for the group (its Name) and the caller (the account's Name).
// A missing file, or a pair with no record, reads as 0; nothing is
// created. Names longer than their fields (14 and 36 characters) match no
// record and are refused with DOS code 5 where a record would be written.
[[nodiscard]] PasswordFailures ReadPasswordFailures(const std::string& path, std::string_view group,
                                                    std::string_view caller, Clock& clock);
// One more wrong password, typed at now_ms: the count as the file holds it
// plus one, and now_ms as the last. Creates the file and the pair's record
// as needed. On success the result holds the record as written.
[[nodiscard]] PasswordFailures AddPasswordFailure(const std::string& path, std::string_view group,
                                                  std::string_view caller, int64_t now_ms,
                                                  Clock& clock);
// A right password: the pair's count back to 0. Nothing is written when
// there is no record or its count is 0 already. 0 or the DOS code.
[[nodiscard]] int ClearPasswordFailures(const std::string& path, std::string_view group,
                                        std::string_view caller, Clock& clock);

}  // namespace kavro
