// A full disk under the door's data directory: the door says so, ends with
// the disk-write error number, and no caller's record is lost. The data
// directory is a small tmpfs mounted for the test (root only).
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "bbs_dir.h"
#include "door_process.h"
#include "records.h"

namespace kavro_e2e {
namespace {

class FullDiskTest : public ::testing::Test {
 protected:
  BbsDir bbs;
  std::string data;

  void SetUp() override {
    data = bbs.File("data");
    mkdir(data.c_str(), 0755);
    if (mount("tmpfs", data.c_str(), "tmpfs", 0, "size=64k") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    mounted_ = true;
    // A host that reads the door file back (HOSTB=OTHER, XFERS=ON): SFDOORS.DAT
    // alone names one that cannot take a time deposit.
    bbs.Write("KAVRO.CFG", "PORT1=STDIO\r\nHOSTB=OTHER\r\nXFERS=ON\r\nFPATH=" + data + "\r\n");
    std::vector<std::string> lines = SampleDoorLines();
    lines[8] = bbs.path() + "/";
    bbs.WriteDoorFile(lines);
  }
  void TearDown() override {
    if (mounted_) umount2(data.c_str(), MNT_DETACH);
  }
  // Writes records for other callers, then fills what is left of the disk.
  void StoreOthersAndFill(const std::string& records) {
    bbs.Write("data/KAVRO.USR", records);
    std::ofstream filler(data + "/FILLER", std::ios::binary);
    std::string block(1024, 'x');
    while (filler.write(block.data(), block.size())) {
    }
  }
  DoorOptions Options() {
    DoorOptions options;
    options.cwd = bbs.path();
    options.args = {bbs.File("SFDOORS.DAT")};
    return options;
  }
  bool mounted_ = false;
};

std::string OtherCallers() {
  std::string records;
  for (const char* name : {"ANN", "BOB"}) records += Record(name, 7);
  return records;
}

TEST_F(FullDiskTest, ANewAccountOnAFullDiskEndsWithTheWriteErrorAndKeepsEveryRecord) {
  StoreOthersAndFill(OtherCallers());
  const std::string door_file = bbs.Read("SFDOORS.DAT");
  DoorProcess door(Options());
  EXPECT_EQ(door.Wait(), 101) << door.received();
  EXPECT_NE(door.stderr_text().find("Runtime error 101"), std::string::npos) << door.stderr_text();
  // The sysop's line names the file the disk refused (the activity log,
  // the first the visit writes), and why.
  EXPECT_NE(door.stderr_text().find("kavro: node 2: the visit of JOHN DOE: cannot write " + data + "/KVRLOG.2: " +
                                    std::strerror(ENOSPC) + " (the door runs as " + DoorUser() +
                                    "); exit code 101\n"),
            std::string::npos)
      << door.stderr_text();
  // The node's journal cannot be made on the full disk, so the visit ends
  // before it creates an account.
  EXPECT_EQ(door.received().find("Creating new account"), std::string::npos) << door.received();
  std::string usr = bbs.Read("data/KAVRO.USR");
  EXPECT_EQ(usr.substr(0, 122), OtherCallers());
  EXPECT_EQ(usr.size() % kUsrRecordSize, 0u);
  EXPECT_EQ(bbs.Read("SFDOORS.DAT"), door_file);
}

TEST_F(FullDiskTest, ADiskThatFillsDuringTheVisitStillTakesTheCallersSave) {
  std::string records = OtherCallers();
  records.insert(kUsrRecordSize, Record("JOHN DOE", 0));  // ANN, JOHN DOE, BOB
  bbs.Write("data/KAVRO.USR", records);
  DoorProcess door(Options());
  ASSERT_TRUE(door.Expect("[y/N]"));
  door.Type("n");
  // The first visit of the day offers the daily lotto.
  ASSERT_TRUE(door.Expect("Daily Lotto? "));
  door.Type("n");
  ASSERT_TRUE(door.Expect("MAIN MENU >"));
  StoreOthersAndFill(records);
  door.Type("t");
  ASSERT_TRUE(door.Expect("(D)eposit or (W)ithdraw: "));
  door.Type("d");
  ASSERT_TRUE(door.Expect("Amount: "));
  door.Type("5\r");
  ASSERT_TRUE(door.Expect("< ENTER >"));
  door.Type("\r");
  ASSERT_TRUE(door.Expect("MAIN MENU >"));
  door.Type("q");
  int code = door.Wait();
  std::string usr = bbs.Read("data/KAVRO.USR");
  ASSERT_EQ(usr.size(), 183u);
  EXPECT_EQ(usr.substr(0, 61), records.substr(0, 61));
  EXPECT_EQ(usr.substr(122), records.substr(122));
  EXPECT_EQ(static_cast<uint8_t>(usr[61 + 41]), 5) << "the caller's deposit";
  EXPECT_EQ(code, 0) << door.stderr_text();
  EXPECT_EQ(bbs.ReadLines("SFDOORS.DAT")[15], "-300");
}

}  // namespace
}  // namespace kavro_e2e
