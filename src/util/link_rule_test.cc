// Which links a file the BBS reads back is written through: the link and
// its file the door's user's, one step, in a directory no one else may
// write in.
#include "util/link_rule.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "testing/temp_dir.h"

namespace kavro {
namespace {

constexpr uid_t kNobody = 65534;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(LinkRuleTest, OnlyALinkOfTheDoorsUserStraightToItsFileInADirectoryOfItsOwnIsFollowed) {
  TempDir node;  // where the BBS writes the drop file
  TempDir real;  // where the sysop keeps it
  struct Case {
    const char* dir;   // under real, made with this mode
    mode_t mode;
    const char* link;  // what the link SFDOORS.DAT says, relative to real
    std::string why;   // part of the refusal; empty: followed
  };
  const Case cases[] = {
      {.dir = "own", .mode = 0755, .link = "own/SFDOORS.DAT", .why = ""},
      {.dir = "sticky", .mode = 01777, .link = "sticky/SFDOORS.DAT", .why = ""},
      {.dir = "group", .mode = 0775, .link = "group/SFDOORS.DAT", .why = "others may write in"},
      {.dir = "other", .mode = 0757, .link = "other/SFDOORS.DAT", .why = "others may write in"},
      {.dir = "chain", .mode = 0755, .link = "chain/LINK", .why = "to another link"},
      {.dir = "gone", .mode = 0755, .link = "gone/MISSING", .why = "which does not exist"},
      {.dir = "subdir", .mode = 0755, .link = "subdir/D", .why = "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    const std::string dir = real.File(c.dir);
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    real.Write(std::string(c.dir) + "/SFDOORS.DAT", "drop");
    ASSERT_EQ(mkdir((dir + "/D").c_str(), 0700), 0);
    ASSERT_EQ(symlink((dir + "/SFDOORS.DAT").c_str(), (dir + "/LINK").c_str()), 0);
    ASSERT_EQ(chmod(dir.c_str(), c.mode), 0);
    const std::string name = node.File("SFDOORS.DAT");
    unlink(name.c_str());
    ASSERT_EQ(symlink(real.File(c.link).c_str(), name.c_str()), 0);
    const Replaced replaced = ReplacedFile(name);
    EXPECT_TRUE(replaced.through_link);
    if (c.why.empty()) {
      EXPECT_TRUE(replaced.ok()) << replaced.refusal;
      EXPECT_EQ(replaced.path, real.File(c.link));
    } else {
      EXPECT_FALSE(replaced.ok());
      EXPECT_TRUE(Has(replaced.refusal, c.why)) << replaced.refusal;
    }
  }
}

TEST(LinkRuleTest, ANameThatIsNoLinkIsReplacedItselfFoundInAnyCase) {
  TempDir node;
  node.Write("door32.sys", "drop");
  const Replaced plain = ReplacedFile(node.File("DOOR32.SYS"));
  EXPECT_TRUE(plain.ok());
  EXPECT_FALSE(plain.through_link);
  EXPECT_EQ(plain.path, node.File("door32.sys"));
  const Replaced missing = ReplacedFile(node.File("MODUSER.DAT"));
  EXPECT_TRUE(missing.ok());
  EXPECT_EQ(missing.path, node.File("MODUSER.DAT"));
}

// A relative link leads from its own directory, and links among the
// directories above the file are followed: the directory is judged as the
// path reaches it.
TEST(LinkRuleTest, ARelativeLinkAndLinkedDirectoriesAboveTheFileAreFollowed) {
  TempDir bbs;
  ASSERT_EQ(mkdir(bbs.File("nodes").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(bbs.File("nodes/node1").c_str(), 0755), 0);
  ASSERT_EQ(symlink("nodes", bbs.File("current").c_str()), 0);
  bbs.Write("nodes/node1/SFDOORS.DAT", "drop");
  ASSERT_EQ(mkdir(bbs.File("door").c_str(), 0755), 0);
  ASSERT_EQ(symlink("../current/node1/SFDOORS.DAT", bbs.File("door/SFDOORS.DAT").c_str()), 0);
  const Replaced replaced = ReplacedFile(bbs.File("door/SFDOORS.DAT"));
  EXPECT_TRUE(replaced.ok()) << replaced.refusal;
  char* real = realpath(bbs.File("nodes/node1/SFDOORS.DAT").c_str(), nullptr);
  ASSERT_NE(real, nullptr);
  EXPECT_EQ(replaced.path, real);
  free(real);
}

// Changing who owns a file needs root; run as another user, the test says
// so and checks nothing.
TEST(LinkRuleTest, ALinkFileOrDirectoryOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  TempDir node;
  TempDir real;
  struct Case {
    const char* owned_by_nobody;  // "link", "file" or "dir"
    const char* why;
  };
  const Case cases[] = {
      {.owned_by_nobody = "link", .why = "symbolic link that belongs to uid 65534"},
      {.owned_by_nobody = "file", .why = "which belongs to uid 65534"},
      {.owned_by_nobody = "dir", .why = "a directory that belongs to uid 65534"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owned_by_nobody);
    const std::string dir = real.File(c.owned_by_nobody);
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    real.Write(std::string(c.owned_by_nobody) + "/SFDOORS.DAT", "drop");
    const std::string name = node.File("SFDOORS.DAT");
    unlink(name.c_str());
    ASSERT_EQ(symlink((dir + "/SFDOORS.DAT").c_str(), name.c_str()), 0);
    const std::string what = c.owned_by_nobody;
    const std::string owned = what == "link" ? name : what == "file" ? dir + "/SFDOORS.DAT" : dir;
    ASSERT_EQ(lchown(owned.c_str(), kNobody, kNobody), 0);
    const Replaced replaced = ReplacedFile(name);
    EXPECT_FALSE(replaced.ok());
    EXPECT_TRUE(Has(replaced.refusal, c.why)) << replaced.refusal;
    EXPECT_TRUE(Has(replaced.refusal, "not to the door's user (uid 0)")) << replaced.refusal;
  }
}

}  // namespace
}  // namespace kavro
