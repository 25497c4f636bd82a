// A visit whose journal's lock is dropped under it, as a file server that
// restarts drops every lock: the real door stops at its next transaction,
// writes nothing more, ends as after a failing disk and leaves its journal
// whole; the next visit on this machine finds that process gone and puts
// the visit right once.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bbs_dir.h"
#include "door_process.h"
#include "records.h"

namespace kavro_e2e {
namespace {

// Index 15 is the file's 16th line; ExtraSeconds() reads it to see what the BBS was handed.
constexpr int kExtraSecondsLine = 15;  // 0-based line of the door file
constexpr int kStartMinutes = 20;

struct Step {
  std::string wait_for;
  std::string type;
};

// Deposits five minutes; then asks to withdraw two.
const std::vector<Step> kDeposit = {{"[y/N]", "n"},
                                    {"MAIN MENU >", "t"},
                                    {"(D)eposit or (W)ithdraw: ", "d"},
                                    {"Amount: ", "5\r"},
                                    {"< ENTER >", "\r"},
                                    {"MAIN MENU >", "t"},
                                    {"(D)eposit or (W)ithdraw: ", "w"}};

class LeaseTest : public ::testing::Test {
 protected:
  BbsDir bbs;

  // Also called by hand in the middle of the test to reset the files between visits. The record
  // carries today's day number, so the daily lotto is not offered and kDeposit has no step for it.
  void SetUp() override {
    bbs.Write("KAVRO.CFG", "PORT1=STDIO\r\nHOSTB=OTHER\r\nXFERS=ON\r\n");
    bbs.Write("KAVRO.USR", Record("JOHN DOE", TodaysDayNumber(), 0, kStartMinutes, 0));
    std::vector<std::string> lines = SampleDoorLines();
    // The same name as the key of the KAVRO.USR record, so the visit works on that account.
    lines[1] = "JOHN DOE";
    lines[8] = bbs.path() + "/";
    lines[23] = "1";
    bbs.WriteDoorFile(lines, kDoorFile);
  }
  std::unique_ptr<DoorProcess> Start(std::map<std::string, std::string> env = {}) {
    DoorOptions options;
    options.cwd = bbs.path();
    options.args = {bbs.File(kDoorFile)};
    options.env = std::move(env);
    return std::make_unique<DoorProcess>(options);
  }
  // Returns false at the first text that does not arrive, so the caller can wrap it in ASSERT_TRUE
  // and end the test itself; an ASSERT inside a helper leaves only the helper.
  static bool Run(DoorProcess& door, const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      if (!door.Expect(step.wait_for)) return false;
      door.Type(step.type);
    }
    return true;
  }
  int ExtraSeconds() { return std::stoi(bbs.ReadLines(kDoorFile)[kExtraSecondsLine]); }
  int AccountMinutes() { return MinutesOf(bbs.Read("KAVRO.USR")); }

  static constexpr char kDoorFile[] = "NODE1.DAT";
};

TEST_F(LeaseTest, AVisitWhoseLockIsDroppedStopsAndIsPutRightOnceByTheNext) {
  // How many transactions come before the withdrawal, from a traced run.
  int before = 0;
  {
    auto traced = Start({{"KAVRO_FAULT_TRACE", bbs.File("trace")}});
    ASSERT_TRUE(Run(*traced, kDeposit)) << traced->received();
    ASSERT_TRUE(traced->Expect("Amount: "));
    // Read while the door waits for the amount, so the count leaves out the withdrawal's own
    // entry.
    const std::string trace = bbs.Read("trace");
    for (std::size_t at = trace.find(" journal.lease\n"); at != std::string::npos;
         at = trace.find(" journal.lease\n", at + 1))
      ++before;
    traced->Type("2\r");
    ASSERT_TRUE(Run(*traced, {{"< ENTER >", "\r"}, {"MAIN MENU >", "q"}})) << traced->received();
    ASSERT_EQ(traced->Wait(), 0) << traced->stderr_text();
    ASSERT_GE(before, 1);
  }
  // The traced visit stands: start again from the same files.
  SetUp();
  ASSERT_EQ(AccountMinutes(), kStartMinutes);
  // Taken before the visit, to compare byte for byte afterwards.
  const std::string door_file = bbs.Read(kDoorFile);
  const int extra = ExtraSeconds();

  auto door =
      Start({{"KAVRO_FAULT", "journal.lease@" + std::to_string(before + 1) + ":unlock"}});
  ASSERT_TRUE(Run(*door, kDeposit)) << door->received();
  ASSERT_TRUE(door->Expect("Amount: ")) << door->received() << door->stderr_text();
  door->Type("2\r");
  EXPECT_EQ(door->Wait(), 101) << door->received();
  const std::string sysop = door->stderr_text();
  EXPECT_NE(sysop.find("Runtime error 101"), std::string::npos) << sysop;
  EXPECT_NE(sysop.find("lock on its journal is gone"), std::string::npos) << sysop;
  EXPECT_NE(sysop.find("is kept as it is"), std::string::npos) << sysop;
  EXPECT_NE(door->received().find("please tell the sysop"), std::string::npos)
      << "the caller gets one plain line";
  // 20 + 5 = 25; a withdrawal that went through would have left 23.
  EXPECT_EQ(AccountMinutes(), kStartMinutes + 5) << "the withdrawal wrote nothing";
  EXPECT_EQ(bbs.Read(kDoorFile), door_file) << "nothing handed over";
  ASSERT_TRUE(bbs.Exists("KVRJRNL.1")) << "left for a recovery";
  const std::string journal = bbs.Read("KVRJRNL.1");
  EXPECT_EQ(journal.find("\nP "), std::string::npos) << journal;
  // Counts lines that start with the given kind; the newline in the search keeps matches inside a
  // line out.
  auto lines_of = [&](const std::string& kind) {
    std::size_t n = 0;
    for (std::size_t at = journal.find("\n" + kind); at != std::string::npos;
         at = journal.find("\n" + kind, at + 1))
      ++n;
    return n;
  };
  // Without this, the equality below would also hold for a journal with neither kind, 0 and 0.
  EXPECT_GE(lines_of("B "), 1u) << journal;
  EXPECT_EQ(lines_of("B "), lines_of("D ")) << "nothing begun once the lock was gone: " << journal;

  auto next = Start();
  // Quits without any transfer, so a change in the figures comes from putting the earlier visit
  // right.
  ASSERT_TRUE(Run(*next, {{"[y/N]", "n"}, {"MAIN MENU >", "q"}})) << next->received();
  ASSERT_EQ(next->Wait(), 0) << next->stderr_text();
  // 25 - 5 = 20; a second reversal would leave 15.
  EXPECT_EQ(AccountMinutes(), kStartMinutes) << "the deposit the BBS never saw is reversed";
  EXPECT_EQ(ExtraSeconds(), extra) << "and the BBS keeps what it had";
  EXPECT_FALSE(bbs.Exists("KVRJRNL.1"));
  const std::string usage = bbs.Read("CALLERS.TMP");
  std::size_t reversals = 0;
  for (std::size_t at = usage.find(" reversed: account record"); at != std::string::npos;
       at = usage.find(" reversed: account record", at + 1))
    ++reversals;
  EXPECT_EQ(reversals, 1u) << usage;
}

}  // namespace
}  // namespace kavro_e2e
