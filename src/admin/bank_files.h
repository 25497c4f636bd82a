// The bank's files as kavro-admin reads them: whole, read-only, never
// through a symbolic link behind the name (the door opens none of its own
// files through one), found whatever the letter case of their names, with
// nothing locked and nothing written. A record file is read once into
// memory and its records decoded where they are looked at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "admin/board.h"
#include "util/unique_fd.h"
#include "storage/account_record.h"
#include "storage/group_record.h"

namespace kavro {

struct BankFile {
  std::string path;   // as found (its letter case on disk)
  bool missing = false;
  bool link = false;  // a symbolic link behind the name: not opened
  int error = 0;      // errno of an open or read that failed (EACCES for a link or a non-file)
  bool too_big = false;
  std::string data;

  bool ok() const { return !missing && error == 0; }
  // What stopped the read, for a line to the sysop.
  std::string Why() const;
};

// The whole file, at most cap bytes (too_big beyond).
BankFile ReadBankFile(const std::string& path, std::size_t cap);
// Opens a file of the bank to read as the door would (its DOS name
// resolved, no link followed): the descriptor, or none with `file` saying
// why (missing, a link, the error).
UniqueFd OpenBankFile(const std::string& path, BankFile& file);

// No record file of the door comes near this: 65,535 records of 128 bytes
// are 8 MiB.
constexpr std::size_t kRecordFileCap = 64u << 20;

// KAVRO.USR.
class AccountsFile {
 public:
  explicit AccountsFile(const Board& board);
  const BankFile& file() const { return file_; }
  std::size_t count() const;        // whole records
  std::size_t torn_bytes() const;   // bytes of a partial record at the end
  const uint8_t* Bytes(std::size_t index) const;
  AccountRecord At(std::size_t index) const;
  // The first record with the name, exactly as the door finds it; -1 for none.
  int64_t Find(std::string_view name) const;

 private:
  BankFile file_;
};

// KAVRO.GRP.
class GroupsFile {
 public:
  explicit GroupsFile(const Board& board);
  const BankFile& file() const { return file_; }
  std::size_t count() const;
  std::size_t torn_bytes() const;
  const uint8_t* Bytes(std::size_t index) const;
  GroupRecord At(std::size_t index) const;
  int64_t Find(std::string_view name) const;

 private:
  BankFile file_;
};

// KAVRO.LTO: the jackpot and its last winner.
struct JackpotFile {
  BankFile file;
  bool whole = false;  // the file holds the whole record
  int32_t jackpot = 0;
  std::string winner;
};
JackpotFile ReadJackpot(const Board& board);

}  // namespace kavro
