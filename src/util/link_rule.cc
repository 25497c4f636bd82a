// The owner and permission tests of a link the door may write through.
#include "util/link_rule.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "util/dos_path.h"
#include "util/unique_fd.h"

namespace kavro {
namespace {

// Works out which file a rename over a name will replace, and turns down a link that someone else
// could steer. ReplacedFile resolves the name, checks who owns a link found there, splits its
// target into a real directory and a base name, and opens that directory. LinkTargetRefusal then
// judges the file and its directory through that one descriptor. The first test that fails gives
// the refusal; an empty one lets the path become the target's.
std::string Uid(uid_t uid) { return "uid " + std::to_string(uid); }

std::string NotTheDoors(uid_t uid) {
  return "belongs to " + Uid(uid) + ", not to the door's user (" + Uid(geteuid()) + ")";
}

// The link's own text, "" when it cannot be read.
std::string LinkText(const std::string& path) {
  char buffer[PATH_MAX];
  const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
  // readlink cuts a long text without a sign, so a full buffer counts as unreadable.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return "";
  return std::string(buffer, static_cast<std::size_t>(n));
}

std::string Joined(const std::string& directory, const std::string& base) {
  return directory == "/" ? "/" + base : directory + "/" + base;
}

}  // namespace

std::string LinkTargetRefusal(int dirfd, const std::string& directory, const std::string& base) {
  const std::string shown = Joined(directory, base);
  struct stat file;
  // Looks at the name itself, so that a second link is seen as a link and not judged by what it
  // leads to.
  if (fstatat(dirfd, base.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0)
    return "is a symbolic link to " + shown + ", which does not exist";
  if (S_ISLNK(file.st_mode)) return "is a symbolic link to another link, " + shown;
  if (!S_ISREG(file.st_mode)) return "is a symbolic link to " + shown + ", which is not a regular file";
  if (file.st_uid != geteuid()) return "is a symbolic link to " + shown + ", which " + NotTheDoors(file.st_uid);
  struct stat dir;
  if (fstat(dirfd, &dir) != 0) return "is a symbolic link into " + directory + ", which cannot be read";
  if (dir.st_uid != geteuid() && dir.st_uid != 0)
    return "is a symbolic link into " + directory + ", a directory that " + NotTheDoors(dir.st_uid);
  // Mode 0775 is refused for its group write bit; 01777 passes, its sticky bit being set.
  if ((dir.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (dir.st_mode & S_ISVTX) == 0)
    return "is a symbolic link into " + directory + ", a directory others may write in";
  return "";
}

Replaced ReplacedFile(const std::string& name) {
  Replaced out;
  out.path = ResolveDosPath(name);
  struct stat link;
  // A name that does not exist yet also ends here, with no refusal.
  if (lstat(out.path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return out;
  out.through_link = true;
  if (link.st_uid != geteuid()) {
    out.refusal = "is a symbolic link that " + NotTheDoors(link.st_uid);
    return out;
  }
  std::string target = LinkText(out.path);
  if (target.empty()) {
    out.refusal = "is a symbolic link that cannot be read";
    return out;
  }
  // Joined without a slash between, so DirectoryOf has to keep its trailing one.
  if (target[0] != '/') target = DirectoryOf(out.path) + target;
  const std::string base = BaseName(target);
  std::string directory = DirectoryOf(target);
  if (directory.empty()) directory = ".";
  // Only the directory is resolved: realpath on the whole target would follow a second link and
  // hide it from LinkTargetRefusal.
  char* real = realpath(directory.c_str(), nullptr);
  if (real == nullptr || base.empty() || base == "." || base == "..") {
    free(real);
    out.refusal = "is a symbolic link to " + target + ", which is not a file the door can reach";
    return out;
  }
  directory = real;
  free(real);
  // O_PATH: judging and naming files in it needs no right to list it.
  UniqueFd dirfd(open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  out.refusal = dirfd.ok() ? LinkTargetRefusal(dirfd.get(), directory, base)
                           : "is a symbolic link into " + directory + ", which cannot be read";
  if (out.ok()) out.path = Joined(directory, base);
  return out;
}

}  // namespace kavro
