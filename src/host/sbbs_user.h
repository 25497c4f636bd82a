// The caller's record in Synchronet's user file, read for what its drop
// files leave out: the minute bank (its time left includes it, and
// MODUSER.DAT line 9 stops at 0, so a deposit beyond it would make
// minutes), the credits, and the bytes downloaded today to the byte (DOOR.SYS
// line 30 gives them in whole kilobytes, and the host takes back line 30
// x 1024 minus those bytes). The file is only read, never written: under
// Synchronet's own shared lock on the record, so that no half-written record
// is seen, and only in the layout this door knows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/clock.h"

namespace kavro {

// data/user/user.tab: one record of 1,000 bytes per user, numbered from 1,
// fields separated by tabs in a fixed order, the record padded with tabs
// and ended by a line feed.
constexpr std::size_t kSbbsUserRecord = 1000;

struct SbbsUser {
  int64_t number = 0;
  std::string alias;
  std::string name;
  uint64_t minute_bank = 0;   // USER_MIN
  uint64_t credits = 0;       // USER_CDT + USER_FREECDT: what the host can take
  uint64_t bytes_today = 0;   // USER_BTODAY, as the host holds it for the call
};

// One record of the file. Nothing, with *why set, when it is not a record
// of the known layout for that user number.
[[nodiscard]] std::optional<SbbsUser> ParseSbbsUserRecord(std::string_view record, int64_t number,
                                                          std::string* why);

// The user file under a data directory (Synchronet's SBBSDATA, "/" at its
// end or not).
[[nodiscard]] std::string SbbsUserFile(std::string_view data_directory);

struct SbbsUserRead {
  std::optional<SbbsUser> user;
  std::string file;
  std::string why;  // when there is no user: the reason, for --check and the log
};

// Reads the record of user number from the file, under a shared lock on
// its range (the lock Synchronet takes to read one; its writers take an
// exclusive one), waited for at most the record locks' bound.
[[nodiscard]] SbbsUserRead ReadSbbsUser(const std::string& file, int64_t number, Clock& clock);

}  // namespace kavro
