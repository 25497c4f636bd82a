// The group accounts end to end: a group created, entered and used by the
// real door over KAVRO.GRP and KAVRO.USR, its interest after days, and two
// nodes in one group at once.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bbs_dir.h"
#include "door_process.h"
#include "game_steps.h"
#include "records.h"

namespace kavro_e2e {
namespace {

// Reads the signed 32-bit number at offset 45, least significant byte first, from the first record
// in the string; for a later record, pass a substring that starts there. 5,000 is stored as 88 13
// 00 00: 0x88 + (0x13 << 8) = 136 + 4,864. The cast through uint8_t stops bytes of 0x80 and above
// from being sign-extended into the higher ones.
int32_t BytesOf(const std::string& record) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= static_cast<uint32_t>(static_cast<uint8_t>(record[45 + i])) << (8 * i);
  return static_cast<int32_t>(v);
}

// Each test scripts one or more doors over a single BBS directory, then reads the files they
// leave. Start may be called several times in a test, for visits one after another or for two
// nodes at once.
class GroupsTest : public ::testing::Test {
 protected:
  // As a fixture member it outlives the doors, which are locals of the test body, so a door still
  // running after a failure is killed before its directory object goes.
  BbsDir bbs;

  // A test that needs other settings writes its own KAVRO.CFG before it starts a door.
  void SetUp() override { bbs.Write("KAVRO.CFG", "PORT1=STDIO\r\n"); }

