// The sysop's options on the real binary: --check on the sample door
// directory and on a deliberately broken one, --help and --version.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "bbs_dir.h"
#include "door_process.h"

namespace kavro_e2e {
namespace {

constexpr unsigned kNobody = 65534;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string Source(const std::string& relative) {
  return std::string(KAVRO_SOURCE_DIR) + "/" + relative;
}

// The bytes of every file in the directory, to show the check wrote none.
std::vector<std::pair<std::string, std::string>> Listing(const BbsDir& bbs) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : std::filesystem::directory_iterator(bbs.path())) {
    const std::string name = entry.path().filename().string();
    files.emplace_back(name, entry.is_regular_file() ? bbs.Read(name) : "(directory)");
  }
  std::sort(files.begin(), files.end());
  return files;
}

struct Ran {
  int code;
  std::string out;
  std::string err;
};

Ran Kavro(const BbsDir& bbs, std::vector<std::string> args, std::optional<unsigned> uid = {},
          std::map<std::string, std::string> env = {}) {
  DoorOptions options;
  options.cwd = bbs.path();
  options.args = std::move(args);
  options.uid = uid;
  options.env = std::move(env);
  DoorProcess door(options);
  int code = door.Wait();
  door.WaitFor("\x01", std::chrono::milliseconds(50));  // collects what is left of the output
  return {code, door.received(), door.stderr_text()};
}

