// DOS names over a real directory tree in a temporary directory.
#include "util/dos_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace kavro {
namespace {

// The tests run ResolveDosPath and FileExists against real entries on disk, since both work by
// lstat and by reading directories. SetUp makes a fresh directory for each test and keeps its path
// in root_ with a slash at the end, so a relative name can be appended as it is. Make and MakeDir
// fill the tree beneath it, and TearDown removes it with all it holds.
class DosPathTest : public testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/kavro-dospath-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    root_ = std::string(templ) + "/";
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // Missing parent directories are made first, because ofstream creates the file but not the
  // directories above it. The contents do not matter: the lookups never open a file.
  std::string Make(const std::string& relative) {
    std::string path = root_ + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "x";
    return path;
  }
  std::string MakeDir(const std::string& relative) {
    std::filesystem::create_directories(root_ + relative);
    return root_ + relative;
  }

  std::string root_;
};

TEST_F(DosPathTest, ResolvesNamesWithoutRegardToCase) {
  Make("KAVRO.USR");
  Make("azlotto.rip");
  Make("data/SUB/File.txt");
  struct Case {
    const char* asked;
    const char* found;
  };
  const Case cases[] = {
      {.asked = "KAVRO.USR", .found = "KAVRO.USR"},
      {.asked = "kavro.usr", .found = "KAVRO.USR"},
      {.asked = "AZLOTTO.RIP", .found = "azlotto.rip"},
      {.asked = "Data/sub/FILE.TXT", .found = "data/SUB/File.txt"},
      {.asked = "DATA/SUB/", .found = "data/SUB/"},
      {.asked = "data//SUB/file.txt", .found = "data//SUB/File.txt"},
      {.asked = "DATA/new.dat", .found = "data/new.dat"},  // a file to be created keeps its name
      {.asked = "nodir/KAVRO.USR", .found = "nodir/KAVRO.USR"},
      {.asked = "DATA/NOSUB/File.txt", .found = "data/NOSUB/File.txt"},
  };
  // "DATA/new.dat" shows the partial result: DATA becomes data, nothing there matches new.dat, and
  // the rest is appended as written. The empty components in "data//SUB" and after "DATA/SUB/" are
  // not looked up, so their slashes survive.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    EXPECT_EQ(ResolveDosPath(root_ + c.asked), root_ + c.found);
  }
  EXPECT_EQ(ResolveDosPath(""), "");
}

TEST_F(DosPathTest, ExactNameWinsAndTheChoiceIsStable) {
  Make("kavro.usr");
  Make("Kavro.usr");
  EXPECT_EQ(ResolveDosPath(root_ + "kavro.usr"), root_ + "kavro.usr");
  EXPECT_EQ(ResolveDosPath(root_ + "Kavro.usr"), root_ + "Kavro.usr");
  // Neither file has this spelling, so the smallest matching name is taken: 'K' (0x4B) sorts
  // before 'k' (0x6B), which gives Kavro.usr in whatever order the directory lists them.
  EXPECT_EQ(ResolveDosPath(root_ + "KAVRO.USR"), root_ + "Kavro.usr");
}

TEST_F(DosPathTest, RelativePathsResolveInTheCurrentDirectory) {
  Make("door/KAVRO.CFG");
  // The working directory belongs to the whole process, so it is saved here and put back before
  // TearDown deletes the tree the test stands in.
  char* saved = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(root_.c_str()), 0);
  EXPECT_EQ(ResolveDosPath("kavro.cfg"), "kavro.cfg");  // not in this directory
  EXPECT_EQ(ResolveDosPath("DOOR/kavro.cfg"), "door/KAVRO.CFG");
  EXPECT_TRUE(FileExists("Door/Kavro.Cfg"));
  EXPECT_TRUE(FileExists("door"));
  ASSERT_EQ(chdir("door"), 0);
  EXPECT_EQ(ResolveDosPath("kavro.cfg"), "KAVRO.CFG");
  EXPECT_TRUE(FileExists("*.CFG"));
  ASSERT_EQ(chdir(saved), 0);
  free(saved);
}

TEST_F(DosPathTest, FileExistsForAnyKindOfEntry) {
  Make("KAVRO.USR");
  MakeDir("SubDir");
  // The link's target does not exist, yet the link counts as an entry because lstat looks at the
  // link itself.
  ASSERT_EQ(symlink("missing-target", (root_ + "dangling").c_str()), 0);
  ASSERT_EQ(mkfifo((root_ + "fifo").c_str(), 0600), 0);
  struct Case {
    const char* path;
    bool exists;
  };
  const Case cases[] = {
      {.path = "KAVRO.USR", .exists = true},    {.path = "kavro.usr", .exists = true},
      {.path = "SUBDIR", .exists = true},       {.path = "subdir/", .exists = true},
      {.path = "dangling", .exists = true},     {.path = "FIFO", .exists = true},
      {.path = "KAVRO.LTO", .exists = false},   {.path = "nodir/KAVRO.USR", .exists = false},
      {.path = "KAVRO.USR/x", .exists = false},
  };
  // For "KAVRO.USR/x" the first component exists but is a file, so opening it as a directory
  // fails, no name is found and the answer is false.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FileExists(root_ + c.path), c.exists);
  }
  EXPECT_FALSE(FileExists(""));
}

TEST_F(DosPathTest, FileExistsWithWildcards) {
  Make("AZLOTTO.RIP");
  Make("KVRMAIN");
  MakeDir("empty");
  struct Case {
    const char* pattern;
    bool exists;
  };
  const Case cases[] = {
      {.pattern = "*.rip", .exists = true},
      {.pattern = "azlotto.*", .exists = true},
      {.pattern = "?ZLOTTO.RIP", .exists = true},
      {.pattern = "A*O.R?P", .exists = true},
      {.pattern = "*", .exists = true},
      {.pattern = "*.*", .exists = true},
      {.pattern = "kvrmain.*", .exists = true},
      {.pattern = "KVR*", .exists = true},
      {.pattern = "*.ANS", .exists = false},
      {.pattern = "???LOTTO.RIP", .exists = false},
      {.pattern = "AZLOTTO.RIP?", .exists = false},
      {.pattern = "empty/*", .exists = false},
      {.pattern = "empty/*.*", .exists = false},
      {.pattern = "nodir/*", .exists = false},
      {.pattern = "EMPTY", .exists = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(FileExists(root_ + c.pattern), c.exists);
  }
}

TEST_F(DosPathTest, WildcardsInLongNamesStayQuick) {
  Make(std::string(200, 'a'));
  std::string pattern;
  // Forty stars against 200 equal letters would take exponential time if each star were retried.
  // Only the last one is: with "b" added it starts at position 40 and gives up after 160 steps.
  for (int i = 0; i < 40; ++i) pattern += "a*";
  EXPECT_FALSE(FileExists(root_ + pattern + "b"));
  EXPECT_TRUE(FileExists(root_ + pattern));
}

}  // namespace
}  // namespace kavro
