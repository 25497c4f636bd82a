// Copies of removed records, flushed before the record is freed.
#include "admin/side_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/safe_open.h"
#include "util/unique_fd.h"

namespace kavro {

std::string GoneFile(const Board& board, RecordFile file) {
  return board.File(file == RecordFile::kGroups ? "KVRGONE.GRP" : "KVRGONE.USR");
}

bool KeepCopy(const std::string& path, const uint8_t* bytes, std::size_t size, std::string* why) {
  UniqueFd fd(OpenRegular(path, O_WRONLY | O_APPEND | O_CREAT, 0666, FinalLink::kRefused));
  if (!fd.ok()) {
    *why = "cannot open " + path + " for the removed record's copy: " + std::strerror(errno);
    return false;
  }
  // A copy cut short by a full disk is taken back, so the file holds whole
  // records only.
  const off_t end = lseek(fd.get(), 0, SEEK_END);
  const ssize_t n = write(fd.get(), bytes, size);
  if (n != static_cast<ssize_t>(size) || fdatasync(fd.get()) != 0) {
    const int err = n < 0 ? errno : ENOSPC;
    if (end >= 0) (void)!ftruncate(fd.get(), end);
    *why = "cannot write the removed record's copy to " + path + ": " + std::strerror(err);
    return false;
  }
  return true;
}

}  // namespace kavro