// DOOR32.SYS is the format that hands the line over itself; the others name
// a COM port, which the sample's KAVRO.CFG leaves at /dev/ttyS0.
TEST(CheckOption, TheSampleDirectoryWithEachHostsDoor32SysPasses) {
  struct Case {
    std::string drop;  // under tests/e2e/drop_files
    std::string as;    // the name the host gives it
    std::string format;
  };
  const Case cases[] = {
      {.drop = "synchronet/DOOR32.SYS", .as = "DOOR32.SYS", .format = "DOOR32.SYS"},
      {.drop = "enigma/DOOR32.SYS", .as = "DOOR32.SYS", .format = "DOOR32.SYS"},
      {.drop = "wwiv/door32.sys", .as = "door32.sys", .format = "DOOR32.SYS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drop);
    BbsDir bbs;
    for (const auto& entry : std::filesystem::directory_iterator(Source("sample"))) {
      std::filesystem::copy_file(entry.path(), bbs.File(entry.path().filename().string()));
    }
    std::filesystem::copy_file(Source("tests/e2e/drop_files/" + c.drop), bbs.File(c.as));
    const auto before = Listing(bbs);
    Ran run = Kavro(bbs, {"--check", c.as});
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_TRUE(Has(run.out, "Format:     " + c.format + "\n")) << run.out;
    EXPECT_TRUE(Has(run.out, "Result: a visit could run.\n")) << "not even a warning: " << run.out;
    EXPECT_EQ(Listing(bbs), before);
  }
}

// On the board's files the check shows what Synchronet's user file gave and
// where it came from, and what that turns on; it reads the file, writes none.
TEST(CheckOption, SynchronetsUserFileFiguresAndWhereTheyCameFrom) {
  BbsDir bbs;
  bbs.Write("KAVRO.CFG", "PORT1=STDIO\r\nHOSTB=SYNCHRONET\r\n");
  std::filesystem::create_directories(bbs.File("data/user"));
  std::filesystem::copy_file(Source("tests/e2e/drop_files/synchronet/user.tab"), bbs.File("data/user/user.tab"));
  for (const char* drop : {"DOOR.SYS", "DOOR32.SYS", "SFDOORS.DAT"}) {
    SCOPED_TRACE(drop);
    std::filesystem::copy_file(Source(std::string("tests/e2e/drop_files/synchronet/") + drop), bbs.File(drop),
                               std::filesystem::copy_options::overwrite_existing);
    const auto before = Listing(bbs);
    Ran with = Kavro(bbs, {"--check", drop}, {}, {{"SBBSDATA", bbs.File("data/")}});
    EXPECT_TRUE(Has(with.out, "User file:  " + bbs.File("data/") +
                                  "user/user.tab, record 2: minute bank 30, credits 20,725,760, bytes "
                                  "downloaded today 5,000\n"))
        << with.out;
    EXPECT_TRUE(Has(with.out, "time deposit on")) << with.out;
    EXPECT_TRUE(Has(with.out, "byte deposit on")) << with.out;
    EXPECT_TRUE(Has(with.out, "at most 30 minute(s) can be deposited")) << with.out;
    EXPECT_EQ(Listing(bbs), before);
    Ran without = Kavro(bbs, {"--check", drop});
    EXPECT_TRUE(Has(without.out, "User file:  none read: SBBSDATA is not set, so Synchronet's user file is not read\n"))
        << without.out;
    EXPECT_EQ(Has(without.out, "time deposit on"), std::string(drop) == "DOOR.SYS") << "line 42 gives the bank";
    EXPECT_EQ(Has(without.out, "byte deposit on"), std::string(drop) == "SFDOORS.DAT") << "line 27 gives the credits";
  }
}

TEST(CheckOption, ABrokenSetUpNamesEveryProblemAndFails) {
  BbsDir bbs;
  const std::string data = bbs.File("data");
  std::filesystem::create_directory(data);
  bbs.Write("KAVRO.CFG", "port1=stdio\r\nPORT1 = STDIO\r\nFPATH=" + data + "\r\n");
  // The door runs as the BBS's user; a data directory of another user's
  // that it may not enter is unreadable to it.
  ASSERT_EQ(chmod(bbs.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(data.c_str(), 0), 0);
  std::optional<unsigned> uid;
  if (geteuid() == 0) uid = kNobody;
  const auto before = Listing(bbs);
  Ran run = Kavro(bbs, {"--check", "DOOR.SYS"}, uid);
  chmod(data.c_str(), 0755);
  EXPECT_EQ(run.code, 1) << run.out << run.err;
  const std::string& out = run.out;
  EXPECT_TRUE(Has(out, "PROBLEM: Unable to load BBS file \"DOOR.SYS\".")) << out;
  EXPECT_TRUE(Has(out, "line 1 \"port1=stdio\": keys are upper case (PORT1)")) << out;
  EXPECT_TRUE(Has(out, "line 2 \"PORT1 = STDIO\": blanks around \"=\"")) << out;
  EXPECT_TRUE(Has(out, "PROBLEM: data directory (FPATH) cannot be used: the door may not read it"))
      << out;
  EXPECT_TRUE(Has(out, "Result: a visit could not run")) << out;
  EXPECT_EQ(Listing(bbs), before);
}

// The check reads a port's FD:n as the visit's line opening does: digits
// only. "FD:+2" names no descriptor, so the visit would take it as a device
// path it cannot open, and the check says so, though descriptor 2 is open.
TEST(CheckOption, APortDescriptorIsReadAsTheVisitReadsIt) {
  BbsDir bbs;
  std::vector<std::string> lines = SampleDoorLines();
  lines[8] = bbs.path() + "/";
  bbs.WriteDoorFile(lines);
  for (const char* device : {"FD:2", "FD:+2"}) {
    SCOPED_TRACE(device);
    bbs.Write("KAVRO.CFG", std::string("PORT1=") + device + "\r\n");
    Ran run = Kavro(bbs, {"--check", "SFDOORS.DAT"});
    const bool descriptor = std::string(device) == "FD:2";
    EXPECT_EQ(run.code, descriptor ? 0 : 1) << run.out << run.err;
    EXPECT_EQ(Has(run.out, "PROBLEM: PORT1 names \"FD:+2\""), !descriptor) << run.out;
  }
}

TEST(CheckOption, HelpShowsTheUsageScreenAndVersionTheVersion) {
  BbsDir bbs;
  Ran slash = Kavro(bbs, {"/?"});
  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    Ran help = Kavro(bbs, {option});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out + help.err, slash.out + slash.err);
    EXPECT_TRUE(Has(help.out + help.err, "Usage: ")) << help.out << help.err;
  }
  Ran version = Kavro(bbs, {"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, "KAVRO 2.10/RIP\n");
  Ran bare = Kavro(bbs, {"--check"});
  EXPECT_EQ(bare.code, 1);
  EXPECT_TRUE(Has(bare.err, "Usage: kavro --check DROPFILE")) << bare.err;
}

}  // namespace
}  // namespace kavro_e2e
