// DOS names on a case-sensitive file system. A name that does not exist as
// written is looked up without regard to case in its directory, one path
// component at a time, so KAVRO.USR finds kavro.usr and a sysop's mixed-case
// directories still work.
#include "util/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <string_view>

namespace kavro {

namespace {

char Fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Fold(a[i]) != Fold(b[i])) return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// Case-insensitive wildcard match: "*" any run of characters, "?" any one.
// On a mismatch only the last "*" takes one more character, which keeps the
// match linear in practice whatever the pattern.
bool Matches(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// As DOS has it, "NAME.*" also finds NAME without an extension, and "*.*"
// finds everything.
bool DosMatches(std::string_view pattern, std::string_view name) {
  if (Matches(pattern, name)) return true;
  return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
         Matches(pattern.substr(0, pattern.size() - 2), name);
}

// Calls found(name) for each entry of the directory but "." and "..";
// stops and returns true as soon as found does.
template <typename Found>
bool AnyEntry(const std::string& directory, Found found) {
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return false;
  bool hit = false;
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if ((hit = found(name))) break;
  }
  closedir(dir);
  return hit;
}

// The smallest of the names that match without regard to case, so that the
// choice among kavro.usr and Kavro.usr does not depend on directory order.
std::string FindFolded(const std::string& directory, std::string_view wanted) {
  std::string best;
  AnyEntry(directory, [&](std::string_view name) {
    if (SameName(name, wanted) && (best.empty() || name < best)) best = name;
    return false;
  });
  return best;
}

}  // namespace

std::string ResolveDosPath(const std::string& path) {
  if (path.empty() || Exists(path)) return path;
  std::string resolved;  // the components resolved so far, with their separators
  std::size_t pos = 0;
  while (pos < path.size()) {
    std::size_t slash = path.find('/', pos);
    std::size_t end = slash == std::string::npos ? path.size() : slash;
    std::string component = path.substr(pos, end - pos);
    if (!component.empty() && !Exists(resolved + component)) {
      std::string found = FindFolded(resolved, component);
      // Nothing matches: the rest stays as written, for a file to be created.
      if (found.empty()) return resolved + path.substr(pos);
      component = found;
    }
    resolved += component;
    if (slash == std::string::npos) break;
    resolved += '/';
    pos = slash + 1;
  }
  return resolved;
}

bool FileExists(const std::string& path) {
  if (path.empty()) return false;
  std::size_t slash = path.rfind('/');
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  if (last.find_first_of("*?") == std::string::npos) return Exists(ResolveDosPath(path));
  std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  return AnyEntry(ResolveDosPath(directory),
                  [&](std::string_view name) { return DosMatches(last, name); });
}

std::string DirectoryOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? "" : std::string(path.substr(0, slash + 1));
}

std::string BaseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace kavro
