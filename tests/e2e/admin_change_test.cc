// kavro-admin's changing commands end to end: the real binary on boards of
// hand-laid records, then the real door on what it left; every change in
// the usage log as a SY: line that the report counts; what a live visit
// holds refused; the safe repairs; a run as root on another user's board.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <sys/wait.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "admin_run.h"
#include "bbs_dir.h"
#include "door_process.h"
#include "game_steps.h"
#include "records.h"

namespace kavro_e2e {
namespace {

using Json = nlohmann::json;
using namespace std::string_literals;

// Runs the kavro-admin binary on a board whose record files are laid byte by byte, then checks the
// exit code, the messages, the bytes left in the files, the usage log and the JSON report. Put and
// Get handle fields low byte first at fixed offsets, so expected values do not come from the
// program's own record code. Several cases also run a door visit on the same files, either
// afterwards, to show that the door accepts what the tool left, or before, to leave a live or dead
// visit's journal for the tool to meet.
void Put(std::string& r, std::size_t at, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) r[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}
// Each byte goes through uint8_t before it is widened. Where char is signed, the byte 96h of a
// balance of 150 would otherwise be extended to FFFFFF96h and spoil the higher bytes of the
// result.
uint32_t Get(const std::string& r, std::size_t at, int size) {
  uint32_t v = 0;
  for (int i = 0; i < size; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(r[at + static_cast<std::size_t>(i)])) << (8 * i);
  return v;
}

// Lays an account record on top of Record: BBS minutes sit at offset 41, bytes at 45, money market
// minutes at 49 (four bytes each) and the market's term at 57 (two bytes). The tests read the same
// offsets back with Get.
std::string Usr(const std::string& name, int32_t minutes, int32_t bytes, int32_t market_minutes = 0,
                uint16_t term = 0) {
  std::string r = Record(name, 100, 0, minutes, bytes);
  Put(r, 49, static_cast<uint32_t>(market_minutes), 4);
  Put(r, 57, term, 2);
  return r;
}
// A group record is 128 bytes: the name's length and characters from offset 0, the password's
// length at 15 with "PW" in clear after it, and the minutes at 26. A name may have at most 14
// characters here, since a longer one would run into the password's length byte.
std::string Grp(const std::string& name, int32_t minutes) {
  std::string r(128, '\0');
  r[0] = static_cast<char>(name.size());
  r.replace(1, name.size(), name);
  r[15] = 2;
  r.replace(16, 2, "PW");
  Put(r, 26, static_cast<uint32_t>(minutes), 4);
  return r;
}
// The index counts records from 0, the same number the tool prints as "record 0".
std::string UsrAt(const std::string& file, std::size_t index) {
  return file.substr(index * kUsrRecordSize, kUsrRecordSize);
}
// A removed record keeps its full size, with FFh where the name's length was and zeros after it,
// so the records behind it keep their places.
const std::string kFreeUsr = "\xFF"s + std::string(kUsrRecordSize - 1, '\0');

// A board with a usage log named in KAVRO.CFG.
void WriteBoard(const BbsDir& bbs) {
  bbs.Write("KAVRO.CFG", "PORT1=STDIO\r\nXFERS=ON\r\nUSAGE=CALLERS.TMP\r\n");
  // The three accounts differ on purpose: JOHN DOE holds minutes and bytes, JANE has a money
  // market with a term, and EMPTY holds nothing, so it can be removed without a forfeit and has no
  // term yet.
  bbs.Write("KAVRO.USR", Usr("JOHN DOE", 120, 5000) + Usr("JANE", 7, 0, 3, 95) + Usr("EMPTY", 0, 0));
  // ALPHA holds minutes and so may not be removed; BETA is empty and may.
  bbs.Write("KAVRO.GRP", Grp("ALPHA", 50) + Grp("BETA", 0));
}

// The exit codes the tests rely on: 0 done, 1 verify found problems, 2 wrong usage, 3 no such
// account or group, 4 a file could not be opened or written, 5 not confirmed, 6 refused because of
// what the bank holds, 7 another kavro-admin at work.
AdminResult Admin(const BbsDir& bbs, std::vector<std::string> args) { return RunKavroAdmin(args, bbs.path()); }

// Starts a door on the board for one caller. The sample drop file gets the caller's name, the
// board's directory and the node number at indexes 1, 8 and 23, and is stored under a name with
// the node in it, so visits on different nodes do not overwrite each other's. The node also ends
// the journal's name: node 2 leaves KVRJRNL.2.
std::unique_ptr<DoorProcess> StartVisit(const BbsDir& bbs, const std::string& name, int node = 1) {
  std::vector<std::string> lines = SampleDoorLines();
  lines[1] = name;
  lines[8] = bbs.path() + "/";
  lines[23] = std::to_string(node);
  const std::string file = "NODE" + std::to_string(node) + ".DAT";
  bbs.WriteDoorFile(lines, file);
  DoorOptions options;
  options.cwd = bbs.path();
  options.args = {bbs.File(file)};
  return std::make_unique<DoorProcess>(options);
}

// Checks with EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value. Output that is no JSON makes the parse throw, which fails the calling test.
Json Report(const BbsDir& bbs) {
  const AdminResult r = Admin(bbs, {"--json", "report"});
  EXPECT_EQ(r.code, 0) << r.err;
  return Json::parse(r.out);
}

// Every changing command is run twice, once without --yes and once as a dry run, and the files are
// compared only after all of them, so a single stray write by any one fails the test.
TEST(AdminChange, NothingChangesUnconfirmedOrInADryRun) {
  BbsDir bbs;
  WriteBoard(bbs);
  const std::string before = bbs.Read("KAVRO.USR");
  const std::vector<std::vector<std::string>> commands = {
      {"accounts", "adjust", "--minutes", "5", "--reason", "r", "JANE"},
      {"accounts", "rename", "--reason", "r", "JANE", "JANET"},
      {"accounts", "remove", "--reason", "r", "EMPTY"},
      {"groups", "remove", "--reason", "r", "BETA"},
      {"groups", "password", "--reason", "r", "BETA"},
      {"jackpot", "set", "--reason", "r", "900"},
  };
  for (const auto& command : commands) {
    // No terminal to ask on and no --yes: not confirmed.
    const AdminResult asked = Admin(bbs, command);
    EXPECT_EQ(asked.code, 5) << command[1] << asked.err;
    EXPECT_NE(asked.err.find("confirm with --yes"), std::string::npos) << asked.err;
    std::vector<std::string> dry = command;
    // The option goes in behind the command's two words, as in "accounts adjust --dry-run
    // --minutes 5".
    dry.insert(dry.begin() + 2, "--dry-run");
    const AdminResult tried = Admin(bbs, dry);
    EXPECT_EQ(tried.code, 0) << command[1] << tried.err;
    EXPECT_NE(tried.out.find("would log: SY: "), std::string::npos) << tried.out;
  }
  EXPECT_EQ(bbs.Read("KAVRO.USR"), before);
  EXPECT_EQ(bbs.Read("KAVRO.GRP"), Grp("ALPHA", 50) + Grp("BETA", 0));
  // The board starts without a jackpot file, so even the jackpot command's dry run must not make
  // one.
  EXPECT_FALSE(bbs.Exists("KAVRO.LTO"));
  EXPECT_FALSE(bbs.Exists("CALLERS.TMP"));
  // KVRLOG.ADM is where the tool's log lines stand before they are moved into the usage log; a
  // refused or dry run must not leave one there.
  EXPECT_FALSE(bbs.Exists("KVRLOG.ADM"));
  // A change without its reason is a usage error.
  EXPECT_EQ(Admin(bbs, {"accounts", "adjust", "--yes", "--minutes", "5", "JANE"}).code, 2);
  // Confirmed and with a reason, the command gets as far as looking up the name, hence 3 and not
  // 2.
  EXPECT_EQ(Admin(bbs, {"accounts", "adjust", "--yes", "--minutes", "5", "--reason", "r", "NOBODY"}).code, 3);
}

TEST(AdminChange, GrantsAndLeviesAreWrittenLoggedAndCountedApart) {
  BbsDir bbs;
  WriteBoard(bbs);
  // One command with two signs: the minutes go from 120 to 150 and the bytes from 5000 to 4000. It
  // is logged as two lines, a grant and a levy, each with 0 for the part that belongs to the
  // other.
  AdminResult r = Admin(bbs, {"accounts", "adjust", "--yes", "--minutes", "30", "--bytes", "-1000", "--reason",
                              "welcome gift", "JOHN DOE"});
  ASSERT_EQ(r.code, 0) << r.err;
  r = Admin(bbs, {"accounts", "adjust", "--yes", "--market", "--minutes", "-3", "--reason", "fee", "JANE"});
  ASSERT_EQ(r.code, 0) << r.err;
  // A grant to a money market without a term begins one, as a deposit does.
  r = Admin(bbs, {"accounts", "adjust", "--yes", "--market", "--minutes", "20", "--reason", "prize", "EMPTY"});
  ASSERT_EQ(r.code, 0) << r.err;
  // More than the account holds: refused, nothing written, nothing logged.
  r = Admin(bbs, {"accounts", "adjust", "--yes", "--minutes", "-151", "--reason", "too much", "JOHN DOE"});
  // The account holds 150 minutes by now, so a levy of 151 is the smallest that must be refused.
  EXPECT_EQ(r.code, 6) << r.err;
  EXPECT_NE(r.err.find("less than the levy takes"), std::string::npos) << r.err;

  const std::string usr = bbs.Read("KAVRO.USR");
  EXPECT_EQ(Get(UsrAt(usr, 0), 41, 4), 150u);
  EXPECT_EQ(Get(UsrAt(usr, 0), 45, 4), 4000u);
  // A levy may take exactly what is there: 3 - 3 leaves 0.
  EXPECT_EQ(Get(UsrAt(usr, 1), 49, 4), 0u);
  EXPECT_EQ(Get(UsrAt(usr, 2), 49, 4), 20u);
  EXPECT_NE(Get(UsrAt(usr, 2), 57, 2), 0u);
  // Everything else of each record as it was.
  EXPECT_EQ(UsrAt(usr, 0).substr(0, 41), Usr("JOHN DOE", 0, 0).substr(0, 41));

  const std::string log = bbs.Read("CALLERS.TMP");
  const std::string user = RunProgram({"/usr/bin/id", "-un"}, bbs.path()).out;
  ASSERT_FALSE(user.empty());
  // The output of id ends in a line feed, which is cut off before the name is looked for in the
  // log.
  const std::string by = " by " + user.substr(0, user.size() - 1) + ": ";
  EXPECT_NE(log.find(") SY: Grant of 30 minute(s) and 0 byte(s) to account JOHN DOE" + by + "welcome gift\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(") SY: Levy of 0 minute(s) and 1000 byte(s) from account JOHN DOE" + by + "welcome gift"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("SY: Levy of 3 minute(s) and 0 byte(s) from money market of JANE" + by + "fee"),
            std::string::npos);
  EXPECT_EQ(log.find("too much"), std::string::npos);
  EXPECT_FALSE(bbs.Exists("KVRLOG.ADM"));  // moved into the usage log
  EXPECT_FALSE(bbs.Exists("KVRJRNL.ADM"));

  const Json sysop = Report(bbs)["period"]["sysop"];
  // Two grants, 30 minutes to JOHN DOE and 20 to EMPTY's money market, make 50. The zero halves of
  // the mixed command are not counted as grants or levies of their own kind, so bytes stay 0 here.
  EXPECT_EQ(sysop["grants"], Json({{"count", 2}, {"minutes", 50}, {"bytes", 0}})) << sysop;
  // The levies are 1000 bytes from JOHN DOE and 3 minutes from JANE's money market; the refused
  // 151 is not among them.
  EXPECT_EQ(sysop["levies"], Json({{"count", 2}, {"minutes", 3}, {"bytes", 1000}})) << sysop;
  EXPECT_EQ(Admin(bbs, {"verify"}).code, 0);
}

TEST(AdminChange, RenameAndRemoveKeepEveryOtherRecordInItsPlace) {
  BbsDir bbs;
  WriteBoard(bbs);
  // A name may stand in the file only once, so a rename to a taken name is refused even with
  // --yes.
  AdminResult r = Admin(bbs, {"accounts", "rename", "--yes", "--reason", "r", "JANE", "JOHN DOE"});
  EXPECT_EQ(r.code, 6);
  EXPECT_NE(r.err.find("account \"JOHN DOE\" exists (record 0)"), std::string::npos) << r.err;
  r = Admin(bbs, {"accounts", "rename", "--yes", "--reason", "married", "JANE", "JANE ROE"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The account still holds 120 minutes and 5000 bytes. Being confirmed is not enough to destroy a
  // balance; that takes --forfeit as well.
  r = Admin(bbs, {"accounts", "remove", "--yes", "--reason", "r", "JOHN DOE"});
  EXPECT_EQ(r.code, 6);
  EXPECT_NE(r.err.find("remove it with --forfeit"), std::string::npos) << r.err;
  // Read after the rename and before the removals, so it holds JANE ROE's record as it must stay
  // and the two others as they must be copied.
  const std::string before = bbs.Read("KAVRO.USR");
  r = Admin(bbs, {"accounts", "remove", "--yes", "--forfeit", "--reason", "closed", "JOHN DOE"});
  ASSERT_EQ(r.code, 0) << r.err;
  r = Admin(bbs, {"accounts", "remove", "--yes", "--reason", "idle", "EMPTY"});
  ASSERT_EQ(r.code, 0) << r.err;

  const std::string usr = bbs.Read("KAVRO.USR");
  // Removal frees records in place and never shortens the file, not even for EMPTY, which is the
  // last one.
  ASSERT_EQ(usr.size(), 3 * kUsrRecordSize);
  EXPECT_EQ(UsrAt(usr, 0), kFreeUsr);
  EXPECT_EQ(UsrAt(usr, 1), UsrAt(before, 1));
  EXPECT_EQ(UsrAt(usr, 1).substr(0, 9), "\x08JANE ROE");
  EXPECT_EQ(UsrAt(usr, 2), kFreeUsr);
  // The copies, whole and in the order removed.
  EXPECT_EQ(bbs.Read("KVRGONE.USR"), UsrAt(before, 0) + UsrAt(before, 2));
  const std::string log = bbs.Read("CALLERS.TMP");
  EXPECT_NE(log.find("SY: Account JANE renamed JANE ROE by "), std::string::npos) << log;
  EXPECT_NE(log.find("SY: Forfeit of 120 minute(s) and 5000 byte(s) with the removal of account JOHN DOE by "),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("SY: Account EMPTY removed by "), std::string::npos) << log;
  // Two accounts were removed but only one forfeit is counted, since EMPTY had nothing to lose.
  EXPECT_EQ(Report(bbs)["period"]["sysop"]["forfeits"], Json({{"count", 1}, {"minutes", 120}, {"bytes", 5000}}));

  // Listings and verify pass the free records by; the removed name is gone.
  const Json list = Json::parse(Admin(bbs, {"--json", "accounts", "list"}).out);
  ASSERT_EQ(list["accounts"].size(), 1u);
  EXPECT_EQ(list["accounts"][0]["name"], "JANE ROE");
  EXPECT_EQ(Admin(bbs, {"accounts", "show", "JOHN DOE"}).code, 3);
  const AdminResult v = Admin(bbs, {"verify"});
  EXPECT_EQ(v.code, 0) << v.out;
  EXPECT_NE(v.out.find("3 record(s) read, 2 of them free"), std::string::npos) << v.out;

  // The door's next new account takes the first free record; the caller
  // of the removed name is a new caller.
  {
    // Each visit has a block of its own, so the first door is finished before the second starts on
    // the same node with the same drop file.
    auto door = StartVisit(bbs, "NEW CALLER");
    RunSteps(*door, Greeting(true) + std::vector<Step>{{"MAIN MENU >", "q"}});
    ASSERT_EQ(door->Wait(), 0) << door->stderr_text();
  }
  {
    auto door = StartVisit(bbs, "JOHN DOE");
    RunSteps(*door, Greeting(true) + std::vector<Step>{{"MAIN MENU >", "q"}});
    ASSERT_EQ(door->Wait(), 0) << door->stderr_text();
  }
  const std::string after = bbs.Read("KAVRO.USR");
  // Both new accounts went into freed records, 0 and then 2, so the file has not grown.
  ASSERT_EQ(after.size(), 3 * kUsrRecordSize);
  EXPECT_EQ(UsrAt(after, 0).substr(0, 11), "\x0ANEW CALLER");
  EXPECT_EQ(UsrAt(after, 2).substr(0, 9), "\x08JOHN DOE");
  // The returning JOHN DOE starts with nothing; the 120 forfeited minutes do not come back with
  // the name.
  EXPECT_EQ(Get(UsrAt(after, 2), 41, 4), 0u);
  EXPECT_EQ(Admin(bbs, {"verify"}).code, 0);
}

// The copy is made before the record is freed: where it cannot be made
// (here a link planted in its place, which no write goes through) the
// account stays.
TEST(AdminChange, NoCopyNoRemoval) {
  BbsDir bbs;
  WriteBoard(bbs);
  bbs.Write("ELSEWHERE", "");
  // The link points to an existing file, so an open that followed it would succeed and the copy
  // would land in ELSEWHERE.
  ASSERT_EQ(symlink(bbs.File("ELSEWHERE").c_str(), bbs.File("KVRGONE.USR").c_str()), 0);
  const std::string before = bbs.Read("KAVRO.USR");
  const AdminResult r = Admin(bbs, {"accounts", "remove", "--yes", "--reason", "r", "EMPTY"});
  EXPECT_EQ(r.code, 4) << r.err;
  EXPECT_NE(r.err.find("cannot open KVRGONE.USR for the removed record's copy"), std::string::npos) << r.err;
  // The refusal comes before the record is touched: the account file is the same to the byte, and
  // nothing is logged.
  EXPECT_EQ(bbs.Read("KAVRO.USR"), before);
  EXPECT_EQ(bbs.Read("ELSEWHERE"), "");
  EXPECT_EQ(bbs.Read("CALLERS.TMP").find("SY: "), std::string::npos);
}

// A visit holds its caller's record from its start to its hand-over: the
// account's name and place may not change under it. Money may move.
TEST(AdminChange, ALiveVisitsAccountIsNeitherRenamedNorRemoved) {
  BbsDir bbs;
  WriteBoard(bbs);
  auto door = StartVisit(bbs, "EMPTY", 3);
  RunSteps(*door, Greeting(true));
  // Waiting for the main menu makes sure the visit is under way and its journal names the caller
  // before the tool is run.
  ASSERT_TRUE(door->Expect("MAIN MENU >")) << door->received();
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"accounts", "rename", "--yes", "--reason", "r", "EMPTY", "FULL"},
        std::vector<std::string>{"accounts", "remove", "--yes", "--reason", "r", "EMPTY"},
        // Nor may another account take the name of a caller in a visit now.
        std::vector<std::string>{"accounts", "rename", "--yes", "--reason", "r", "JANE", "EMPTY"}}) {
    const AdminResult r = Admin(bbs, command);
    EXPECT_EQ(r.code, 6) << command[1] << r.err;
    EXPECT_NE(r.err.find("a journal names"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("on node 3, running now"), std::string::npos) << r.err;
  }
  // A grant adds to the balance without touching the name or the record's place, so it goes
  // through while the visit is running.
  const AdminResult grant =
      Admin(bbs, {"accounts", "adjust", "--yes", "--minutes", "9", "--reason", "during the visit", "EMPTY"});
  EXPECT_EQ(grant.code, 0) << grant.err;
  door->Type("q");
  ASSERT_EQ(door->Wait(), 0) << door->stderr_text();
  // The visit's own hand-over must not write an old balance over the grant: 0 + 9 is still 9 after
  // the door has ended.
  EXPECT_EQ(Get(UsrAt(bbs.Read("KAVRO.USR"), 2), 41, 4), 9u);
  // The same rename that was refused above succeeds once the visit is over and its journal no
  // longer names the account.
  EXPECT_EQ(Admin(bbs, {"accounts", "rename", "--yes", "--reason", "r", "EMPTY", "FULL"}).code, 0);
}

// kavro-admin on a terminal of its own, each prompt answered as typed.
AdminResult Typed(const BbsDir& bbs, const std::vector<std::string>& answers, const std::vector<std::string>& args) {
  // The answers come in pairs, a prompt to wait for and the text to type at it, and "--" divides
  // them from the tool's own arguments.
  std::vector<std::string> argv = {"/usr/bin/python3", std::string(KAVRO_SOURCE_DIR) + "/tests/e2e/admin_tty.py",
                                   KAVRO_ADMIN_BINARY, bbs.path()};
  argv.insert(argv.end(), answers.begin(), answers.end());
  argv.push_back("--");
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv, bbs.path());
}

// The menu's "g" is taken as a single key, while the name and the password are lines and need the
// "\r" to end them.
std::vector<Step> EnterGroup(const std::string& name, const std::string& password) {
  return {{"MAIN MENU >", "g"}, {"Enter Group Name ", name + "\r"}, {"Enter Group Password ", password + "\r"}};
}

TEST(AdminChange, AGroupsPasswordIsTypedTwiceUnseenAndStoredAsTheDoorStoresIt) {
  BbsDir bbs;
  WriteBoard(bbs);
  // --yes confirms the change but does not replace typing the password. The group is given in
  // lower case and the prompt answers with ALPHA, so the name is found whatever its case.
  const std::vector<std::string> reset = {"groups", "password", "--yes", "--reason", "forgotten", "alpha"};
  // Two different entries count as not confirmed (5), while a password that is too long, below, is
  // a usage error (2).
  AdminResult r = Typed(bbs, {"New password of group ALPHA: ", "ONE", "The same again: ", "TWO"}, reset);
  EXPECT_EQ(r.code, 5) << r.out;
  EXPECT_NE(r.out.find("the two passwords differ"), std::string::npos) << r.out;
  EXPECT_EQ(bbs.Read("KAVRO.GRP"), Grp("ALPHA", 50) + Grp("BETA", 0));
  // Twelve characters, typed the same both times, so only the length can be the reason for the
  // refusal.
  r = Typed(bbs, {"New password of group ALPHA: ", "LONGERTHAN10", "The same again: ", "LONGERTHAN10"}, reset);
  EXPECT_EQ(r.code, 2) << r.out;
  EXPECT_EQ(bbs.Read("KAVRO.GRP"), Grp("ALPHA", 50) + Grp("BETA", 0));

  r = Typed(bbs, {"New password of group ALPHA: ", "NEWPASS", "The same again: ", "NEWPASS"}, reset);
  ASSERT_EQ(r.code, 0) << r.out;
  // Never echoed.
  EXPECT_EQ(r.out.find("NEWPASS"), std::string::npos) << r.out;
  const std::string grp = bbs.Read("KAVRO.GRP");
  ASSERT_EQ(grp.size(), 256u);
  // Bytes 0 to 14 are the name and bytes 26 to 66 the fields after the password; only the 11 bytes
  // between them, the password's length and text, are expected to differ in this stretch.
  EXPECT_EQ(grp.substr(0, 15), Grp("ALPHA", 50).substr(0, 15));
  EXPECT_EQ(grp.substr(26, 41), Grp("ALPHA", 50).substr(26, 41));  // balances, day and last caller
  EXPECT_EQ(grp.substr(128), Grp("BETA", 0));
  const Json list = Json::parse(Admin(bbs, {"--json", "groups", "list"}).out);
  EXPECT_EQ(list["groups"][0]["password"], "digest");
  EXPECT_NE(bbs.Read("CALLERS.TMP").find("SY: Password of group ALPHA reset by "), std::string::npos);

  // The door lets a caller in with it, and not with the old one.
  bbs.Write("KAVRO.USR", Usr("JOHN DOE", 10, 0));
  auto door = StartVisit(bbs, "JOHN DOE");
  // The old password is tried first and must fail, then the new one must open the group, so the
  // door is shown to read the digest the tool stored.
  RunSteps(*door, Greeting(true) + EnterGroup("ALPHA", "PW") +
                      std::vector<Step>{{"Incorrect password!", ""}, {"< ENTER >", "\r"}} +
                      EnterGroup("ALPHA", "NEWPASS") +
                      std::vector<Step>{{"GROUP OPTIONS ", "qp\r"}, {"MAIN MENU >", "q"}});
  EXPECT_EQ(door->Wait(), 0) << door->stderr_text();

  // Without a terminal nothing can be typed.
  if (open("/dev/tty", O_RDWR | O_NOCTTY) < 0) {
    // Reached only when the test itself has no controlling terminal. With one, the tool would
    // inherit it and could ask for the password there.
    const AdminResult none = Admin(bbs, reset);
    EXPECT_EQ(none.code, 2) << none.err;
    EXPECT_NE(none.err.find("typed on a terminal"), std::string::npos) << none.err;
  }
}

TEST(AdminChange, OnlyAnEmptyGroupIsRemovedAndTheNextNewGroupTakesItsRecord) {
  BbsDir bbs;
  WriteBoard(bbs);
  // BETA lies between two groups that hold minutes, so the freed record is in the middle and DELTA
  // shows whether anything was moved.
  bbs.Write("KAVRO.GRP", Grp("ALPHA", 50) + Grp("BETA", 0) + Grp("DELTA", 1));
  AdminResult r = Admin(bbs, {"groups", "remove", "--yes", "--reason", "r", "ALPHA"});
  EXPECT_EQ(r.code, 6);
  EXPECT_NE(r.err.find("only an empty group is removed"), std::string::npos) << r.err;
  r = Admin(bbs, {"groups", "remove", "--yes", "--reason", "unused", "beta"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string grp = bbs.Read("KAVRO.GRP");
  ASSERT_EQ(grp.size(), 3 * 128u);
  EXPECT_EQ(grp.substr(0, 128), Grp("ALPHA", 50));
  EXPECT_EQ(grp.substr(128, 128), "\xFF"s + std::string(127, '\0'));
  EXPECT_EQ(grp.substr(256), Grp("DELTA", 1));
  EXPECT_EQ(bbs.Read("KVRGONE.GRP"), Grp("BETA", 0));
  EXPECT_NE(bbs.Read("CALLERS.TMP").find("SY: Group BETA removed by "), std::string::npos);
  const Json list = Json::parse(Admin(bbs, {"--json", "groups", "list"}).out);
  ASSERT_EQ(list["groups"].size(), 2u);
  // DELTA is listed second but keeps record number 2: the number is the place in the file, not in
  // the listing.
  EXPECT_EQ(list["groups"][1]["record"], 2);
  EXPECT_EQ(Admin(bbs, {"groups", "show", "BETA"}).code, 3);
  EXPECT_EQ(Admin(bbs, {"verify"}).code, 0);

  bbs.Write("KAVRO.USR", Usr("JOHN DOE", 10, 0));
  auto door = StartVisit(bbs, "JOHN DOE");
  RunSteps(*door, Greeting(true) +
                      std::vector<Step>{{"MAIN MENU >", "g"},
                                        {"Enter Group Name ", "gamma\r"},
                                        {"Type YES to create ", "YES\r"},
                                        {"Enter new password  ", "SECRET\r"},
                                        {"Verify new password ", "SECRET\r"},
                                        {"Enter Group Password ", "SECRET\r"},
                                        {"GROUP OPTIONS ", "qp\r"},
                                        {"MAIN MENU >", "q"}});
  ASSERT_EQ(door->Wait(), 0) << door->stderr_text();
  const std::string after = bbs.Read("KAVRO.GRP");
  // Still three records: GAMMA took the freed place 1 instead of being added at the end, and the
  // name typed as "gamma" is stored in upper case.
  ASSERT_EQ(after.size(), 3 * 128u);
  EXPECT_EQ(after.substr(128, 6), "\x05GAMMA");
}

TEST(AdminChange, TheJackpotIsSetAndTheReportCountsItRaisedAndLowered) {
  BbsDir bbs;
  WriteBoard(bbs);
  // JKPOT=50 sets the floor, which is the amount the first change is logged as starting from while
  // there is no KAVRO.LTO.
  bbs.Write("KAVRO.CFG", "PORT1=STDIO\r\nUSAGE=CALLERS.TMP\r\nJKPOT=50\r\n");
  EXPECT_EQ(Admin(bbs, {"jackpot", "set", "--yes", "--reason", "r", "-5"}).code, 2);
  // Not in the file yet: it counts as its floor, as the door counts it.
  AdminResult r = Admin(bbs, {"jackpot", "set", "--yes", "--reason", "seed money", "900"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::string lto = bbs.Read("KAVRO.LTO");
  // The new file is one record of 35 bytes: the jackpot in the first four, then a name with its
  // length in front, "Unknown!" while nobody has won.
  ASSERT_EQ(lto.size(), 35u);
  EXPECT_EQ(Get(lto, 0, 4), 900u);
  EXPECT_EQ(lto.substr(4, 9), "\x08Unknown!");
  struct stat st;
  ASSERT_EQ(stat(bbs.File("KAVRO.LTO").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0060, 0060u);  // made: FPATH's group may write it
  r = Admin(bbs, {"jackpot", "set", "--yes", "--reason", "a correction", "100"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Get(bbs.Read("KAVRO.LTO"), 0, 4), 100u);
  const std::string log = bbs.Read("CALLERS.TMP");
  EXPECT_NE(log.find("SY: Jackpot set from 50 to 900 minute(s) by "), std::string::npos) << log;
  EXPECT_NE(log.find("SY: Jackpot set from 900 to 100 minute(s) by "), std::string::npos) << log;
  const Json sysop = Report(bbs)["period"]["sysop"];
  // Raised from 50 to 900 gives 850, lowered from 900 to 100 gives 800. The report adds up the
  // differences, not the amounts set, and keeps the two directions apart.
  EXPECT_EQ(sysop["jackpot_raised"], Json({{"count", 1}, {"minutes", 850}})) << sysop;
  EXPECT_EQ(sysop["jackpot_lowered"], Json({{"count", 1}, {"minutes", 800}})) << sysop;
  const Json shown = Json::parse(Admin(bbs, {"--json", "jackpot", "show"}).out);
  EXPECT_EQ(shown["jackpot"], 100);
}

// Sets a file's times back. A file the test has just written looks as if a node were still using
// it; the cases here set it 300 seconds back so that verify takes it for a leftover.
void Age(const std::string& path, int seconds) {
  const time_t then = time(nullptr) - seconds;
  struct utimbuf times = {then, then};
  ASSERT_EQ(utime(path.c_str(), &times), 0);
}

// The number of a process that has ended.
long EndedPid() {
  // The child is reaped before its number is returned, so the number does not belong to a zombie
  // that would still look like a process. _exit keeps the child from running the test program's
  // own exit handlers.
  const pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// A visit killed after a deposit of 5 of the caller's BBS minutes: its
// journal is a dead visit's, and the deposit was never handed over.
void KillAVisitAfterADeposit(const BbsDir& bbs) {
  auto door = StartVisit(bbs, "JOHN DOE", 2);
  // The last step waits for the menu and types nothing, so the deposit is complete when the kill
  // comes.
  RunSteps(*door, Greeting(true) + std::vector<Step>{{"MAIN MENU >", "t"},
                                                     {"(D)eposit or (W)ithdraw: ", "d"},
                                                     {"Amount: ", "5\r"},
                                                     {"< ENTER >", "\r"},
                                                     {"MAIN MENU >", ""}});
  ASSERT_EQ(kill(door->pid(), SIGKILL), 0);
  // The process must be gone before the tool looks, or its journal might still pass for that of a
  // running visit.
  door->Wait();
}

TEST(AdminRepair, RepairPutsRightTheSafeFaultsAndTheNextVerifyIsClean) {
  BbsDir bbs;
  WriteBoard(bbs);
  KillAVisitAfterADeposit(bbs);
  ASSERT_TRUE(bbs.Exists("KVRJRNL.2"));
  EXPECT_EQ(Get(UsrAt(bbs.Read("KAVRO.USR"), 0), 41, 4), 125u);
  // Both leftover names carry the number of the process that made them, and that process has to be
  // dead for the file to count as abandoned.
  const std::string temp = ".kavro-" + std::to_string(EndedPid()) + "-1.tmp";
  bbs.Write(temp, "half a door file");
  Age(bbs.File(temp), 300);
  const std::string making = "KVRJRNL.4." + std::to_string(EndedPid());
  bbs.Write(making, "");
  Age(bbs.File(making), 300);
  bbs.Write("KAVRO.LCK", "");
  Age(bbs.File("KAVRO.LCK"), 300);

  const AdminResult found = Admin(bbs, {"--json", "verify"});
  EXPECT_EQ(found.code, 1);
  std::set<std::string> kinds;
  const Json doc = Json::parse(found.out);
  // A set holds each kind once, so the four things left behind here show as three kinds.
  for (const Json& p : doc["problems"]) kinds.insert(p["kind"].get<std::string>());
  EXPECT_EQ(kinds, (std::set<std::string>{"dead-journal", "temporary-file", "stale-lock-file"})) << found.out;

  // A dry run repairs nothing, so the problems are still there and the exit code stays 1.
  const AdminResult dry = Admin(bbs, {"verify", "--repair", "--dry-run"});
  EXPECT_EQ(dry.code, 1) << dry.out;
  EXPECT_NE(dry.out.find("would repair: "), std::string::npos) << dry.out;
  EXPECT_TRUE(bbs.Exists("KVRJRNL.2") && bbs.Exists(temp) && bbs.Exists(making) && bbs.Exists("KAVRO.LCK"));

  const AdminResult repaired = Admin(bbs, {"verify", "--repair"});
  // The code tells the state after the repair: 0 means that the check which follows it found
  // nothing more.
  EXPECT_EQ(repaired.code, 0) << repaired.out << repaired.err;
  EXPECT_NE(repaired.out.find("REPAIRED: put right 1 dead journal(s)"), std::string::npos) << repaired.out;
  EXPECT_NE(repaired.out.find("REPAIRED: removed KAVRO.LCK, left by a node"), std::string::npos)
      << repaired.out;
  EXPECT_NE(repaired.out.find("recovery: RC: "), std::string::npos) << repaired.out;
  EXPECT_NE(repaired.out.find("Result: the bank's files are in order."), std::string::npos) << repaired.out;
  EXPECT_FALSE(bbs.Exists("KVRJRNL.2") || bbs.Exists(temp) || bbs.Exists(making) || bbs.Exists("KAVRO.LCK"));
  // The deposit that was never handed over is taken back.
  EXPECT_EQ(Get(UsrAt(bbs.Read("KAVRO.USR"), 0), 41, 4), 120u);
  EXPECT_NE(bbs.Read("CALLERS.TMP").find("RC: Putting right the visit of JOHN DOE on node 2"), std::string::npos);
  const AdminResult again = Admin(bbs, {"verify"});
  EXPECT_EQ(again.code, 0) << again.out;
}

TEST(AdminRepair, WhatNeedsTheSysopsJudgementIsLeftAsItIs) {
  BbsDir bbs;
  WriteBoard(bbs);
  // Four bytes behind the last whole record. No rule can tell what they were meant to be, so the
  // repair may report them but must not cut them off.
  const std::string torn = bbs.Read("KAVRO.USR") + "torn";
  bbs.Write("KAVRO.USR", torn);
  bbs.Write("KAVRO.LCK", "");
  Age(bbs.File("KAVRO.LCK"), 300);
  const AdminResult r = Admin(bbs, {"verify", "--repair"});
  // The lock file is removed, yet the code is 1, because the torn end is still a problem
  // afterwards.
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.out.find("REPAIRED: removed"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("PROBLEM: "), std::string::npos) << r.out;
  EXPECT_EQ(bbs.Read("KAVRO.USR"), torn);
  EXPECT_FALSE(bbs.Exists("KAVRO.LCK"));
  // The same as JSON: what was done, then the check after it.
  bbs.Write("KAVRO.LCK", "");
  Age(bbs.File("KAVRO.LCK"), 300);
  const AdminResult json = Admin(bbs, {"--json", "verify", "--repair"});
  EXPECT_EQ(json.code, 1);
  const Json doc = Json::parse(json.out);
  ASSERT_EQ(doc["repaired"].size(), 1u) << json.out;
  EXPECT_EQ(doc["repaired"][0].get<std::string>().rfind("removed KAVRO.LCK", 0), 0u) << json.out;
  // Only the torn end is listed: the check runs after the repair, so the lock file already removed
  // is no longer a problem.
  ASSERT_EQ(doc["problems"].size(), 1u) << json.out;
  EXPECT_EQ(doc["problems"][0]["kind"], "torn-tail");
}

TEST(AdminRepair, RecoverPutsRightEveryDeadJournalNow) {
  BbsDir bbs;
  WriteBoard(bbs);
  AdminResult r = Admin(bbs, {"recover"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("no dead journal"), std::string::npos) << r.out;
  KillAVisitAfterADeposit(bbs);
  // Unlike verify, recover gives 0 on a dry run that finds work to do; only the text tells of the
  // journal.
  r = Admin(bbs, {"recover", "--dry-run"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("would put right: "), std::string::npos) << r.out;
  EXPECT_TRUE(bbs.Exists("KVRJRNL.2"));
  r = Admin(bbs, {"-d", bbs.path(), "recover"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("1 dead journal(s) put right"), std::string::npos) << r.out;
  EXPECT_FALSE(bbs.Exists("KVRJRNL.2"));
  // The killed visit had raised the balance from 120 to 125; recovery takes the 5 minutes back.
  EXPECT_EQ(Get(UsrAt(bbs.Read("KAVRO.USR"), 0), 41, 4), 120u);
  EXPECT_EQ(Admin(bbs, {"verify"}).code, 0);
}

// The tool is a node like any other: killed in the middle of a change it
// leaves its journal, which the next visit on any node puts right; and
// only one kavro-admin changes the bank at a time.
TEST(AdminRepair, AToolKilledInMidChangeIsPutRightByTheNextVisit) {
  BbsDir bbs;
  WriteBoard(bbs);
  const std::string before = bbs.Read("KAVRO.USR");
  const AdminResult killed =
      RunProgram({"/usr/bin/env", "KAVRO_FAULT=record.write", KAVRO_ADMIN_BINARY, "accounts", "adjust", "--yes",
                  "--minutes", "10", "--reason", "r", "JANE"},
                 bbs.path());
  // The shell's way of telling a death by signal: 128 + 9 = 137.
  EXPECT_EQ(killed.code, 128 + SIGKILL) << killed.err;
  ASSERT_TRUE(bbs.Exists("KVRJRNL.ADM"));
  // The fault strikes before the record is written, so JANE still has 7 minutes, while the journal
  // announcing the change is already there.
  EXPECT_EQ(bbs.Read("KAVRO.USR"), before);
  const AdminResult found = Admin(bbs, {"verify"});
  EXPECT_EQ(found.code, 1);
  EXPECT_NE(found.out.find("KVRJRNL.ADM: the journal of a visit that died"), std::string::npos) << found.out;
  EXPECT_NE(found.out.find("on node ADM"), std::string::npos) << found.out;

  // An ordinary visit on node 1 clears up after node ADM; no recover or repair is run in between.
  auto door = StartVisit(bbs, "JANE");
  RunSteps(*door, Greeting(true) + std::vector<Step>{{"MAIN MENU >", "q"}});
  ASSERT_EQ(door->Wait(), 0) << door->stderr_text();
  EXPECT_FALSE(bbs.Exists("KVRJRNL.ADM"));
  EXPECT_NE(bbs.Read("CALLERS.TMP").find("RC: Journal of node ADM removed."), std::string::npos)
      << bbs.Read("CALLERS.TMP");
  // The unfinished grant is not completed by the recovery: 7 minutes, not 17.
  EXPECT_EQ(Get(UsrAt(bbs.Read("KAVRO.USR"), 1), 41, 4), 7u);
  EXPECT_EQ(Admin(bbs, {"verify"}).code, 0);
}

TEST(AdminRepair, OneToolChangesTheBankAtATime) {
  BbsDir bbs;
  WriteBoard(bbs);
  const int fd = open(bbs.File("KVRJRNL.ADM").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  // Zeroed fields make the lock cover the whole file, as start 0 and length 0 mean from the
  // beginning to the end, and F_OFD_SETLK requires l_pid to be 0.
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);
  const AdminResult r = Admin(bbs, {"accounts", "adjust", "--yes", "--minutes", "10", "--reason", "r", "JANE"});
  // The lock belongs to this open descriptor, so it must stay open until the tool has run; closing
  // it gives the lock up.
  close(fd);
  EXPECT_EQ(r.code, 7) << r.err;
  EXPECT_NE(r.err.find("another kavro-admin is changing the bank now"), std::string::npos) << r.err;
  EXPECT_EQ(Get(UsrAt(bbs.Read("KAVRO.USR"), 1), 41, 4), 7u);
}

// A mark whose journal is gone (here the dead visit's journal taken away
// by hand) is cleared by the repair as the record's next writer would, and
// the record is left as it is.
TEST(AdminRepair, AMarkWhoseJournalIsGoneIsCleared) {
  BbsDir bbs;
  WriteBoard(bbs);
  // Built by hand because StartVisit takes no environment. The caller and the node stay as the
  // sample has them, and the checks below count on JOHN DOE's record 0 and node 2.
  std::vector<std::string> lines = SampleDoorLines();
  lines[8] = bbs.path() + "/";
  bbs.WriteDoorFile(lines, "NODE2.DAT");
  DoorOptions options;
  options.cwd = bbs.path();
  options.args = {bbs.File("NODE2.DAT")};
  // Killed as its deposit's mark is about to be cleared: the record is
  // written and the mark set.
  options.env = {{"KAVRO_FAULT", "mark.clear"}};
  {
    DoorProcess door(options);
    // The steps end with the amount: the door dies while making the deposit, so there is no
    // further prompt to wait for.
    RunSteps(door, Greeting(true) + std::vector<Step>{{"MAIN MENU >", "t"},
                                                      {"(D)eposit or (W)ithdraw: ", "d"},
                                                      {"Amount: ", "5\r"}});
    EXPECT_EQ(door.Wait(), 128 + SIGKILL);
  }
  ASSERT_TRUE(bbs.Exists("KVRJRNL.2"));
  ASSERT_EQ(unlink(bbs.File("KVRJRNL.2").c_str()), 0);
  // Read after the kill, so it already contains the deposit.
  const std::string before = bbs.Read("KAVRO.USR");
  const AdminResult found = Admin(bbs, {"--json", "verify"});
  EXPECT_EQ(found.code, 1) << found.out;
  const Json doc = Json::parse(found.out);
  ASSERT_EQ(doc["problems"].size(), 1u) << found.out;
  EXPECT_EQ(doc["problems"][0]["kind"], "mark-set");
  const AdminResult repaired = Admin(bbs, {"verify", "--repair"});
  EXPECT_EQ(repaired.code, 0) << repaired.out << repaired.err;
  EXPECT_NE(repaired.out.find("REPAIRED: cleared the mark of record 0"), std::string::npos) << repaired.out;
  // With the journal gone nothing tells that the deposit should be undone, so only the mark is
  // cleared and the minutes stay, unlike the repair of a dead journal, which takes them back.
  EXPECT_EQ(bbs.Read("KAVRO.USR"), before);
  EXPECT_EQ(Admin(bbs, {"verify"}).code, 0);
}

// A write that fails in mid-change (a failing disk) is put back under the
// same lock: nothing changed, nothing logged, no journal left.
TEST(AdminRepair, AFailedWriteChangesNothing) {
  BbsDir bbs;
  WriteBoard(bbs);
  const std::string before = bbs.Read("KAVRO.USR");
  // The ":eio" makes the write fail and lets the tool go on, where the plain "record.write" above
  // kills it at the same point.
  const AdminResult r =
      RunProgram({"/usr/bin/env", "KAVRO_FAULT=record.write:eio", KAVRO_ADMIN_BINARY, "accounts", "adjust", "--yes",
                  "--minutes", "10", "--reason", "r", "JANE"},
                 bbs.path());
  EXPECT_EQ(r.code, 4) << r.err;
  EXPECT_NE(r.err.find("nothing changed"), std::string::npos) << r.err;
  EXPECT_EQ(bbs.Read("KAVRO.USR"), before);
  // A tool that lives through the failure cleans up after itself, so no later visit or repair has
  // anything to put right.
  EXPECT_FALSE(bbs.Exists("KVRJRNL.ADM"));
  EXPECT_EQ(bbs.Read("CALLERS.TMP").find("SY: "), std::string::npos);
}

}  // namespace
}  // namespace kavro_e2e
