// The tested GlusterFS settings against what GlusterFS 10.3 printed for a
// new volume and what its clients' command lines hold, and the NFS and
// CIFS options that keep locks on one machine.
#include "util/cluster_settings.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

// `gluster volume get kavro all` of a volume just made (an excerpt: the
// lines around the settings, the heading and similar names).
constexpr const char* kDefaultVolume =
    "Option                                   Value                                  \n"
    "------                                   -----                                  \n"
    "cluster.lookup-unhashed                  on (DEFAULT)                           \n"
    "performance.quick-read-cache-size        128MB (DEFAULT)                        \n"
    "performance.write-behind-window-size     1MB (DEFAULT)                          \n"
    "client.strict-locks                      off                                    \n"
    "performance.write-behind                 on                                     \n"
    "performance.read-ahead                   off                                    \n"
    "performance.readdir-ahead                off                                    \n"
    "performance.io-cache                     off                                    \n"
    "performance.open-behind                  on                                     \n"
    "performance.quick-read                   on                                     \n"
    "performance.nl-cache                     off                                    \n"
    "performance.stat-prefetch                on                                     \n"
    "performance.nfs.stat-prefetch            off                                    \n";

// Appends to the listing rather than editing it, so it relies on the parser letting a later line
// replace an earlier one. Five lines are enough, as the listing already has read-ahead,
// readdir-ahead and io-cache off. One value is "disable" so that a spelling other than "off" is
// tried too.
std::string WithVolumeSettings(std::string text) {
  for (const char* line : {"performance.stat-prefetch off\n", "performance.quick-read off\n",
                           "performance.write-behind off\n", "performance.open-behind disable\n",
                           "client.strict-locks on\n"})
    text += line;
  return text;
}

TEST(ClusterSettings, ANewVolumeLacksFiveOfTheVolumeSettings) {
  // The listing holds near namesakes such as performance.write-behind-window-size and
  // performance.nfs.stat-prefetch; only a match on the full name gives the expected result.
  const std::map<std::string, std::string> got = ParseGlusterVolumeGet(kDefaultVolume);
  EXPECT_EQ(got.count("Option"), 0u);
  // The "(DEFAULT)" mark and the padding after it must both be gone for these to be equal.
  EXPECT_EQ(got.at("cluster.lookup-unhashed"), "on");
  EXPECT_EQ(got.at("performance.quick-read-cache-size"), "128MB");
  // The expected order is that of GlusterVolumeSettings, not of the listing, where
  // client.strict-locks comes before the others.
  EXPECT_EQ(MissingSettings(GlusterVolumeSettings(), got),
            (std::vector<std::string>{"performance.stat-prefetch is on", "performance.quick-read is on",
                                      "performance.write-behind is on", "performance.open-behind is on",
                                      "client.strict-locks is off"}));
  // A later line is the value in force; booleans in any of GlusterFS's spellings.
  EXPECT_TRUE(MissingSettings(GlusterVolumeSettings(),
                              ParseGlusterVolumeGet(WithVolumeSettings(kDefaultVolume)))
                  .empty());
  // Empty output counts as every setting missing, never as nothing to complain of.
  EXPECT_EQ(MissingSettings(GlusterVolumeSettings(), ParseGlusterVolumeGet("")).size(),
            GlusterVolumeSettings().size());
}

