// The bank's bulletin: a display file for the BBS's bulletin menu (or the
// door's own news screen) with the richest savers, the jackpot and its
// last winner, and the week's biggest win, in code page 437 with the
// door's colour sequences, so that the door's display-file rules show it
// to a caller in CP437 or UTF-8 alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "admin/account_rows.h"
#include "admin/log_lines.h"

namespace kavro {

struct BiggestWin {
  int64_t minutes = 0;  // 0: no win this week
  LogTime time = 0;
  std::string caller;
  bool jackpot = false;  // the whole jackpot
  Game game = Game::kSlots;
};

struct BulletinFacts {
  int64_t today = 0;  // YYYYMMDD
  std::vector<AccountRow> savers;
  int32_t jackpot = 0;  // as a caller is told it
  std::string winner;
  BiggestWin win;
};

// The file's bytes. colours: the door's ANSI colour sequences (a .ANS
// file); without them, plain text (a .BBS file).
std::string BulletinText(const BulletinFacts& facts, bool colours);

// Writes bytes as the file at path: beside it first, then renamed over it,
// keeping an existing file's mode (and its owner where this process may
// give it). A symbolic link or anything but a regular file at path is
// refused, never written through. 0, or errno; *why says what failed.
int WriteFileBeside(const std::string& path, const std::string& bytes, std::string* why);

std::string GameName(Game game);

}  // namespace kavro
