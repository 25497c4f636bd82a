// The hand-over commit over plain files: write beside, flush, mark the
// journal prepared, rename, flush the directory, remove the journal.
#include "storage/handover.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "util/dos_error.h"
#include "util/dos_path.h"
#include "util/fault_point.h"
#include "util/link_rule.h"
#include "util/unique_fd.h"
#include "util/write_log.h"

namespace kavro {
namespace {

// The journal names the temporary files for recovery on any node, whose
// current directory is another: so every path is made absolute.
std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char* cwd = getcwd(nullptr, 0);
  if (!cwd) return path;
  std::string absolute = std::string(cwd) + "/" + path;
  free(cwd);
  return absolute;
}

// The new file gets the old one's permission bits (and owner, where that is
// allowed). A file system that cannot store them (an SMB share) must not
// cost the caller's figures, so failures here are not errors. Only a
// regular file there is looked at: the rename replaces whatever stands at
// the name, and a link is not the BBS's file.
void KeepModeAndOwner(int fd, int dirfd, const std::string& base) {
  struct stat st;
  if (fstatat(dirfd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return;
  (void)!fchmod(fd, st.st_mode & 07777);
  if (st.st_uid != geteuid() || st.st_gid != getegid()) (void)!fchown(fd, st.st_uid, st.st_gid);
}

// A directory that cannot be opened to be flushed (no right to list it) is
// left to the file system, as the renames are made already.
void SyncDirectory(int dirfd) {
  UniqueFd dir(openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.ok() && fsync(dir.get()) == 0) NoteFlush();
}

int WriteAll(int fd, const std::string& data) {
  NoteWrite(fd, -1, data.size());
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t wrote = write(fd, data.data() + done, data.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return wrote == 0 ? ENOSPC : errno;
    done += static_cast<std::size_t>(wrote);
  }
  return 0;
}

// A target's directory is held open from the first write to the rename,
// and every step names the files in it through that descriptor, so the
// directory judged is the one written, whatever is renamed above it.
struct Staged {
  std::string target;  // absolute, for the journal and the caller
  std::string temp;
  std::string target_base;
  std::string temp_base;
  UniqueFd dir;
};

// Where a process's temporary names start. A dead visit's journal names
// its temporary files, and recovery reads "gone" as "renamed": a later
// process that got the same pid (they wrap at a few tens of thousands)
// must not make those names again, so the count starts at random.
uint64_t FirstTemporaryNumber() {
  uint64_t n = 0;
  if (getrandom(&n, sizeof n, 0) != static_cast<ssize_t>(sizeof n)) {
    n = static_cast<uint64_t>(time(nullptr)) << 20 ^ static_cast<uint64_t>(getpid());
  }
  return n >> 1;  // room to count on without wrapping in a visit
}

// Writes one file beside its target and flushes it; errno on failure, with
// nothing left behind. A link the door may not write through is EACCES.
int Stage(const HandbackFile& file, Staged* staged) {
  static uint64_t counter = 0;
  static pid_t counted_for = 0;  // a forked child counts from a start of its own
  if (counted_for != getpid()) {
    counted_for = getpid();
    counter = FirstTemporaryNumber();
  }
  const Replaced replaced = ReplacedFile(file.path);
  if (!replaced.ok()) return EACCES;
  staged->target = Absolute(replaced.path);
  staged->target_base = BaseName(staged->target);
  const std::string directory = DirectoryOf(staged->target);
  // O_PATH: creating and renaming in it need no right to list it.
  staged->dir.Reset(open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!staged->dir.ok()) return errno;
  const int dirfd = staged->dir.get();
  if (replaced.through_link) {
    std::string shown = directory.size() > 1 ? directory.substr(0, directory.size() - 1) : directory;
    if (!LinkTargetRefusal(dirfd, shown, staged->target_base).empty()) return EACCES;
  }
  UniqueFd fd;
  for (int attempt = 0; attempt < 100 && !fd.ok(); ++attempt) {
    staged->temp = TemporaryBeside(staged->target, counter++);
    staged->temp_base = BaseName(staged->temp);
    fd.Reset(openat(dirfd, staged->temp_base.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd.ok() && errno != EEXIST) return errno;
  }
  if (!fd.ok()) return EEXIST;
  KeepModeAndOwner(fd.get(), dirfd, staged->target_base);
  int err = FaultPoint("handover.write");
  if (err == 0) err = WriteAll(fd.get(), file.contents);
  if (err == 0) err = fsync(fd.get()) == 0 ? 0 : errno;
  if (err == 0) NoteFlush();
  if (const int closed = fd.Close(); closed != 0 && err == 0) err = closed;
  if (err != 0) unlinkat(dirfd, staged->temp_base.c_str(), 0);
  return err;
}

int OpenError(int err, const std::string& path) {
  return DosErrorFromErrno(err, IoOp::kCreate, path);
}

}  // namespace

std::string TemporaryBeside(const std::string& target, uint64_t n) {
  return DirectoryOf(target) + ".kavro-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".tmp";
}

int CommitHandover(NodeJournal* journal, const std::vector<HandbackFile>& files, bool* handed_over) {
  *handed_over = false;
  std::vector<Staged> staged;
  auto discard = [&] {
    for (const Staged& s : staged) unlinkat(s.dir.get(), s.temp_base.c_str(), 0);
  };
  for (const HandbackFile& file : files) {
    Staged s;
    if (int err = Stage(file, &s)) {
      discard();
      return err == ENOSPC || err == EIO || err == EDQUOT ? DosErrorFromErrno(err, IoOp::kWrite, file.path)
                                                          : OpenError(err, file.path);
    }
    staged.push_back(std::move(s));
  }
  // The bank's side on the disk before anything says the BBS's may be: the
  // record files this visit wrote are flushed before the P line.
  if (journal) {
    if (int rc = journal->FlushWrittenRecords()) {
      discard();
      return rc;
    }
  }
  if (journal) {
    std::vector<std::string> temps;
    for (const Staged& s : staged) temps.push_back(s.temp);
    if (int rc = journal->Prepare(temps)) {
      // The P line may stand though Prepare failed (written, its flush
      // failed, and so did its cut): the temporary files go only once the
      // journal says the visit was not handed over, else their absence
      // would be read as the renames. Kept, they go with the journal
      // whose lines name them, or, named nowhere, as an ended visit's.
      if (journal->NotHandedOver() == 0) discard();
      return rc;
    }
  }
  // files[0], the file the host acts on, renamed last: until that rename
  // nothing the host reads has changed; once it has, nothing is reversed.
  for (std::size_t i = staged.size(); i-- > 0;) {
    int err = FaultPoint("handover.rename");
    const Staged& s = staged[i];
    if (err == 0 && renameat(s.dir.get(), s.temp_base.c_str(), s.dir.get(), s.target_base.c_str()) != 0)
      err = errno;
    if (err != 0) {
      // Only what no journal names may go; the journal's temporary files
      // are recovery's to judge.
      if (!journal) discard();
      return DosErrorFromErrno(err, IoOp::kWrite, s.target);
    }
    if (i == 0) *handed_over = true;
  }
  // Told to recovery at once: the missing temporary file says the same,
  // but only to a node that can see the door file's directory, so a line
  // that cannot be appended costs nothing here.
  if (journal) (void)journal->HandedOver();
  for (const Staged& s : staged) SyncDirectory(s.dir.get());
  // Handed over: a journal that cannot be removed now is found prepared,
  // its first temporary file gone, and removed by the next recovery.
  if (journal && FaultPoint("handover.done") == 0) (void)journal->Remove();
  return 0;
}

}  // namespace kavro