TEST(ClusterSettings, TheMountsOptionsAreReadFromItsClientsCommandLine) {
  // The first line is a daemon whose name merely begins with "glusterfs". The others are clients
  // whose mount points share the prefix "/srv/bbs", so a comparison by prefix would pick the wrong
  // one.
  const std::vector<std::vector<std::string>> command_lines = {
      {"/usr/sbin/glusterfsd", "-s", "vm", "--volfile-id", "kavro.vm.srv-brick"},
      {"/usr/sbin/glusterfs", "--direct-io-mode=enable", "--attribute-timeout=0",
       "--entry-timeout=0", "--negative-timeout=0", "--process-name", "fuse",
       "--volfile-server=127.0.0.1", "--volfile-id=/kavro", "/srv/bbs"},
      {"/usr/sbin/glusterfs", "--process-name", "fuse", "--volfile-server=127.0.0.1",
       "--volfile-id=/kavro", "/srv/bbs2"},
      {"glusterfs", "--attribute-timeout=0.0", "--entry-timeout=1", "--direct-io-mode",
       "/srv/bbs3/"},
  };
  // One map serves all the calls below on purpose. If GlusterClientOptions did not clear it, the
  // zero timeouts read for /srv/bbs would still be there for /srv/bbs2 and hide its missing
  // settings.
  std::map<std::string, std::string> options;
  ASSERT_TRUE(GlusterClientOptions(command_lines, "/srv/bbs", options));
  EXPECT_EQ(options.at("volfile-server"), "127.0.0.1");
  // "--process-name fuse" stands among these arguments and must not upset the reading of the
  // options around it.
  EXPECT_TRUE(MissingSettings(GlusterMountSettings(), options).empty());

  ASSERT_TRUE(GlusterClientOptions(command_lines, "/srv/bbs2", options));
  // This client has options, but none of the required ones, so each is reported as not set, in the
  // table's order.
  EXPECT_EQ(MissingSettings(GlusterMountSettings(), options),
            (std::vector<std::string>{"attribute-timeout is not set", "entry-timeout is not set",
                                      "negative-timeout is not set", "direct-io-mode is not set"}));

  // The command line says "/srv/bbs3/" and the question "/srv/bbs3": trailing slashes do not
  // count.
  ASSERT_TRUE(GlusterClientOptions(command_lines, "/srv/bbs3", options));
  // Two settings pass and are absent from the list: attribute-timeout, whose "0.0" equals the
  // number 0, and direct-io-mode, whose bare flag is stored as "on" and agrees with "enable".
  EXPECT_EQ(MissingSettings(GlusterMountSettings(), options),
            (std::vector<std::string>{"entry-timeout is 1", "negative-timeout is not set"}));

  // "/srv" is a parent of the mount points but not one itself, so it finds no client.
  EXPECT_FALSE(GlusterClientOptions(command_lines, "/srv", options));
  EXPECT_FALSE(GlusterClientOptions(command_lines, "/srv/bbs4", options));
}

TEST(ClusterSettings, TheVolumeIsTheFirstComponentOfTheMountsSource) {
  // The slash after the colon is optional, and a subdirectory with its trailing slash is dropped.
  // A source without a colon, such as a block device, names no volume.
  EXPECT_EQ(GlusterVolumeOf("127.0.0.1:/kavro"), "kavro");
  EXPECT_EQ(GlusterVolumeOf("server1:kavro"), "kavro");
  EXPECT_EQ(GlusterVolumeOf("server1:/kavro/door/"), "kavro");
  EXPECT_EQ(GlusterVolumeOf("/dev/vda"), "");
}

// Each case gives a file system type, its mount options and the options expected back. Where two
// are named, nolock comes before local_lock whatever their order in the mount. The ext4 case
// carries nolock too and expects nothing, because the type decides which options are looked at.
TEST(ClusterSettings, OptionsThatKeepTheLocksOffTheServerAreNamed) {
  struct Case {
    const char* type;
    std::vector<std::string> options;
    std::vector<std::string> named;
  } cases[] = {
      {"nfs", {"rw", "vers=3", "nolock"}, {"nolock"}},
      {"nfs4", {"rw", "local_lock=posix"}, {"local_lock=posix"}},
      {"nfs4", {"rw", "local_lock=all", "nolock"}, {"nolock", "local_lock=all"}},
      {"nfs4", {"rw", "local_lock=none"}, {}},
      {"nfs4", {"rw", "local_lock=flock"}, {}},  // the door's locks are not flock's
      {"cifs", {"rw", "nobrl", "cache=strict"}, {"nobrl"}},
      {"cifs", {"rw", "cache=strict"}, {}},
      {"ext4", {"rw", "nolock"}, {}},
  };
  for (const Case& c : cases) {
    // A fresh entry for each case, so that no options carry over from the one before.
    MountEntry mount;
    mount.type = c.type;
    mount.options = c.options;
    // The type is printed on failure to tell the cases apart.
    EXPECT_EQ(LocalLockOptions(mount), c.named) << c.type;
  }
}

}  // namespace
}  // namespace kavro
