// The failure line from the note the DOS mapping keeps. Where the door
// refused a name by itself (a directory or FIFO where a file belongs, a
// link it never opens) errno says only "Permission denied", so the name
// is looked at again to say what stands there.
#include "util/failure_report.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace kavro {
namespace {

const char* Verb(IoOp op) {
  switch (op) {
    case IoOp::kOpen:
      return "open";
    case IoOp::kCreate:
      return "create";
    case IoOp::kRead:
      return "read";
    case IoOp::kWrite:
      return "write";
    case IoOp::kLock:
      return "lock";
  }
  return "use";
}

// What stands at a name that is no regular file; empty for a regular file
// or nothing at all.
std::string NotAFile(const std::string& path) {
  struct stat st {};
  if (path.empty() || lstat(path.c_str(), &st) != 0) return "";
  if (S_ISLNK(st.st_mode)) {
    // A file the door reads through a link (the drop file) is refused for
    // what the link leads to; any other link for being one.
    struct stat target {};
    if (stat(path.c_str(), &target) != 0 || S_ISREG(target.st_mode))
      return "it is a symbolic link, which the door does not open";
    st = target;
  }
  if (S_ISDIR(st.st_mode)) return "it is a directory, not a file";
  if (S_ISFIFO(st.st_mode)) return "it is a FIFO, not a file";
  if (S_ISSOCK(st.st_mode)) return "it is a socket, not a file";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "it is a device, not a file";
  return "";
}

std::string Why(const SystemFailure& f, const std::string& file) {
  if (!f.why.empty()) return f.why;
  // The door never waits on a lock without a bound: past it, this is why.
  if (f.op == IoOp::kLock && (f.err == EAGAIN || f.err == EACCES))
    return "another node of the door holds it";
  if (f.err == EACCES && (f.op == IoOp::kOpen || f.op == IoOp::kCreate)) {
    if (std::string kind = NotAFile(file); !kind.empty()) return kind;
  }
  return f.err != 0 ? std::strerror(f.err) : DosErrorText(f.dos);
}

}  // namespace

std::string DoorUserName() {
  const uid_t uid = geteuid();
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr && found->pw_name[0] != '\0')
    return found->pw_name;
  return "uid " + std::to_string(uid);
}

std::string AbsolutePath(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  char* cwd = getcwd(nullptr, 0);
  if (cwd == nullptr) return path;
  std::string absolute = cwd;
  std::free(cwd);
  if (absolute.back() != '/') absolute += '/';
  return absolute + (path.rfind("./", 0) == 0 ? path.substr(2) : path);
}

std::string FailureLine(const SystemFailure& f, int code, const std::string& then) {
  std::string line;
  if (f.dos != 0 && f.dos == code) {
    const std::string file = AbsolutePath(f.file);
    line = std::string("cannot ") + Verb(f.op) + (file.empty() ? "" : " " + file) + f.access +
           ": " + Why(f, file);
  } else {
    line = "DOS error " + std::to_string(code) + " (" + DosErrorText(code) + ")";
  }
  line += " (the door runs as " + DoorUserName() + ")";
  if (!then.empty()) line += "; " + then;
  return line;
}

std::string FailureLine(int code, const std::string& then) {
  return FailureLine(LastSystemFailure(), code, then);
}

}  // namespace kavro
