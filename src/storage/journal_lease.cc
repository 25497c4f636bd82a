// The owner's side of the lease: its line rewritten in place, the lock
// looked at each time, and the visit stopped once either is lost.
#include "storage/journal_lease.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "storage/journal_format.h"
#include "storage/journal_owner.h"
#include "util/dos_error.h"
#include "util/fault_point.h"
#include "util/unique_fd.h"
#include "util/write_log.h"

namespace kavro {
namespace {

bool Fenced(int err) { return err == EBADFD || err == EBADF; }

}  // namespace

std::string LeaseLine(int64_t wall_ms) {
  char body[24];
  std::snprintf(body, sizeof body, "E %016" PRIx64, static_cast<uint64_t>(wall_ms));
  return SealedLine(body);
}

bool LeaseShaped(const std::string& line) {
  return line.size() + 1 == kLeaseLineSize && line.compare(0, 2, "E ") == 0;
}

bool ParseLeaseBody(const std::vector<std::string>& words, int64_t* wall_ms) {
  if (words.size() != 2 || words[0] != "E" || words[1].size() != 16 ||
      words[1].find_first_not_of("0123456789abcdef") != std::string::npos)
    return false;
  *wall_ms = static_cast<int64_t>(std::strtoull(words[1].c_str(), nullptr, 16));
  return true;
}

bool LockStillHeld(int fd, const std::string& path) {
  struct stat mine {}, named {};
  if (fstat(fd, &mine) != 0) return false;  // fenced: the server let the lock go
  UniqueFd other(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!other.ok() || fstat(other.get(), &named) != 0 || named.st_dev != mine.st_dev ||
      named.st_ino != mine.st_ino)
    return false;  // the journal is no longer the file of that name
  // A description of its own sees this one's lock as any other node would.
  struct flock look {};
  look.l_type = F_WRLCK;
  look.l_whence = SEEK_SET;
  if (fcntl(other.get(), F_OFD_GETLK, &look) != 0) return !Fenced(errno);
  if (look.l_type == F_UNLCK) return false;
  // Held: by this description, unless another took it after it was lost,
  // which the lock asked for again tells.
  struct flock again {};
  again.l_type = F_WRLCK;
  again.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &again) == 0;
}

LeaseKeeper::LeaseKeeper(std::string path, off_t at) : path_(std::move(path)), at_(at) {
  last_good_ = last_flushed_ = TheOwnerWorld().SteadyMs();
}

int LeaseKeeper::Lose(const std::string& why) {
  lost_ = true;
  NoteSystemFailure({.dos = kDosDiskWriteError, .op = IoOp::kWrite, .file = path_, .why = why});
  return kDosDiskWriteError;
}

int LeaseKeeper::Keep(int fd, When when) {
  if (at_ < 0) return 0;
  if (lost_) return kDosDiskWriteError;
  const OwnerWorld& world = TheOwnerWorld();
  const int64_t now = world.SteadyMs();
  if (when == When::kWaiting && now - last_flushed_ < kLeaseRefreshMs) return 0;
  if (now - last_good_ > kOwnLeaseMs) {
    return Lose("its lease was last refreshed " + std::to_string((now - last_good_) / 1000) +
                " s ago, and a node of another machine may already take the visit for a dead one");
  }
  // Only a transaction's refresh is a fault point: the waits' come with
  // the clock, and would move the numbering of every later point.
  int err = when == When::kTransaction ? FaultPoint("journal.lease") : 0;
  if (err == ENOLCK) {
    // The lock dropped under the visit, as a file server's restart drops it.
    struct flock drop {};
    drop.l_type = F_UNLCK;
    drop.l_whence = SEEK_SET;
    (void)fcntl(fd, F_OFD_SETLK, &drop);
    err = 0;
  }
  if (!LockStillHeld(fd, path_)) {
    return Lose("the visit's lock on its journal is gone (a file server that restarts drops "
                "every lock)");
  }
  if (err == 0) {
    const std::string line = LeaseLine(world.WallMs());
    NoteWrite(fd, at_, line.size());
    ssize_t n;
    while ((n = pwrite(fd, line.data(), line.size(), at_)) < 0 && errno == EINTR) {
    }
    if (n != static_cast<ssize_t>(line.size())) err = n < 0 ? errno : EIO;
  }
  // Flushed from a wait only: a transaction's Begin line flushes it with
  // itself. Not one of the flushes the power-cut model counts: it orders
  // nothing else.
  if (err == 0 && when == When::kWaiting && fdatasync(fd) != 0) err = errno;
  if (Fenced(err)) return Lose("the visit's journal no longer takes writes (its lock is gone)");
  // A refresh that failed is tried again at the next chance; the lease
  // runs out only once kOwnLeaseMs has passed without one.
  if (err != 0) return 0;
  last_good_ = now;
  if (when == When::kWaiting) last_flushed_ = now;
  return 0;
}

void LeaseKeeper::Release(int fd) {
  if (at_ < 0 || lost_ || !LockStillHeld(fd, path_)) return;
  const std::string line = LeaseLine(0);
  NoteWrite(fd, at_, line.size());
  (void)!pwrite(fd, line.data(), line.size(), at_);
  at_ = -1;
}

}  // namespace kavro
