// Callers' names end to end: a name too long for a record is turned away
// without touching KAVRO.USR, so two names that share their first 36
// characters never share a balance; a name's control characters reach the
// activity log and the usage log as escapes, its code page 437 letters as
// they are.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bbs_dir.h"
#include "door_process.h"
#include "game_steps.h"
#include "records.h"

namespace kavro_e2e {
namespace {

class NamesTest : public ::testing::Test {
 protected:
  BbsDir bbs;

  void SetUp() override { bbs.Write("KAVRO.CFG", "PORT1=STDIO\r\n"); }

  std::vector<std::string> DoorLines(const std::string& name) {
    std::vector<std::string> lines = SampleDoorLines();
    lines[1] = name;
    lines[8] = bbs.path() + "/";
    return lines;
  }
  std::unique_ptr<DoorProcess> Start(const std::string& name) {
    bbs.WriteDoorFile(DoorLines(name));
    DoorOptions options;
    options.cwd = bbs.path();
    options.args = {bbs.File("SFDOORS.DAT")};
    return std::make_unique<DoorProcess>(options);
  }
};

TEST_F(NamesTest, TwoNamesSharingTheFirst36CharactersNeverReachEachOthersBalance) {
  const std::string owner = "ALEXANDRA KONSTANTINOPOULOU-WHITTAKE";  // 36 characters
  ASSERT_EQ(owner.size(), 36u);
  const std::string usr = Record("SOMEONE ELSE", 7) + Record(owner, 500);
  bbs.Write("KAVRO.USR", usr);

  for (const std::string& longer : {owner + "R", owner + "R-SMITH"}) {
    SCOPED_TRACE(longer);
    auto door = Start(longer);
    const std::vector<std::string> handed = bbs.ReadLines("SFDOORS.DAT");
    ASSERT_TRUE(door->Expect(
        "Your name is too long for the bank's records; please ask the sysop.\n\r"))
        << door->received();
    // The line stays until the caller has read it: a host clears its screen
    // as soon as the door is gone.
    ASSERT_TRUE(door->Expect("< ENTER >")) << door->received();
    door->Type("\r");
    ASSERT_EQ(door->Wait(), 0) << door->stderr_text();
    EXPECT_EQ(door->received().find("Minutes"), std::string::npos) << door->received();
    EXPECT_EQ(door->received().find("500"), std::string::npos);
    EXPECT_EQ(bbs.Read("KAVRO.USR"), usr);  // untouched, byte for byte
    EXPECT_EQ(bbs.ReadLines("SFDOORS.DAT"), handed);
    const std::string log = bbs.Read("CALLERS.TMP");
    EXPECT_NE(log.find(") PA: Name too long for the records (" + std::to_string(longer.size()) +
                       " characters, at most 36): " + longer + "\r\n"),
              std::string::npos)
        << log;
  }

  // The owner's own visit still finds the 500 minutes, and nothing was
  // added for the longer names.
  auto door = Start(owner);
  RunSteps(*door, Greeting(true) + std::vector<Step>{{"MAIN MENU >", "q"}});
  ASSERT_EQ(door->Wait(), 0) << door->stderr_text();
  EXPECT_NE(door->received().find("Minutes: \x1b[1;33m500\n\r"), std::string::npos)
      << door->received();
  const std::string after = bbs.Read("KAVRO.USR");
  ASSERT_EQ(after.size(), 2 * kUsrRecordSize);
  EXPECT_EQ(after.substr(0, kUsrRecordSize), usr.substr(0, kUsrRecordSize));
  EXPECT_EQ(MinutesOf(after.substr(kUsrRecordSize)), 500);
}

TEST_F(NamesTest, ANamesControlCharactersAreLoggedAsEscapesAndItsLettersAsTheyAre) {
  struct Case {
    std::string name;
    std::string logged;
  } cases[] = {
      // Clear the screen, set the window title, CSI in UTF-8, DEL.
      {"EVIL\x1b[2J\x1b]0;OWNED\x07 \xc2\x9b" "1m\x7f",
       "EVIL^[[2J^[]0;OWNED^G \\x9b1m^?"},
      // Code page 437: JOSÉ MÜLLER, ç and ¢ are bytes 80h-9Fh.
      {"JOS\x90 M\x9aLLER \x87\x9b", "JOS\x90 M\x9aLLER \x87\x9b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    auto door = Start(c.name);
    RunSteps(*door, Greeting(true) + std::vector<Step>{{"MAIN MENU >", ""}});
    // The node's activity log while the visit runs, before it is moved.
    const std::string activity = bbs.Read("KVRLOG.2");  // node 2
    door->Type("q");
    ASSERT_EQ(door->Wait(), 0) << door->stderr_text();
    const std::string usage = bbs.Read("CALLERS.TMP");
    for (const std::string* log : {&activity, &usage}) {
      EXPECT_NE(log->find(") User " + c.logged + " entered KAVRO!\r\n"), std::string::npos)
          << *log;
      EXPECT_NE(log->find("PA: New account created for " + c.logged + ".\r\n"), std::string::npos);
    }
    EXPECT_NE(usage.find(") User " + c.logged + " exited KAVRO.\r\n"), std::string::npos);
    for (char control : {'\x1b', '\x07', '\x7f'}) {
      EXPECT_EQ(usage.find(control), std::string::npos) << int{control};
    }
    EXPECT_EQ(usage.find("\xc2\x9b"), std::string::npos);
    bbs.Write("CALLERS.TMP", "");
  }
}

}  // namespace
}  // namespace kavro_e2e