  // The door file is named after the node, NODE1.DAT or NODE2.DAT, so that two doors running at
  // once each have their own. Without `faketime` the door runs on the real clock.
  std::unique_ptr<DoorProcess> Start(const std::string& name, int node = 1,
                                     std::optional<std::string> faketime = std::nullopt) {
    std::vector<std::string> lines = SampleDoorLines();
    lines[1] = name;
    lines[8] = bbs.path() + "/";
    lines[23] = std::to_string(node);
    const std::string file = "NODE" + std::to_string(node) + ".DAT";
    bbs.WriteDoorFile(lines, file);
    DoorOptions options;
    options.cwd = bbs.path();
    options.args = {bbs.File(file)};
    options.faketime = faketime;
    return std::make_unique<DoorProcess>(options);
  }
  // The main menu's G, the group's name and its password.
  static std::vector<Step> EnterGroup(const std::string& name, const std::string& password) {
    // The steps end with the password typed, not accepted. Whether it opened the group shows only
    // in the step that follows.
    return {{"MAIN MENU >", "g"}, {"Enter Group Name ", name + "\r"},
            {"Enter Group Password ", password + "\r"}};
  }
  // Group commands are lines ended by Enter, while the main menu acts on a single key. These steps
  // work only from the group's menu.
  static std::vector<Step> Quit() { return {{"GROUP OPTIONS ", "qp\r"}, {"MAIN MENU >", "q"}}; }
};

TEST_F(GroupsTest, ACallerCreatesAGroupEntersItAndMovesTimeAndBytesBothWays) {
  // The caller's 100 minutes and 5,000 bytes are the limits the deposit prompts must quote below.
  bbs.Write("KAVRO.USR", Record("JOHN DOE", 0, 0, 100, 5000));
  {
    auto door = Start("JOHN DOE");
    // Steps match in order, each after the text of the one before; an empty second string only
    // checks that the text came and types nothing. The script takes each refusal before the
    // accepted entry: unequal passwords are asked for again, while a wrong group password leads
    // back to the main menu, where EnterGroup begins. The name typed as "alpha" comes back as
    // ALPHA.
    RunSteps(*door,
             Greeting(true) +
                 std::vector<Step>{
                     {"MAIN MENU >", "g"},
                     {"Enter Group Name ", "alpha\r"},
                     {"Unable to find \"ALPHA\".  Type YES to create ", "yes\r"},
                     {"Enter new password  ", "ONE\r"},
                     {"Verify new password ", "TWO\r"},
                     {"Passwords don't match!", ""},
                     {"Enter new password  ", "SECRET\r"},
                     {"Verify new password ", "SECRET\r"},
                     {"Saving Password, re-enter for Group Account access.", ""},
                     {"Enter Group Password ", "WRONG\r"},
                     {"Incorrect password!", ""},
                     {"< ENTER >", "\r"},
                 } +
                 EnterGroup("ALPHA", "SECRET") +
                 std::vector<Step>{
                     // A new group was last accessed today, by nobody yet.
                     {"Account was last accessed 0 day(s) ago, by \n\r", ""},
                     {"  <CP>..Change Password", ""},
                     {"GROUP OPTIONS ", "tw\r"},
                     {"You don't have anything to withdraw!", ""},
                     {"< ENTER >", "\r"},
                     {"GROUP OPTIONS ", "td\r"},
                     {"You may deposit up to 100 minute(s) into the Group Account.", ""},
                     {"Amount: ", "30\r"},
                     {"      Minutes: \x1b[1;33m30\n\r", ""},
                     {"GROUP OPTIONS ", "tw\r"},
                     {"You may withdraw up to 30 minute(s) from the Group Account.", ""},
                     {"Amount: ", "31\r"},
                     {"More than available!", ""},
                     {"< ENTER >", "\r"},
                     {"GROUP OPTIONS ", "tw\r"},
                     {"Amount: ", "10\r"},
                     {"GROUP OPTIONS ", "bd\r"},
                     {"You may deposit up to 5,000 byte(s) into the Group Account.", ""},
                     {"Amount: ", "2000\r"},
                     {"GROUP OPTIONS ", "bw\r"},
                     {"Amount: ", "3000\r"},
                     {"More than available!", ""},
                     {"< ENTER >", "\r"},
                     {"GROUP OPTIONS ", "bw\r"},
                     {"Amount: ", "500\r"},
                     {"GROUP OPTIONS ", "cp\r"},
                     {"Enter New Password...: ", "NEWER\r"},
                     {"Verify New Password..: ", "NEWER\r"},
                     {"Password Updated.", ""},
                     {"< ENTER >", "\r"},
                 } +
                 Quit());
    // A failed step leaves RunSteps but not the test, so control still gets here, and Wait kills a
    // door that is stuck. Waiting also makes sure the door has finished with its files before they
    // are read.
    ASSERT_EQ(door->Wait(), 0) << door->stderr_text();
    EXPECT_EQ(door->received().find("SECRET"), std::string::npos);  // entry shows X
  }
  const std::string usr = bbs.Read("KAVRO.USR");
  // The refused withdrawal of 31 must not count: 100 - 30 + 10 = 80 stay with the caller and 20
  // with the group. For bytes it is 3,500 and 1,500. The next visit checks the group's share.
  EXPECT_EQ(MinutesOf(usr), 100 - 30 + 10);
  EXPECT_EQ(BytesOf(usr), 5000 - 2000 + 500);
  const std::string grp = bbs.Read("KAVRO.GRP");
  ASSERT_EQ(grp.size(), 128u);
  // The rejected entries ONE and TWO are looked for as well. Neither ALPHA nor JOHN DOE contains
  // any of these words, so a hit points to a password stored as typed.
  for (const char* password : {"SECRET", "NEWER", "ONE", "TWO"})
    EXPECT_EQ(grp.find(password), std::string::npos) << password;

  // The old password no longer opens it; the new one does, and the group
  // remembers who was last in.
  auto again = Start("JOHN DOE");
  // This is the caller's second visit of the day, so no lotto question comes; with Greeting(true)
  // the script would wait for it in vain.
  RunSteps(*again, Greeting(false) + EnterGroup("ALPHA", "SECRET") +
                       std::vector<Step>{{"Incorrect password!", ""}, {"< ENTER >", "\r"}} +
                       EnterGroup("ALPHA", "NEWER") +
                       std::vector<Step>{
                           {"Account was last accessed 0 day(s) ago, by JOHN DOE\n\r", ""},
                           {"      Minutes: \x1b[1;33m20\n\r", ""},
                           {"      Bytes  : \x1b[1;33m1,500\n\r", ""},
                       } +
                       Quit());
  ASSERT_EQ(again->Wait(), 0) << again->stderr_text();
  // The log is read after the second visit but must still hold the creation and the deposit from
  // the first, so a visit has to add to it, not replace it.
  const std::string log = bbs.Read("CALLERS.TMP");
  EXPECT_NE(log.find("GA: New Account ALPHA created."), std::string::npos) << log;
  EXPECT_NE(log.find("GA: Password failure for Group Account ALPHA"), std::string::npos) << log;
  EXPECT_NE(log.find("GA: Deposited 30 minute(s) to ALPHA."), std::string::npos) << log;
}

TEST_F(GroupsTest, WithBytesOffTheGroupShowsNoBytesAndRefusesByteCommands) {
  bbs.Write("KAVRO.CFG", "PORT1=STDIO\r\nBYTES=0\r\n");
  bbs.Write("KAVRO.USR", Record("JOHN DOE", 0, 0, 100, 5000));
  auto door = Start("JOHN DOE");
  // Enter alone is a valid password, both to create the group and to open it. The byte command is
  // typed although the menu does not list it, to show that it is refused and not merely hidden.
  RunSteps(*door, Greeting(true) +
                      std::vector<Step>{
                          {"MAIN MENU >", "g"},
                          {"Enter Group Name ", "BETA\r"},
                          {"Type YES to create ", "YES\r"},
                          {"Enter new password  ", "\r"},
                          {"Verify new password ", "\r"},
                          {"Enter Group Password ", "\r"},
                          {"      Bytes  : \x1b[1;30mN/A\n\r", ""},
                          {"GROUP OPTIONS ", "bd\r"},
                          {"Invalid Command.", ""},
                          {"< ENTER >", "\r"},
                      } +
                      Quit());
  ASSERT_EQ(door->Wait(), 0) << door->stderr_text();
  EXPECT_EQ(door->received().find("<BD>..Byte Deposit"), std::string::npos);
  // Turning bytes off must leave the balance already in the caller's record as it was.
  EXPECT_EQ(BytesOf(bbs.Read("KAVRO.USR")), 5000);
}

TEST_F(GroupsTest, AWeekLaterTheGroupHasEarnedItsInterest) {
  if (FakeTimeLibrary().empty()) GTEST_SKIP() << "faketime is not installed";
  bbs.Write("KAVRO.USR", Record("JOHN DOE", 0, 0, 2000, 0));
  {
    // "+0" shifts nothing, but puts this visit on the same faked clock as the later one.
    auto door = Start("JOHN DOE", 1, "+0");
    RunSteps(*door, Greeting(true) +
                        std::vector<Step>{
                            {"MAIN MENU >", "g"},
                            {"Enter Group Name ", "GAMMA\r"},
                            {"Type YES to create ", "YES\r"},
                            {"Enter new password  ", "PW\r"},
                            {"Verify new password ", "PW\r"},
                            {"Enter Group Password ", "PW\r"},
                            {"GROUP OPTIONS ", "td\r"},
                            {"Amount: ", "1000\r"},
                        } +
                        Quit());
    ASSERT_EQ(door->Wait(), 0) << door->stderr_text();
  }
  // 5% a week, compounded daily: 1,000 * e^0.05.
  auto later = Start("JOHN DOE", 1, "+7d");
  // Seven days on it is again a first visit of the day, so the lotto is offered. The interest
  // shows on entry, before any command. 1,000 * e^0.05 is 1,051.27, shown as 1,051; simple
  // interest of 5% would give 1,050, so the figure tells the two apart.
  RunSteps(*later, Greeting(true) + EnterGroup("GAMMA", "PW") +
                       std::vector<Step>{
                           {"Account was last accessed 7 day(s) ago, by JOHN DOE\n\r", ""},
                           {"      Minutes: \x1b[1;33m1,051\n\r", ""},
                       } +
                       Quit());
  ASSERT_EQ(later->Wait(), 0) << later->stderr_text();
}

TEST_F(GroupsTest, TwoNodesInOneGroupAtOnceLeaveBothDeposits) {
  // ANN's record comes first and BOB's second; the checks at the end rely on this order.
  bbs.Write("KAVRO.USR", Record("ANN", 0, 0, 100, 0) + Record("BOB", 0, 0, 100, 0));
  {
    // ANN makes the group in a visit of its own and leaves it empty, so that later both nodes only
    // have to enter it.
    auto door = Start("ANN", 1);
    RunSteps(*door, Greeting(true) +
                        std::vector<Step>{
                            {"MAIN MENU >", "g"},
                            {"Enter Group Name ", "TEAM\r"},
                            {"Type YES to create ", "YES\r"},
                            {"Enter new password  ", "PW\r"},
                            {"Verify new password ", "PW\r"},
                            {"Enter Group Password ", "PW\r"},
                        } +
                        Quit());
    ASSERT_EQ(door->Wait(), 0) << door->stderr_text();
  }
  // Both nodes are in the group's menu before either deposits.
  auto ann = Start("ANN", 1);
  auto bob = Start("BOB", 2);
  // ANN has already called today to create the group, BOB has not, hence the different greetings.
  // The doors run side by side, but the test drives them in turn, which fixes the order of the
  // deposits.
  RunSteps(*ann, Greeting(false) + EnterGroup("TEAM", "PW"));
  RunSteps(*bob, Greeting(true) + EnterGroup("TEAM", "PW"));
  // Each deposit is in the file once its node shows the group again.
  RunSteps(*ann, {{"GROUP OPTIONS ", "td\r"},
                  {"Amount: ", "40\r"},
                  {"      Minutes: \x1b[1;33m40\n\r", ""}});
  // BOB's node must add to what the file holds now: 40 + 25 = 65. Adding to the empty balance from
  // before ANN's deposit would show 25 and lose her 40.
  RunSteps(*bob, {{"GROUP OPTIONS ", "td\r"},
                  {"Amount: ", "25\r"},
                  {"      Minutes: \x1b[1;33m65\n\r", ""}});
  // Each node's withdrawal offer is checked against the file, not its copy.
  RunSteps(*ann, {{"GROUP OPTIONS ", "tw\r"},
                  {"You may withdraw up to 65 minute(s) from the Group Account.", ""},
                  {"Amount: ", "0\r"}});
  // Answering the offer with 0 moved nothing and left ANN at the group's menu, where Quit has to
  // start.
  RunSteps(*ann, Quit());
  RunSteps(*bob, Quit());
  ASSERT_EQ(ann->Wait(), 0) << ann->stderr_text();
  ASSERT_EQ(bob->Wait(), 0) << bob->stderr_text();

  // A new process has no earlier copy of the group, so the 65 it shows comes from the file.
  auto check = Start("ANN", 1);
  RunSteps(*check, Greeting(false) + EnterGroup("TEAM", "PW") +
                       std::vector<Step>{{"      Minutes: \x1b[1;33m65\n\r", ""}} + Quit());
  ASSERT_EQ(check->Wait(), 0) << check->stderr_text();
  const std::string usr = bbs.Read("KAVRO.USR");
  // ANN keeps 100 - 40 = 60 and BOB 100 - 25 = 75; with the group's 65 that makes the 200 minutes
  // they began with.
  EXPECT_EQ(MinutesOf(usr), 60);
  EXPECT_EQ(MinutesOf(usr.substr(kUsrRecordSize)), 75);
}

}  // namespace
}  // namespace kavro_e2e
