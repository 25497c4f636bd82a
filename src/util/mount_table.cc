// Reading /proc/self/mountinfo: each line is
//   id parent major:minor root mount-point options [optional...] - type source super-options
// (proc(5)); names carry octal escapes for blanks, tabs, new lines and
// backslashes.
#include "util/mount_table.h"

#include <cstdio>

namespace kavro {
namespace {

// Turns mountinfo text into MountEntry records and answers from them which mount a path lies on,
// what options it has and what kind of file system it is. ParseMountInfo splits a line into fields
// first and undoes the escapes after, so that an escaped blank cannot split a name. MountOf
// returns a pointer into the caller's vector, good only while that vector lives unchanged.
// KindOfMount takes such a pointer, or null, beside statfs's number, and lets the mount's type
// refine what KindOfMagic found.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && line[at] == ' ') ++at;
    std::size_t end = line.find(' ', at);
    if (end == std::string_view::npos) end = line.size();
    // Blanks at the end of the line leave at and end both at its size; the test keeps that from
    // adding an empty field.
    if (end > at) fields.push_back(line.substr(at, end - at));
    at = end;
  }
  return fields;
}

std::string Unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Three more characters must follow the backslash. "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a
    // blank; a backslash without three octal digits after it is kept as it stands.
    if (text[i] == '\\' && i + 3 < text.size()) {
      const std::string_view digits = text.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string_view::npos) {
        out.push_back(static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 +
                                        (digits[2] - '0')));
        // Moves to the last digit; the loop's own step then passes it.
        i += 3;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Appends to what is there, so that two lists can be gathered in one vector. The list is cut at
// its commas before the escapes are undone, and empty items are dropped.
void AddOptions(std::string_view list, std::vector<std::string>& options) {
  std::size_t at = 0;
  while (at <= list.size()) {
    std::size_t end = list.find(',', at);
    if (end == std::string_view::npos) end = list.size();
    if (end > at) options.push_back(Unescaped(list.substr(at, end - at)));
    at = end + 1;
  }
}

// Whether prefix is the path itself or a directory above it.
bool Above(std::string_view prefix, std::string_view path) {
  // The root needs its own rule: in "/srv" the character after the prefix "/" is "s", not a slash,
  // so the general test would fail.
  if (prefix == "/") return !path.empty() && path[0] == '/';
  // The prefix must end where a name ends: "/srv/bbs" is above "/srv/bbs/door" but not above
  // "/srv/bbsx".
  return path.starts_with(prefix) && (path.size() == prefix.size() || path[prefix.size()] == '/');
}

struct Magic {
  uint64_t number;
  const char* name;
  FileSystemReach reach;
};

constexpr uint64_t kFuseMagic = 0x65735546;

// linux/magic.h, and the magics of the file systems outside the kernel's
// tree that boards are known to run on.
constexpr Magic kMagics[] = {
    {0xEF53, "ext2/ext3/ext4", FileSystemReach::kLocal},
    {0x58465342, "xfs", FileSystemReach::kLocal},
    {0x9123683E, "btrfs", FileSystemReach::kLocal},
    {0x01021994, "tmpfs", FileSystemReach::kLocal},
    {0x858458F6, "ramfs", FileSystemReach::kLocal},
    {0x794C7630, "overlay", FileSystemReach::kLocal},
    {0xF2F52010, "f2fs", FileSystemReach::kLocal},
    {0x73717368, "squashfs", FileSystemReach::kLocal},
    {0xE0F5E1E2, "erofs", FileSystemReach::kLocal},
    {0x4D44, "vfat", FileSystemReach::kLocal},
    {0x2011BAB0, "exfat", FileSystemReach::kLocal},
    {0x5346544E, "ntfs", FileSystemReach::kLocal},
    {0x2FC12FC1, "zfs", FileSystemReach::kLocal},
    {0x3153464A, "jfs", FileSystemReach::kLocal},
    {0x52654973, "reiserfs", FileSystemReach::kLocal},
    {0x6969, "nfs", FileSystemReach::kShared},
    {0x517B, "smb", FileSystemReach::kShared},
    {0xFF534D42, "cifs", FileSystemReach::kShared},
    {0xFE534D42, "smb3", FileSystemReach::kShared},
    {0x00C36400, "ceph", FileSystemReach::kShared},
    {0x01161970, "gfs2", FileSystemReach::kShared},
    {0x7461636F, "ocfs2", FileSystemReach::kShared},
    {0x5346414F, "afs", FileSystemReach::kShared},
    {0x6B414653, "afs", FileSystemReach::kShared},
    {0x0BD00BD0, "lustre", FileSystemReach::kShared},
    {0x01021997, "9p", FileSystemReach::kShared},
    {0x73757245, "coda", FileSystemReach::kShared},
    {0x47504653, "gpfs", FileSystemReach::kShared},
    {0x20030528, "orangefs", FileSystemReach::kShared},
    {kFuseMagic, "fuse", FileSystemReach::kUnknown},
};

