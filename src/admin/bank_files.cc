// Read-only opens of the bank's files.
#include "admin/bank_files.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "games/jackpot.h"
#include "storage/account_codec.h"
#include "storage/group_codec.h"
#include "util/dos_path.h"
#include "util/safe_open.h"
#include "util/unique_fd.h"

namespace kavro {

// The flags go before error because a link and an oversized file carry an errno too: a link would
// otherwise read as the plain EACCES text. The result is empty only when nothing stopped the read.
std::string BankFile::Why() const {
  if (missing) return "it is not there";
  if (link) return "it is a symbolic link, which the door opens none of its own files through";
  if (too_big) return "it is larger than any file of the door";
  if (error != 0) return std::strerror(error);
  return "";
}

UniqueFd OpenBankFile(const std::string& path, BankFile& file) {
  file.path = ResolveDosPath(path);
  // Tested ahead of the open so that a link gets its own flag; the open refuses a final link as
  // well, in case one takes the name in between.
  if (IsSymbolicLink(file.path)) {
    file.link = true;
    file.error = EACCES;
    return UniqueFd();
  }
  UniqueFd fd(OpenRegular(file.path, O_RDONLY, 0, FinalLink::kRefused));
  if (!fd.ok()) {
    // A missing file leaves error at 0, which is why ok() has to test both.
    if (errno == ENOENT) {
      file.missing = true;
    } else {
      file.error = errno;
    }
  }
  return fd;
}

BankFile ReadBankFile(const std::string& path, std::size_t cap) {
  BankFile file;
  UniqueFd fd = OpenBankFile(path, file);
  if (!fd.ok()) return file;
  int err = 0;
  switch (ReadCapped(fd.get(), cap, &file.data, &err)) {
    case ReadOutcome::kRead:
      break;
    case ReadOutcome::kTooBig:
      file.too_big = true;
      // ok() does not look at too_big, so the errno is what makes an oversized file count as
      // failed.
      file.error = EFBIG;
      break;
    case ReadOutcome::kFailed:
      file.error = err;
      break;
  }
  return file;
}

AccountsFile::AccountsFile(const Board& board)
    : file_(ReadBankFile(board.File("KAVRO.USR"), kRecordFileCap)) {}

// Division drops a partial record at the end: two records and 5 more bytes give a count of 2 and 5
// torn bytes. A file that could not be opened counts 0 like an empty one, so file().ok() tells
// them apart.
std::size_t AccountsFile::count() const { return file_.data.size() / kAccountRecordSize; }

std::size_t AccountsFile::torn_bytes() const { return file_.data.size() % kAccountRecordSize; }

// index must be below count(); nothing checks it here. The pointer leads into file_.data and lasts
// no longer than this object.
const uint8_t* AccountsFile::Bytes(std::size_t index) const {
  return reinterpret_cast<const uint8_t*>(file_.data.data()) + index * kAccountRecordSize;
}

AccountRecord AccountsFile::At(std::size_t index) const { return DecodeAccount(Bytes(index)); }

// Compares the raw records in file order without decoding them, so of two with the same name the
// lower index wins, and a torn tail is not looked at.
int64_t AccountsFile::Find(std::string_view name) const {
  for (std::size_t i = 0; i < count(); ++i) {
    if (AccountNameIs(Bytes(i), name)) return static_cast<int64_t>(i);
  }
  return -1;
}

GroupsFile::GroupsFile(const Board& board)
    : file_(ReadBankFile(board.File("KAVRO.GRP"), kRecordFileCap)) {}

std::size_t GroupsFile::count() const { return file_.data.size() / kGroupRecordSize; }

std::size_t GroupsFile::torn_bytes() const { return file_.data.size() % kGroupRecordSize; }

// The same bound holds as for accounts: index below count(), and the pointer lives with this
// object.
const uint8_t* GroupsFile::Bytes(std::size_t index) const {
  return reinterpret_cast<const uint8_t*>(file_.data.data()) + index * kGroupRecordSize;
}

GroupRecord GroupsFile::At(std::size_t index) const { return DecodeGroup(Bytes(index)); }

int64_t GroupsFile::Find(std::string_view name) const {
  for (std::size_t i = 0; i < count(); ++i) {
    if (GroupNameIs(Bytes(i), name)) return static_cast<int64_t>(i);
  }
  return -1;
}

JackpotFile ReadJackpot(const Board& board) {
  JackpotFile jackpot;
  // Nothing real is near a kilobyte; more is read only to be told.
  jackpot.file = ReadBankFile(board.File("KAVRO.LTO"), 1024);
  // A longer file is accepted and only its first record decoded. A shorter one leaves whole false,
  // with the jackpot at 0 and no winner, so whole must be read before either.
  if (jackpot.file.ok() && jackpot.file.data.size() >= kJackpotRecordSize) {
    const JackpotRecord record =
        DecodeJackpot(reinterpret_cast<const uint8_t*>(jackpot.file.data.data()));
    jackpot.whole = true;
    jackpot.jackpot = record.Jackpot;
    jackpot.winner = record.WinnerName;
  }
  return jackpot;
}

}  // namespace kavro
