// The BBS's record through the door's own locked reads.
#include "storage/bbs_record.h"

#include <fcntl.h>

#include <cerrno>

#include "storage/record_file.h"
#include "util/dos_error.h"
#include "util/safe_open.h"
#include "util/unique_fd.h"

namespace kavro {

int ReadSharedRecord(const std::string& path, int64_t offset, std::size_t length, Clock& clock,
                     std::string* record, bool* opened) {
  record->clear();
  UniqueFd fd(OpenRegular(path, O_RDONLY));
  *opened = fd.ok();
  // Not the door's failure to tell: the caller says what a missing record
  // means, and no note of it stands in for a later one.
  if (!fd.ok()) return errno == ENOENT ? kDosFileNotFound : kDosAccessDenied;
  ScopedRangeLock lock(fd.get(), RangeLock::kShared, offset, static_cast<int64_t>(length), clock);
  if (int rc = lock.result()) return rc;
  record->resize(length);
  std::size_t got = 0;
  const int rc = ReadAt(fd.get(), record->data(), length, offset, &got);
  record->resize(rc == 0 ? got : 0);
  return rc;
}

}  // namespace kavro
