// The mount table as the kernel writes it (lines taken from a machine with
// two GlusterFS mounts of one volume) and the names of statfs's numbers.
#include "util/mount_table.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

// Runs the parser, the mount lookup and the file system names over one fixed text, which the tests
// parse afresh. The order of its lines matters: entries are picked by index, and the tmpfs line
// must stay after the GlusterFS one on the same mount point to count as mounted over it. The
// malformed line stands before the last one, so the parser has to go on after skipping it, and it
// takes up no index: tmpfs is mounts[5].
constexpr const char* kMountInfo =
    "23 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
    "24 23 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:5 - proc proc rw\n"
    "50 23 0:44 / /srv/bbs rw,relatime - fuse.glusterfs 127.0.0.1:/kavro "
    "rw,user_id=0,group_id=0,default_permissions,allow_other,max_read=131072\n"
    "51 23 0:45 / /srv/bbs2 rw,relatime - fuse.glusterfs 127.0.0.1:/kavro/door "
    "rw,user_id=0,group_id=0,default_permissions,allow_other,max_read=131072\n"
    "60 23 0:50 /export /mnt/my\\040board rw,relatime shared:9 master:2 - nfs4 files:/export "
    "rw,vers=4.2,hard,proto=tcp,local_lock=posix,addr=10.0.0.5\n"
    "not a mountinfo line\n"
    "61 23 0:51 / /srv/bbs rw - tmpfs tmpfs rw\n";

TEST(MountTable, ReadsEveryFieldOfTheKernelsLines) {
  const std::vector<MountEntry> mounts = ParseMountInfo(kMountInfo);
  // Seven lines give six entries: "not a mountinfo line" has only four fields.
  ASSERT_EQ(mounts.size(), 6u);
  const MountEntry& gluster = mounts[2];
  EXPECT_EQ(gluster.major, 0u);
  EXPECT_EQ(gluster.minor, 44u);
  EXPECT_EQ(gluster.mount_point, "/srv/bbs");
  EXPECT_EQ(gluster.type, "fuse.glusterfs");
  EXPECT_EQ(gluster.source, "127.0.0.1:/kavro");
  // This option comes from the list after the dash and the next from the one before it, so the
  // pair shows that both lists are kept.
  EXPECT_TRUE(HasOption(gluster, "allow_other"));
  EXPECT_TRUE(HasOption(gluster, "relatime"));  // the mount's own options come first
  // Here shared:9 and master:2 put the dash at index 8, the type at 9 and the source at 10.
  const MountEntry& nfs = mounts[4];  // optional fields before the "-" are skipped
  EXPECT_EQ(nfs.mount_point, "/mnt/my board");
  EXPECT_EQ(nfs.type, "nfs4");
  EXPECT_EQ(nfs.source, "files:/export");
  EXPECT_EQ(OptionValue(nfs, "local_lock"), "posix");
  EXPECT_EQ(OptionValue(nfs, "vers"), "4.2");
  EXPECT_TRUE(HasOption(nfs, "local_lock="));
  // Without a "=" at its end the option must match whole, so the start of "local_lock=posix" is
  // not enough.
  EXPECT_FALSE(HasOption(nfs, "local"));
  EXPECT_EQ(OptionValue(nfs, "nolock"), "");
}

TEST(MountTable, APathLiesOnTheDeepestMountAboveItTheLastMountedOfEquals) {
  const std::vector<MountEntry> mounts = ParseMountInfo(kMountInfo);
  struct Case {
    const char* path;
    const char* mount_point;
    const char* type;
  } cases[] = {
      {"/srv/bbs/door", "/srv/bbs", "tmpfs"},  // mounted over the GlusterFS one
      {"/srv/bbs", "/srv/bbs", "tmpfs"},
      {"/srv/bbs2/data", "/srv/bbs2", "fuse.glusterfs"},
      {"/srv/bbsx", "/", "ext4"},  // a name that merely starts alike is not below it
      {"/mnt/my board/KAVRO.USR", "/mnt/my board", "nfs4"},
      {"/home", "/", "ext4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const MountEntry* mount = MountOf(mounts, c.path);
    ASSERT_NE(mount, nullptr);
    EXPECT_EQ(mount->mount_point, c.mount_point);
    // The mount point alone cannot tell the two mounts on /srv/bbs apart; the type can.
    EXPECT_EQ(mount->type, c.type);
  }
  // The table made here is gone after the statement, so the result is only compared with null,
  // never read.
  EXPECT_EQ(MountOf(ParseMountInfo(""), "/srv"), nullptr);
}

TEST(MountTable, StatfsNumbersAreNamedAndSaidHowFarTheyReach) {
  // The cases hold pointers into this vector, so it has to outlive them and stay unchanged.
  const std::vector<MountEntry> mounts = ParseMountInfo(kMountInfo);
  struct Case {
    uint64_t magic;
    const MountEntry* mount;
    const char* name;
    FileSystemReach reach;
  } cases[] = {
      {0xEF53, nullptr, "ext2/ext3/ext4", FileSystemReach::kLocal},
      {0xEF53, &mounts[0], "ext4", FileSystemReach::kLocal},
      {0x01021994, &mounts[5], "tmpfs", FileSystemReach::kLocal},
      {0x65735546, &mounts[2], "fuse.glusterfs", FileSystemReach::kShared},
      {0x65735546, nullptr, "fuse", FileSystemReach::kUnknown},
      {0x6969, &mounts[4], "nfs4", FileSystemReach::kShared},
      {0xFF534D42, nullptr, "cifs", FileSystemReach::kShared},
      {0x12345678, nullptr, "0x12345678", FileSystemReach::kUnknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A null mount leaves the number's own answer: 0xEF53 is "ext2/ext3/ext4" without a mount and
    // "ext4" with mounts[0].
    const FileSystemKind kind = KindOfMount(c.magic, c.mount);
    EXPECT_EQ(kind.name, c.name);
    EXPECT_EQ(kind.reach, c.reach);
  }
  // A FUSE type outside the shared list must not be taken for local or shared.
  MountEntry other_fuse;
  other_fuse.type = "fuse.bindfs";
  EXPECT_EQ(KindOfMount(0x65735546, &other_fuse).reach, FileSystemReach::kUnknown);
}

}  // namespace
}  // namespace kavro
