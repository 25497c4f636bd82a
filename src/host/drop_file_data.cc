// Reading a drop file without ever waiting on what is behind its name.
#include "host/drop_file_data.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "util/dos_error.h"
#include "util/dos_path.h"
#include "util/safe_open.h"
#include "util/unique_fd.h"

namespace kavro {
namespace {

constexpr char kCtrlZ = 0x1A;

}  // namespace

DropFileLoad LoadDropFileData(const std::string& path, std::string& data) {
  // A FIFO or a device behind the name holds no drop file, which the
  // format message says; a directory or a missing name cannot be loaded.
  std::string name = path;
  if (KindOfName(name) == NameKind::kMissing) name = ResolveDosPath(path);
  // Each failure is noted for the sysop's line of what failed.
  const NameKind kind = KindOfName(name);
  if (kind == NameKind::kMissing) {
    DosErrorFromErrno(ENOENT, IoOp::kOpen, path, " for reading");
    return DropFileLoad::kCannotOpen;
  }
  if (kind != NameKind::kRegular) {
    DosErrorFromErrno(EACCES, IoOp::kOpen, name, " for reading");
    return kind == NameKind::kOther ? DropFileLoad::kNotAFile : DropFileLoad::kCannotOpen;
  }
  // A sysop may link a node's drop file to where the host writes it.
  UniqueFd fd(OpenRegular(name, O_RDONLY, 0, FinalLink::kFollowed));
  if (!fd.ok()) {
    const int err = errno;
    DosErrorFromErrno(err, IoOp::kOpen, name, " for reading");
    // Swapped for a FIFO or device between the look and the open.
    return err == EACCES && KindOfName(name) == NameKind::kOther ? DropFileLoad::kNotAFile
                                                                 : DropFileLoad::kCannotOpen;
  }
  int err = 0;
  const ReadOutcome outcome = ReadCapped(fd.get(), kOutsideFileCap, &data, &err);
  fd.Reset();
  if (outcome == ReadOutcome::kFailed) DosErrorFromErrno(err, IoOp::kRead, name);
  data.resize(std::min(data.find(kCtrlZ), data.size()));
  if (outcome == ReadOutcome::kTooBig && data.size() == kOutsideFileCap) return DropFileLoad::kTooLarge;
  return outcome == ReadOutcome::kFailed ? DropFileLoad::kReadFailed : DropFileLoad::kRead;
}

}  // namespace kavro
