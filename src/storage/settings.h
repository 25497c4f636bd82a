// The sysop's settings: one record filled at start-up from KAVRO.CFG (and
// the caller's security-level line) and read by every module. Field names
// follow the five-letter configuration keys.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "storage/account_record.h"

namespace kavro {

struct Settings {
  // Minutes, 16-bit values from the file widened to 32 bits.
  int32_t JKPOT = 50;
  std::array<int32_t, 4> DLOT = {2, 5, 10, 20};   // DLOT1-DLOT4
  std::array<int32_t, 4> SLWN = {5, 10, 20, 40};  // SLWN1-SLWN4
  std::array<int32_t, 3> LOWN = {10, 15, 20};     // LOWN1-LOWN3
  int32_t LGWIN = 15;
  int32_t SLANT = 15;
  int32_t LOANT = 10;
  int32_t LGANT = 5;

  uint8_t MDAYS = 30;
  double MRATE = 0.15;
  double GRATE = 0.05;
  double LRATE = 0.85;

  // The cost of a new group password digest: Argon2id passes and memory in
  // MiB. Raised only; whatever is set is kept within the floor (2 passes,
  // 19 MiB) and the ceiling of the password module.
  uint32_t PWOPS = 2;
  uint32_t PWMEM = 19;

  // Directories are plain prefixes; non-empty ones end with a separator.
  std::string FPATH;
  std::string EPATH;
  std::string USAGE;

  bool GROUP = true;
  bool SLOTS = true;
  bool LOTTO = false;
  bool MONEY = true;
  bool BYTES = true;
  bool USLOG = true;
  bool DISPL = true;
  bool CURSR = true;

  // The caller's connection, read by the caller's line: telnet (AUTO, ON,
  // OFF) and the character set (AUTO, CP437, UTF8), as written.
  std::string TELNT = "AUTO";
  std::string CHSET = "AUTO";

  // The sysop's own side, each only on request: the terminal the sysop's
  // console is drawn on for a caller who is not at the local console (a
  // device path), and the program Alt-J runs (a full path). Empty: none.
  std::string CONSL;
  std::string SHELL;

  // Slot payouts WIN00-WIN07 and WIN10-WIN17 (16-bit, used unsigned):
  // index 0-7 for WIN00-WIN07, 8-15 for WIN10-WIN17.
  std::array<uint16_t, 16> WIN = {2, 10, 2, 12, 3, 15, 2, 18, 30, 35, 40, 45, 50, 55, 60, 70};

  // Given only by level lines; MaxBalance means no limit.
  int32_t DailyWithdrawLimit = MaxBalance;
};

}  // namespace kavro