// FUSE file systems that reach other machines; any other FUSE file system
// may or may not.
constexpr const char* kSharedFuse[] = {"fuse.glusterfs", "fuse.ceph-fuse", "fuse.sshfs"};

}  // namespace

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
  std::vector<MountEntry> mounts;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    const std::vector<std::string_view> f = Fields(text.substr(at, end - at));
    // Moved on before the tests below, since their continue would otherwise read the same line for
    // ever.
    at = end + 1;
    // The fixed fields take indexes 0 to 5, so the search for the "-" starts at 6 and passes
    // however many optional fields there are.
    std::size_t dash = 6;
    while (dash < f.size() && f[dash] != "-") ++dash;
    // Type and source must follow the dash; the super options may be missing.
    if (f.size() < 6 || dash + 2 >= f.size()) continue;
    MountEntry entry;
    // sscanf needs a terminating NUL, which a view does not promise, hence the copy.
    if (std::sscanf(std::string(f[2]).c_str(), "%u:%u", &entry.major, &entry.minor) != 2) continue;
    entry.mount_point = Unescaped(f[4]);
    AddOptions(f[5], entry.options);
    entry.type = Unescaped(f[dash + 1]);
    entry.source = Unescaped(f[dash + 2]);
    if (dash + 3 < f.size()) AddOptions(f[dash + 3], entry.options);
    mounts.push_back(std::move(entry));
  }
  return mounts;
}

const MountEntry* MountOf(const std::vector<MountEntry>& mounts, std::string_view path) {
  const MountEntry* best = nullptr;
  for (const MountEntry& mount : mounts) {
    if (!Above(mount.mount_point, path)) continue;
    // The >= lets a later mount win over an earlier one on the same mount point; a plain > would
    // give the one hidden beneath.
    if (best == nullptr || mount.mount_point.size() >= best->mount_point.size()) best = &mount;
  }
  return best;
}

bool HasOption(const MountEntry& mount, std::string_view option) {
  for (const std::string& have : mount.options) {
    if (option.ends_with('=') ? have.starts_with(option) : have == option) return true;
  }
  return false;
}

std::string OptionValue(const MountEntry& mount, std::string_view name) {
  for (const std::string& have : mount.options) {
    // The size test comes first and keeps the index in range. For "vers=4.2" and the name "vers",
    // the character at 4 is "=" and the value starts at 5. An option written "vers=" gives an
    // empty value too.
    if (have.size() > name.size() && have.starts_with(name) && have[name.size()] == '=')
      return have.substr(name.size() + 1);
  }
  return "";
}

FileSystemKind KindOfMagic(uint64_t f_type) {
  for (const Magic& magic : kMagics) {
    if (magic.number == f_type) return {magic.name, magic.reach};
  }
  char number[32];
  // The widest number takes "0x", 16 digits and the NUL, 19 characters, so the buffer cannot cut
  // it.
  std::snprintf(number, sizeof number, "0x%llX", static_cast<unsigned long long>(f_type));
  return {number, FileSystemReach::kUnknown};
}

FileSystemKind KindOfMount(uint64_t f_type, const MountEntry* mount) {
  FileSystemKind kind = KindOfMagic(f_type);
  if (mount == nullptr) return kind;
  // The number alone cannot tell one FUSE file system from another, so only here may the mount's
  // type change the reach; a type not listed stays kUnknown. In the other branch it changes just
  // the name.
  if (f_type == kFuseMagic) {
    kind.name = mount->type;
    for (const char* shared : kSharedFuse) {
      if (mount->type == shared) kind.reach = FileSystemReach::kShared;
    }
  } else if (!mount->type.empty()) {
    // The mount names the one of ext2, ext3 and ext4, or nfs4 beside nfs.
    kind.name = mount->type;
  }
  return kind;
}

}  // namespace kavro
