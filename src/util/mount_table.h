// What the kernel says about the file system a path lies on, read from
// text: the lines of /proc/self/mountinfo, and the names of statfs's
// f_type numbers. Nothing here touches a file, so every rule can be tested
// on the kernel's text as it stands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kavro {

struct MountEntry {
  unsigned major = 0;
  unsigned minor = 0;
  std::string mount_point;  // escapes (\040 for a blank) undone
  std::string type;         // "ext4", "nfs4", "cifs", "fuse.glusterfs"
  std::string source;       // "/dev/vda", "server:/export", "127.0.0.1:/kavro"
  // The mount's own options, then the file system's ("rw", "nolock",
  // "vers=4.2"), as the kernel lists them.
  std::vector<std::string> options;
};

// Lines that do not have the mountinfo layout are skipped.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

// The mount an absolute path without links lies on: the one with the
// longest mount point above it, the last listed of equals (it is mounted
// over the others). Null when none is (no "/" in the table).
const MountEntry* MountOf(const std::vector<MountEntry>& mounts, std::string_view path);

// Whether the mount has an option: "nolock" matches only "nolock",
// "local_lock=" any value of it.
bool HasOption(const MountEntry& mount, std::string_view option);
// The value of "name=value", empty when the option is not there.
std::string OptionValue(const MountEntry& mount, std::string_view name);

// How far other machines may share a file system.
enum class FileSystemReach : uint8_t {
  kLocal,    // a disk or memory of this machine alone (ext4, xfs, tmpfs, ...)
  kShared,   // a network or cluster file system (NFS, SMB/CIFS, Ceph, GFS2, ...)
  kUnknown,  // FUSE, and every number not known here
};

struct FileSystemKind {
  std::string name;  // "ext4", "nfs", "cifs", "fuse", or the number as 0x... when unknown
  FileSystemReach reach = FileSystemReach::kUnknown;
};

// The kind of statfs's f_type. For FUSE the mount's type tells more
// ("fuse.glusterfs"): see KindOfMount.
FileSystemKind KindOfMagic(uint64_t f_type);
// The kind, with a FUSE file system named by the mount's subtype
// ("fuse.glusterfs") and GlusterFS counted as shared.
FileSystemKind KindOfMount(uint64_t f_type, const MountEntry* mount);

}  // namespace kavro
