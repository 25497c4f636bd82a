// The bank end to end: accounts created and found in KAVRO.USR, minutes and
// bytes moved between the BBS and the account, the usage log, and many
// nodes on the same files at once.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <thread>

#include "bbs_dir.h"
#include "door_process.h"
#include "records.h"

namespace kavro_e2e {
namespace {

using namespace std::chrono_literals;

// One exchange with the door. An empty type marks a step that is there only to see its text
// arrive, in its place between the steps around it.
struct Step {
  std::string wait_for;
  std::string type;
};

class BankTest : public ::testing::Test {
 protected:
  BbsDir bbs;

  // The host of these visits reads the door file's figures back, as the
  // sysop tells the door with HOSTB=OTHER and XFERS=ON (SFDOORS.DAT alone
  // names a host that reads MODUSER.DAT instead and cannot take a time
  // deposit off the caller).
  void SetUp() override {
    // Write replaces the whole file, so a test that needs another setting has to repeat these
    // three lines with its own, as the daily limit test does.
    bbs.Write("KAVRO.CFG", "PORT1=STDIO\r\nHOSTB=OTHER\r\nXFERS=ON\r\n");
  }

  // A caller's door file, named for its node.
  std::string DoorFile(const std::string& name, int node, int32_t bytes_used = 2500,
                       const std::string& security = "20") {
    // The indexes count from 0: the name is the file's 2nd line, the BBS directory the 9th, the
    // bytes used the 28th. The directory must be this test's own, because CALLERS.TMP is read back
    // from there.
    std::vector<std::string> lines = SampleDoorLines();
    lines[1] = name;
    lines[8] = bbs.path() + "/";
    lines[10] = security;
    lines[23] = std::to_string(node);
    lines[27] = std::to_string(bytes_used);
    // A file for each node lets sixteen doors run in one directory without overwriting each
    // other's figures.
    std::string file = "NODE" + std::to_string(node) + ".DAT";
    bbs.WriteDoorFile(lines, file);
    return file;
  }
  std::unique_ptr<DoorProcess> Start(const std::string& door_file) {
    DoorOptions options;
    options.cwd = bbs.path();
    options.args = {bbs.File(door_file)};
    return std::make_unique<DoorProcess>(options);
  }
  // Each step waits for its text after the previous step's, then types.
  static void Run(DoorProcess& door, const std::vector<Step>& steps) {
    // The order of the steps is checked too, since a text that came before the previous match does
    // not count. A failed assertion returns from Run alone: the test body goes on to its own Wait
    // and checks.
    for (const Step& step : steps) {
      ASSERT_TRUE(door.Expect(step.wait_for)) << "waiting for " << step.wait_for << "\n"
                                              << door.received() << door.stderr_text();
      door.Type(step.type);
    }
  }
  // Answers the greeting's question and, on the caller's first visit of
  // the day, declines the daily lotto; the menu is next.
  static std::vector<Step> Enter() { return {{"[y/N]", "n"}, {"Daily Lotto? ", "n"}}; }
  // For a caller whose record already carries today's date. Enter would wait here for a lotto
  // question that does not come.
  static std::vector<Step> EnterAgain() { return {{"[y/N]", "n"}}; }
  // The first list is taken by value, so the result of Enter or EnterAgain can be extended and
  // handed straight to Run.
  static std::vector<Step> Then(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  static std::vector<Step> Quit() { return {{"MAIN MENU >", "q"}}; }
};

TEST_F(BankTest, AFirstVisitCreatesTheAccountAndATimeDepositReachesTheDoorFile) {
  std::string file = DoorFile("JOHN DOE", 1);
  {
    // The inner scope destroys the first door before the second visit starts on the same files.
    auto door = Start(file);
    Run(*door, Then(Enter(), {{"MAIN MENU >", "t"},
                              {"(D)eposit or (W)ithdraw: ", "d"},
                              {"Amount: ", "5\r"},
                              {"< ENTER >", "\r"},
                              {"MAIN MENU >", "q"}}));
    ASSERT_EQ(door->Wait(), 0) << door->stderr_text();
    EXPECT_NE(door->received().find("\x1b[1;37mCreating new account for: \x1b[1;33mJOHN DOE"),
              std::string::npos)
        << door->received();
    EXPECT_NE(door->received().find("Deposit\n\r"), std::string::npos);
  }
  std::string usr = bbs.Read("KAVRO.USR");
  // One account is one record of 61 bytes, so the size of the file also tells the number of
  // accounts.
  ASSERT_EQ(usr.size(), 61u);
  // The name is stored behind a length byte, here 8 for JOHN DOE.
  EXPECT_EQ(usr.substr(0, 9), std::string("\x08JOHN DOE"));
  EXPECT_EQ(MinutesOf(usr), 5);
  // The sample file has 0 on this line. Five minutes put into the bank come off the caller's time
  // as 5 * 60 = 300 seconds, hence the minus sign.
  EXPECT_EQ(bbs.ReadLines(file)[15], "-300");

  // Writing the door file afresh puts its time line back to 0, as a host does for a new call.
  // KAVRO.USR stays, so the 5 minutes seen below can only come from the account.
  DoorFile("JOHN DOE", 1);
  auto again = Start(file);
  Run(*again, Then(EnterAgain(), Quit()));
  ASSERT_EQ(again->Wait(), 0);
  EXPECT_EQ(again->received().find("Creating new account"), std::string::npos);
  EXPECT_NE(again->received().find("        Minutes: \x1b[1;33m5\n\r"), std::string::npos)
      << again->received();
  EXPECT_EQ(bbs.Read("KAVRO.USR").size(), 61u);

  // The usage log holds both visits: the caller's line (pipes: no telnet,
  // code page 437), the sysop's console (none here, the caller being on
  // the line) and the account's creation, logged before the greeting, a
  // stamped entry, the events indented, a stamped exit.
  auto ends_with = [](const std::string& s, const std::string& end) {
    // The length is compared first because the unsigned subtraction would wrap round for a line
    // shorter than the ending.
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
  };
  const std::string indent = std::string(10, ' ') + "\xDD";
  const std::string line =
      indent +
      "CL: No telnet (a serial line, pipes or a terminal that is no pseudo-terminal); code page "
      "437 (on this line the host or the caller's program owns the character set).";
  const std::string no_console = indent + "SC: No sysop console: CONSL is not set in KAVRO.CFG.";
  std::vector<std::string> log = bbs.ReadLines("CALLERS.TMP");
  // Six lines from the first visit and four from the second, which creates no account and deposits
  // nothing.
  ASSERT_EQ(log.size(), 10u);
  EXPECT_EQ(log[0], line);
  EXPECT_EQ(log[1], no_console);
  EXPECT_EQ(log[2], indent + "PA: New account created for JOHN DOE.");
  // Only the text before and after the stamp is compared, as the stamp itself changes from run to
  // run.
  EXPECT_EQ(log[3].substr(0, 11), "    KAVRO [");
  EXPECT_TRUE(ends_with(log[3], ") User JOHN DOE entered KAVRO!")) << log[3];
  EXPECT_EQ(log[4], indent + "PA: Deposited 5 minute(s) to account.");
  EXPECT_TRUE(ends_with(log[5], ") User JOHN DOE exited KAVRO.")) << log[5];
  EXPECT_EQ(log[6], line);
  EXPECT_EQ(log[7], no_console);
  EXPECT_TRUE(ends_with(log[8], ") User JOHN DOE entered KAVRO!")) << log[8];
  EXPECT_TRUE(ends_with(log[9], ") User JOHN DOE exited KAVRO.")) << log[9];
  // Neither file may be left behind once both visits have ended.
  EXPECT_FALSE(bbs.Exists("KVRLOG.1"));
  EXPECT_FALSE(bbs.Exists("KAVRO.LCK"));
}

TEST_F(BankTest, MinutesParkedInTheMoneyMarketLeaveTheAccountAndStartATerm) {
  // The day of the last visit is 0, so this counts as the first visit today and the lotto is
  // offered, which is why Enter fits. The account starts with 10 minutes.
  bbs.Write("KAVRO.USR", Record("JOHN DOE", 0, 0, 10, 0));
  std::string file = DoorFile("JOHN DOE", 1);
  auto door = Start(file);
  Run(*door, Then(Enter(), {{"MAIN MENU >", "i"},
                            {"[KAVRO] INVESTMENT OPTIONS ", "td\r"},
                            {"You may deposit up to 10 minute(s).", ""},
                            {"Amount: ", "4\r"},
                            {"[KAVRO] INVESTMENT OPTIONS ", "qp\r"},
                            {"MAIN MENU >", "q"}}));
  ASSERT_EQ(door->Wait(), 0) << door->stderr_text();
  std::string usr = bbs.Read("KAVRO.USR");
  ASSERT_EQ(usr.size(), 61u);
  // 10 minutes less the 4 parked. The same 4 must turn up at offset 49 of the record, so nothing
  // is lost between the two balances.
  EXPECT_EQ(MinutesOf(usr), 6);
  EXPECT_EQ(static_cast<uint8_t>(usr[49]), 4) << "minutes in the money market";
  // The date changes daily, so the test asks only that the two bytes are not both zero.
  EXPECT_NE(usr[57] | usr[58], 0) << "the term started today";
  EXPECT_NE(bbs.Read("CALLERS.TMP").find("MM: Deposited 4 minute(s) to Money Market."),
            std::string::npos);
}

TEST_F(BankTest, APullOfTheSlotsSettlesWithTheAccountAndTheSharedJackpot) {
  bbs.Write("KAVRO.USR", Record("JOHN DOE", 0, 0, 20, 0));
  auto door = Start(DoorFile("JOHN DOE", 1));
  Run(*door, Then(Enter(), {{"MAIN MENU >", "s"},
                            {"[**] SLOTS >", "p"},
                            {"The dials spin and land on... ", ""},
                            {"Do you wish to play again? ", "n"},
                            {"[**] SLOTS >", "q"},
                            {"MAIN MENU >", "q"}}));
  ASSERT_EQ(door->Wait(), 0) << door->stderr_text();
  const std::string& got = door->received();
  const std::string total = "Account Total: ";
  // The outcome of a pull is not known beforehand, so the total on the screen is the yardstick for
  // the stored record. The assertion must come before the substr: npos plus the label's 15
  // characters would wrap round to offset 14 and read an unrelated part of the text.
  size_t at = got.find(total);
  ASSERT_NE(at, std::string::npos) << got;
  const int shown = std::stoi(got.substr(at + total.size()));
  EXPECT_EQ(MinutesOf(bbs.Read("KAVRO.USR")), shown);
  // Only the size of the jackpot file is checked, not the figures in it.
  EXPECT_EQ(bbs.Read("KAVRO.LTO").size(), 35u);
}

TEST_F(BankTest, AByteWithdrawalNeverBringsBytesUsedBelowOne) {
  // The account holds 5000 bytes while the door file below says only 100 were used. Taking all of
  // them would give 100 - 5000 = -4900, and the door has to stop at 1.
  bbs.Write("KAVRO.USR", Record("JOHN DOE", 0, 0, 0, 5000));
  std::string file = DoorFile("JOHN DOE", 1, 100);
  auto door = Start(file);
  Run(*door, Then(Enter(), {{"MAIN MENU >", "b"},
                            {"(D)eposit or (W)ithdraw: ", "w"},
                            {"You have 5,000 available.", ""},
                            {"Amount: ", "5000\r"},
                            {"< ENTER >", "\r"},
                            {"MAIN MENU >", "q"}}));
  ASSERT_EQ(door->Wait(), 0);
  EXPECT_EQ(bbs.ReadLines(file)[27], "1");
}

TEST_F(BankTest, MoreThanAvailableChangesNothing) {
  // Three minutes in the account against a request for four, the smallest amount that is too much.
  bbs.Write("KAVRO.USR", Record("JOHN DOE", 0, 0, 3, 0));
  std::string file = DoorFile("JOHN DOE", 1);
  // The copy is taken before the door starts. It cannot be built again afterwards, because the
  // sample lines contain the current second of the day.
  const std::string door_before = bbs.Read(file);
  auto door = Start(file);
  Run(*door, Then(Enter(), {{"MAIN MENU >", "t"},
                            {"(D)eposit or (W)ithdraw: ", "w"},
                            {"Amount: ", "4\r"},
                            {"More than available!", ""},
                            {"< ENTER >", "\r"},
                            {"MAIN MENU >", "q"}}));
  ASSERT_EQ(door->Wait(), 0);
  EXPECT_EQ(bbs.Read(file), door_before);
  EXPECT_EQ(MinutesOf(bbs.Read("KAVRO.USR")), 3);
}

TEST_F(BankTest, TheDailyLimitBlockShowsTheLimitAndTheDepositCredit) {
  // The whole configuration again, plus the limit line. Its 60 is the figure that the menu shows
  // as the daily limit.
  bbs.Write("KAVRO.CFG", "PORT1=STDIO\r\nHOSTB=OTHER\r\nXFERS=ON\r\n*20,60,14,0.10,0.03,\r\n");
  std::string file = DoorFile("JOHN DOE", 1);
  auto door = Start(file);
  Run(*door, Then(Enter(), {{"MAIN MENU >", "t"},
                            {"(D)eposit or (W)ithdraw: ", "d"},
                            {"Amount: ", "15\r"},
                            {"< ENTER >", "\r"}}));
  // The menu was already drawn once on entry. Searching from this offset makes sure that the block
  // found is the one drawn after the deposit of 15, with its credit.
  size_t mark = door->received().size();
  Run(*door, Quit());
  ASSERT_EQ(door->Wait(), 0);
  std::string redraw = door->received().substr(mark);
  EXPECT_NE(redraw.find("\x1b[1;37m=========================\n\r"
                        "\x1b[1;32mDaily time withdraw limit: \x1b[1;36m60\n\r"
                        "\x1b[1;32mTime withdrawn today.....: \x1b[1;31m(Deposit Credit of 15)\n\r"
                        "\x1b[1;37m=========================\n\r"),
            std::string::npos)
      << redraw;
}

TEST_F(BankTest, AnAccountFileWithAPartialRecordKeepsEveryWholeOne) {
  // One whole record and the first 30 bytes of a second, 91 bytes in all. Only ANN is a complete
  // account.
  bbs.Write("KAVRO.USR", Record("ANN", 0, 0, 7, 0) + Record("BOB", 0, 0, 9, 0).substr(0, 30));
  auto door = Start(DoorFile("CAROL", 1));
  Run(*door, Then(Enter(), Quit()));
  ASSERT_EQ(door->Wait(), 0);
  std::string usr = bbs.Read("KAVRO.USR");
  // Two whole records: CAROL's starts at offset 61, over the fragment of BOB, and not at 91, where
  // every later record would be out of step.
  ASSERT_EQ(usr.size(), 122u);
  EXPECT_EQ(usr.substr(0, 61), Record("ANN", 0, 0, 7, 0));
  // The literal is split after the length byte because C is a hexadecimal digit and would
  // otherwise be read as part of the escape.
  EXPECT_EQ(usr.substr(61, 6), std::string("\x05"
                                           "CAROL"));
}

TEST_F(BankTest, AnAccountFileThatCannotBeOpenedEndsWithCodeTwo) {
  mkdir(bbs.File("KAVRO.USR").c_str(), 0755);  // a directory cannot be opened as a record file
  std::string file = DoorFile("JOHN DOE", 1);
  const std::string before = bbs.Read(file);
  auto door = Start(file);
  // No steps are run: the door must end by itself, before it asks the caller anything.
  EXPECT_EQ(door->Wait(), 2);
  EXPECT_NE(door->received().find("Unable to access accounts, try again later."), std::string::npos)
      << door->received();
  // The three bytes before the text are the UTF-8 form of a small black square.
  EXPECT_NE(door->stderr_text().find("\xE2\x96\xA0 Error code was: 5"), std::string::npos)
      << door->stderr_text();
  EXPECT_EQ(bbs.Read(file), before);
}

TEST_F(BankTest, SixteenNodesCreatingAccountsAtOnceLoseNone) {
  std::vector<std::unique_ptr<DoorProcess>> doors;
  // All sixteen processes are started before the first is answered, so they compete for a file
  // that does not exist yet. Each has its own name and door file.
  for (int node = 1; node <= 16; ++node)
    doors.push_back(Start(DoorFile("CALLER " + std::to_string(node), node)));
  for (auto& door : doors) Run(*door, Then(Enter(), Quit()));
  for (auto& door : doors) ASSERT_EQ(door->Wait(), 0) << door->stderr_text();
  std::string usr = bbs.Read("KAVRO.USR");
  ASSERT_EQ(usr.size(), 16u * 61u);
  std::set<std::string> names;
  // Each name is cut out by the length byte at the start of its record. The set drops duplicates,
  // so 16 names in 16 records mean that no account was overwritten or written twice.
  for (size_t i = 0; i < 16; ++i)
    names.insert(usr.substr(i * 61 + 1, static_cast<uint8_t>(usr[i * 61])));
  EXPECT_EQ(names.size(), 16u);
}

TEST_F(BankTest, SixteenNodesDepositingIntoOneAccountLeaveTheSum) {
  // The caller has been in today: no node offers the daily lotto.
  bbs.Write("KAVRO.USR", Record("SHARED", TodaysDayNumber(), 0, 0, 0));
  std::vector<std::unique_ptr<DoorProcess>> doors;
  for (int node = 1; node <= 16; ++node) doors.push_back(Start(DoorFile("SHARED", node)));
  // Every node holds the account loaded before any of them saves.
  for (auto& door : doors)
    Run(*door, Then(EnterAgain(), {{"MAIN MENU >", "t"}, {"(D)eposit or (W)ithdraw: ", "d"}}));
  // Node n deposits n minutes, so each deposit leaves its own mark on the sum. A door that saved
  // the balance it had loaded, 0, plus its own amount would leave 16 at the end, from the last
  // node, and not 136.
  for (int node = 1; node <= 16; ++node)
    Run(*doors[node - 1], {{"Amount: ", std::to_string(node) + "\r"}, {"< ENTER >", "\r"}});
  for (auto& door : doors) Run(*door, Quit());
  for (auto& door : doors) ASSERT_EQ(door->Wait(), 0);
  EXPECT_EQ(MinutesOf(bbs.Read("KAVRO.USR")), 16 * 17 / 2);

  // Every node's lines reached the usage log as one block.
  std::vector<std::string> log = bbs.ReadLines("CALLERS.TMP");
  // Five lines a visit, 80 in all. The account was there beforehand, so no creation line appears.
  ASSERT_EQ(log.size(), 16u * 5u);
  // The order of the nodes is left open. What counts is that each group of five runs from the line
  // report to the exit.
  for (size_t i = 0; i < log.size(); i += 5) {
    EXPECT_NE(log[i].find("CL: No telnet"), std::string::npos) << i;
    EXPECT_NE(log[i + 1].find("SC: No sysop console"), std::string::npos) << i;
    EXPECT_NE(log[i + 2].find("User SHARED entered KAVRO!"), std::string::npos) << i;
    EXPECT_NE(log[i + 3].find("PA: Deposited "), std::string::npos) << i;
    EXPECT_NE(log[i + 4].find("User SHARED exited KAVRO."), std::string::npos) << i;
  }
  EXPECT_FALSE(bbs.Exists("KAVRO.LCK"));
}

}  // namespace
}  // namespace kavro_e2e
