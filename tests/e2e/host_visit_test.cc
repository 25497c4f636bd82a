// Visits started from each of today's hosts' drop files, as tests/e2e/
// drop_files holds them: the caller greeted by the right name, the figures
// handed back where the host reads them (MODUSER.DAT beside the drop file
// for Synchronet, DOOR.SYS's own lines 30 and 42), and transfers refused
// where the host cannot take them back, the rest of the bank still open.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>

#include "bbs_dir.h"
#include "door_process.h"
#include "records.h"

namespace kavro_e2e {
namespace {

struct Step {
  std::string wait_for;
  std::string type;
};

std::string DropSource(const std::string& relative) {
  return std::string(KAVRO_SOURCE_DIR) + "/tests/e2e/drop_files/" + relative;
}

std::string ReadSource(const std::string& relative) {
  std::ifstream in(DropSource(relative), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Lines split on LF, a CR before it dropped.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

const std::vector<Step> kWithdraw1000Bytes = {{"MAIN MENU >", "b"},
                                              {"(D)eposit or (W)ithdraw: ", "w"},
                                              {"Amount: ", "1000\r"},
                                              {"< ENTER >", "\r"}};

struct Case {
  std::string name;
  std::string source;       // under drop_files
  std::string as;           // the name the host gives it
  std::string config;       // KAVRO.CFG
  bool socket = false;      // DOOR32.SYS hands the caller's socket as descriptor 3
  std::string account;      // the name KAVRO.USR keys the caller under
  std::string greeting;     // the name the caller is welcomed by
  std::vector<Step> steps;  // between the greeting's question and the quit
  std::function<void(const BbsDir&, const std::string& received)> check;
  bool logon_now = false;  // SFDOORS.DAT: its line 15 set to the time of day now
  bool user_file = false;  // the board's user file under data/, named by SBBSDATA
};

// The drop file with line n (from 1) replaced, its line ends kept.
std::string WithLine(const std::string& bytes, int n, const std::string& text) {
  std::size_t start = 0;
  for (int line = 1; line < n; ++line) start = bytes.find('\n', start) + 1;
  std::size_t end = bytes.find_first_of("\r\n", start);
  return bytes.substr(0, start) + text + bytes.substr(end);
}

void Visit(const Case& c) {
  BbsDir bbs;
  std::string drop = ReadSource(c.source);
  if (c.socket) drop = WithLine(drop, 2, "3");  // the board's socket, as this test hands it over
  if (c.logon_now) drop = WithLine(drop, 15, std::to_string(SecondsOfDayNow()));
  bbs.Write(c.as, drop);
  bbs.Write("KAVRO.CFG", c.config);
  bbs.Write("KAVRO.USR", Record(c.account, 0, 0, 30, 5000));
  DoorOptions options;
  options.cwd = bbs.path();
  options.args = {bbs.File(c.as)};
  options.link = c.socket ? CallerLink::kSocketFd3 : CallerLink::kPipes;
  if (c.user_file) {
    std::filesystem::create_directories(bbs.File("data/user"));
    bbs.Write("data/user/user.tab", ReadSource("synchronet/user.tab"));
    options.env["SBBSDATA"] = bbs.File("data") + "/";
  }
  DoorProcess door(options);
  // The record is last day's: the first visit of the day offers the daily lotto.
  std::vector<Step> steps = {{"[y/N]", "n"}, {"Daily Lotto? ", "n"}};
  steps.insert(steps.end(), c.steps.begin(), c.steps.end());
  steps.push_back({"MAIN MENU >", "q"});
  for (const Step& step : steps) {
    ASSERT_TRUE(door.Expect(step.wait_for)) << "waiting for " << step.wait_for << "\n"
                                            << door.received() << door.stderr_text();
    door.Type(step.type);
  }
  ASSERT_EQ(door.Wait(), 0) << door.stderr_text();
  const std::string& got = door.received();
  EXPECT_NE(got.find("Welcome \x1b[0;36m" + c.greeting + "\x1b[1;32m to KAVRO!"), std::string::npos)
      << got;
  EXPECT_NE(got.find("Thank you " + c.greeting + ", and come again!"), std::string::npos) << got;
  c.check(bbs, got);
  // Every other line of the drop file goes back as the host wrote it; only
  // the format's lines of time and bytes may differ (SFDOORS.DAT is also
  // written with CR LF, its 33rd line added).
  const std::map<std::string, std::set<int>> changed = {
      {"SFDOORS.DAT", {16, 17, 28, 33}}, {"DOOR.SYS", {18, 19, 30, 42}}, {"DOOR32.SYS", {9}},
      {"DORINFO1.DEF", {12}},            {"CHAIN.TXT", {16}}};
  std::string format = c.as;
  for (char& ch : format) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  ASSERT_TRUE(changed.count(format)) << format;
  std::vector<std::string> before = Lines(drop);
  std::vector<std::string> after = Lines(bbs.Read(c.as));
  ASSERT_GE(after.size(), before.size());
  for (std::size_t n = 1; n <= after.size(); ++n) {
    if (changed.at(format).count(static_cast<int>(n))) continue;
    EXPECT_EQ(after[n - 1], n <= before.size() ? before[n - 1] : "") << c.as << " line " << n;
  }
}

int32_t BytesOf(const std::string& record) {
  return static_cast<int32_t>(static_cast<uint8_t>(record[45]) |
                              static_cast<uint8_t>(record[46]) << 8 |
                              static_cast<uint8_t>(record[47]) << 16 |
                              static_cast<uint32_t>(static_cast<uint8_t>(record[48])) << 24);
}

// MODUSER.DAT as Synchronet reads it: line 1 credits, line 9 the minute
// bank, the lines between empty.
void ExpectModUser(const BbsDir& bbs, const std::string& name, const std::string& credits,
                   const std::string& minutes) {
  ASSERT_TRUE(bbs.Exists(name)) << name;
  std::vector<std::string> lines = Lines(bbs.Read(name));
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], credits);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(lines[i], "") << i + 1;
  EXPECT_EQ(lines[8], minutes);
}

const char kStdio[] = "PORT1=STDIO\r\n";

TEST(HostVisit, EachFormatGreetsTheCallerAndHandsTheFiguresBack) {
  const Case cases[] = {
      // The board's SFDOORS.DAT at stock levels: line 25 says 4294967295.
      {.name = "SfDoorsDatOnSynchronet",
       .source = "synchronet/SFDOORS.DAT",
       .as = "SFDOORS.DAT",
       .config = kStdio,
       .account = "Johnny",
       .greeting = "Johnny",
       .steps = kWithdraw1000Bytes,
       .check =
           [](const BbsDir& bbs, const std::string&) {
             EXPECT_EQ(BytesOf(bbs.Read("KAVRO.USR")), 4000);
             ExpectModUser(bbs, "MODUSER.DAT", "+1000", "0");
             // Written back line for line as the board wrote it, but for
             // the bytes used and the logon time this test set; CR LF
             // ends and line 33 as the door has always written them.
             std::vector<std::string> before = Lines(ReadSource("synchronet/SFDOORS.DAT"));
             std::vector<std::string> after = Lines(bbs.Read("SFDOORS.DAT"));
             ASSERT_EQ(before.size(), 32u);
             ASSERT_EQ(after.size(), 33u);
             EXPECT_EQ(after[24], "4294967295");
             EXPECT_EQ(after[27], "4000");
             EXPECT_EQ(after[32], "0");
             for (int n = 1; n <= 32; ++n) {
               if (n == 15 || n == 28) continue;
               EXPECT_EQ(after[n - 1], before[n - 1]) << "line " << n;
             }
             EXPECT_NE(bbs.Read("SFDOORS.DAT").find("\r\n"), std::string::npos);
           },
       .logon_now = true},
      // With the user file, time deposits go through MODUSER.DAT line 9, up
      // to the minute bank it gives (30) and never past it.
      {.name = "SfDoorsDatWithTheUserFile",
       .source = "synchronet/SFDOORS.DAT",
       .as = "SFDOORS.DAT",
       .config = kStdio,
       .account = "Johnny",
       .greeting = "Johnny",
       .steps = {{"MAIN MENU >", "t"},
                 {"(D)eposit or (W)ithdraw: ", "d"},
                 {"Amount: ", "31\r"},
                 {"This BBS can take only 30 minute(s) from your time bank.", ""},
                 {"< ENTER >", "\r"},
                 {"MAIN MENU >", "t"},
                 {"(D)eposit or (W)ithdraw: ", "d"},
                 {"Amount: ", "30\r"},
                 {"< ENTER >", "\r"},
                 {"MAIN MENU >", "t"},
                 {"(D)eposit or (W)ithdraw: ", "d"},
                 {"Amount: ", "1\r"},
                 {"This BBS can take only 0 minute(s) from your time bank.", ""},
                 {"< ENTER >", "\r"}},
       .check =
           [](const BbsDir& bbs, const std::string&) {
             EXPECT_EQ(MinutesOf(bbs.Read("KAVRO.USR")), 60);
             ExpectModUser(bbs, "MODUSER.DAT", "0", "-30");
             EXPECT_EQ(Lines(bbs.Read("SFDOORS.DAT"))[15], "-1800");
           },
       .logon_now = true,
       .user_file = true},
      {.name = "Door32SysOnASocket",
       .source = "synchronet/DOOR32.SYS.socket",
       .as = "door32.sys",
       .config = "",
       .socket = true,
       .account = "Johnny",
       .greeting = "Johnny",
       .steps = kWithdraw1000Bytes,
       .check =
           [](const BbsDir& bbs, const std::string&) {
             EXPECT_EQ(BytesOf(bbs.Read("KAVRO.USR")), 4000);
             ExpectModUser(bbs, "moduser.dat", "+1000", "0");
           }},
      {.name = "Door32SysOnStandardIoTypeZero",
       .source = "synchronet/DOOR32.SYS",
       .as = "DOOR32.SYS",
       .config = "",
       .account = "Johnny",
       .greeting = "Johnny",
       // Without the user file the door cannot know the minute bank.
       .steps = {{"MAIN MENU >", "t"},
                 {"(D)eposit or (W)ithdraw: ", "d"},
                 {"Sorry, this BBS cannot hand your minutes to the bank.", ""},
                 {"< ENTER >", "\r"},
                 {"MAIN MENU >", "t"},
                 {"(D)eposit or (W)ithdraw: ", "w"},
                 {"Amount: ", "5\r"},
                 {"< ENTER >", "\r"}},
       .check =
           [](const BbsDir& bbs, const std::string&) {
             EXPECT_EQ(MinutesOf(bbs.Read("KAVRO.USR")), 25);
             ExpectModUser(bbs, "MODUSER.DAT", "0", "+5");
           }},
      // With it, the credits and the minute bank: both deposits go.
      {.name = "Door32SysWithTheUserFile",
       .source = "synchronet/DOOR32.SYS",
       .as = "DOOR32.SYS",
       .config = "",
       .account = "Johnny",
       .greeting = "Johnny",
       .steps = {{"MAIN MENU >", "b"},
                 {"(D)eposit or (W)ithdraw: ", "d"},
                 {"You have 20,725,760 available.", ""},
                 {"Amount: ", "3000\r"},
                 {"< ENTER >", "\r"},
                 {"MAIN MENU >", "t"},
                 {"(D)eposit or (W)ithdraw: ", "d"},
                 {"Amount: ", "10\r"},
                 {"< ENTER >", "\r"}},
       .check =
           [](const BbsDir& bbs, const std::string&) {
             EXPECT_EQ(BytesOf(bbs.Read("KAVRO.USR")), 8000);
             EXPECT_EQ(MinutesOf(bbs.Read("KAVRO.USR")), 40);
             ExpectModUser(bbs, "MODUSER.DAT", "-3000", "-10");
           },
       .user_file = true},
      {.name = "Door32SysOnStandardIoTypeTwo",
       .source = "enigma/DOOR32.SYS",
       .as = "DOOR32.SYS",
       .config = "",
       .account = "Johnny",
       .greeting = "Johnny",
       // ENiGMA reads nothing back: every transfer with it is refused.
       .steps = {{"MAIN MENU >", "b"},
                 {"(D)eposit or (W)ithdraw: ", "w"},
                 {"Sorry, this BBS cannot take bytes from the bank.", ""},
                 {"< ENTER >", "\r"}},
       .check =
           [](const BbsDir& bbs, const std::string&) {
             EXPECT_EQ(BytesOf(bbs.Read("KAVRO.USR")), 5000);
             EXPECT_FALSE(bbs.Exists("MODUSER.DAT"));
           }},
      {.name = "Door32SysOfWwivOnHandleZero",
       .source = "wwiv/door32.sys",
       .as = "door32.sys",
       .config = "",
       .account = "JOHNNY",
       .greeting = "JOHNNY",
       // WWIV reads nothing back; the rest of the bank stays open.
       .steps = {{"MAIN MENU >", "t"},
                 {"(D)eposit or (W)ithdraw: ", "w"},
                 {"Sorry, this BBS cannot take minutes from the bank.", ""},
                 {"< ENTER >", "\r"},
                 {"MAIN MENU >", "i"},
                 {"[KAVRO] INVESTMENT OPTIONS ", "td\r"},
                 {"You may deposit up to 30 minute(s).", ""},
                 {"Amount: ", "4\r"},
                 {"[KAVRO] INVESTMENT OPTIONS ", "qp\r"}},
       .check =
           [](const BbsDir& bbs, const std::string&) {
             const std::string usr = bbs.Read("KAVRO.USR");
             EXPECT_EQ(MinutesOf(usr), 26);
             EXPECT_EQ(static_cast<uint8_t>(usr[49]), 4) << "minutes in the money market";
             EXPECT_FALSE(bbs.Exists("MODUSER.DAT"));
             EXPECT_FALSE(bbs.Exists("moduser.dat"));
           }},
      // The board's caller has 5,000 bytes downloaded today (line 30: 4):
      // Synchronet takes line 30 x 1024 less those bytes, so a deposit must
      // bring them to whole kilobytes, and only the user file says how many
      // there are. Minutes from and to the minute bank of line 42.
      {.name = "DoorSysOnSynchronet",
       .source = "synchronet/DOOR.SYS",
       .as = "DOOR.SYS",
       .config = "PORT1=STDIO\r\nHOSTB=SYNCHRONET\r\n",
       .account = "Johnny",
       .greeting = "Johnny",
       .steps = {{"MAIN MENU >", "b"},
                 {"(D)eposit or (W)ithdraw: ", "d"},
                 {"Amount: ", "2048\r"},
                 {"This BBS counts bytes in whole kilobytes: please use 120 more than a multiple of 1,024.", ""},
                 {"< ENTER >", "\r"},
                 {"MAIN MENU >", "b"},
                 {"(D)eposit or (W)ithdraw: ", "d"},
                 {"Amount: ", "2168\r"},
                 {"< ENTER >", "\r"},
                 {"MAIN MENU >", "b"},
                 {"(D)eposit or (W)ithdraw: ", "w"},
                 {"Sorry, this BBS cannot take bytes from the bank.", ""},
                 {"< ENTER >", "\r"},
                 {"MAIN MENU >", "t"},
                 {"(D)eposit or (W)ithdraw: ", "d"},
                 {"Amount: ", "5\r"},
                 {"< ENTER >", "\r"}},
       .check =
           [](const BbsDir& bbs, const std::string&) {
             EXPECT_EQ(BytesOf(bbs.Read("KAVRO.USR")), 5000 + 2168);
             EXPECT_EQ(MinutesOf(bbs.Read("KAVRO.USR")), 35);
             std::vector<std::string> lines = Lines(bbs.Read("DOOR.SYS"));
             ASSERT_EQ(lines.size(), 52u);
             EXPECT_EQ(lines[29], "7");   // 7 x 1024 - 5,000 = 2,168 taken
             EXPECT_EQ(lines[41], "25");  // the minute bank, 5 minutes less
             EXPECT_FALSE(bbs.Exists("MODUSER.DAT"));
           },
       .user_file = true},
      {.name = "DoorSysWithoutTheUserFile",
       .source = "synchronet/DOOR.SYS",
       .as = "DOOR.SYS",
       .config = "PORT1=STDIO\r\nHOSTB=SYNCHRONET\r\n",
       .account = "Johnny",
       .greeting = "Johnny",
       .steps = {{"MAIN MENU >", "b"},
                 {"(D)eposit or (W)ithdraw: ", "d"},
                 {"Sorry, this BBS cannot hand your bytes to the bank.", ""},
                 {"< ENTER >", "\r"},
                 {"MAIN MENU >", "t"},
                 {"(D)eposit or (W)ithdraw: ", "w"},
                 {"Amount: ", "5\r"},
                 {"< ENTER >", "\r"}},
       .check =
           [](const BbsDir& bbs, const std::string&) {
             EXPECT_EQ(BytesOf(bbs.Read("KAVRO.USR")), 5000);
             EXPECT_EQ(MinutesOf(bbs.Read("KAVRO.USR")), 25);
             std::vector<std::string> lines = Lines(bbs.Read("DOOR.SYS"));
             ASSERT_EQ(lines.size(), 52u);
             EXPECT_EQ(lines[29], "4") << "as the board wrote it";
             EXPECT_EQ(lines[41], "35");
           }},
      // The 31-line type: Synchronet does not read its line 42.
      {.name = "DoorSys31LinesOnSynchronet",
       .source = "synchronet/DOOR.SYS.31",
       .as = "DOOR.SYS",
       .config = "PORT1=STDIO\r\nHOSTB=SYNCHRONET\r\n",
       .account = "Johnny",
       .greeting = "Johnny",
       .steps = {{"MAIN MENU >", "t"},
                 {"(D)eposit or (W)ithdraw: ", "d"},
                 {"Sorry, this BBS cannot hand your minutes to the bank.", ""},
                 {"< ENTER >", "\r"},
                 {"MAIN MENU >", "b"},
                 {"(D)eposit or (W)ithdraw: ", "d"},
                 {"Amount: ", "120\r"},
                 {"< ENTER >", "\r"}},
       .check =
           [](const BbsDir& bbs, const std::string&) {
             EXPECT_EQ(BytesOf(bbs.Read("KAVRO.USR")), 5120);
             EXPECT_EQ(MinutesOf(bbs.Read("KAVRO.USR")), 30);
             std::vector<std::string> before = Lines(ReadSource("synchronet/DOOR.SYS.31"));
             std::vector<std::string> lines = Lines(bbs.Read("DOOR.SYS"));
             ASSERT_EQ(lines.size(), 52u);
             EXPECT_EQ(lines[29], "5");
             for (int n = 32; n <= 52; ++n) EXPECT_EQ(lines[n - 1], "") << "line " << n;
             EXPECT_EQ(lines[0], before[0]);
             EXPECT_EQ(lines[30], before[30]);
           },
       .user_file = true},
      {.name = "DorInfo1DefOfAnUnknownHost",
       .source = "enigma/DORINFO3.DEF",
       .as = "DORINFO1.DEF",
       .config = kStdio,
       .account = "Johnny Johnny",
       .greeting = "Johnny Johnny",
       .steps = {{"MAIN MENU >", "t"},
                 {"(D)eposit or (W)ithdraw: ", "w"},
                 {"Sorry, this BBS cannot take minutes from the bank.", ""},
                 {"< ENTER >", "\r"}},
       .check =
           [](const BbsDir& bbs, const std::string&) {
             EXPECT_EQ(MinutesOf(bbs.Read("KAVRO.USR")), 30);
             EXPECT_FALSE(bbs.Exists("MODUSER.DAT"));
           }},
      {.name = "ChainTxtOnSynchronet",
       .source = "synchronet/CHAIN.TXT",
       .as = "CHAIN.TXT",
       .config = "PORT1=STDIO\r\nHOSTB=SYNCHRONET\r\n",
       .account = "JOHNNY",
       .greeting = "JOHNNY",
       .steps = {{"MAIN MENU >", "b"},
                 {"(D)eposit or (W)ithdraw: ", "d"},
                 {"Amount: ", "3000\r"},
                 {"< ENTER >", "\r"}},
       .check =
           [](const BbsDir& bbs, const std::string&) {
             EXPECT_EQ(BytesOf(bbs.Read("KAVRO.USR")), 8000);
             ExpectModUser(bbs, "MODUSER.DAT", "-3000", "0");
           }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Visit(c);
  }
}

// On ENiGMA the alias keys the account whichever drop file the door entry
// names: three visits of the board's caller, one through each of the files
// it wrote, all reach one record. Each puts 4 minutes into the money
// market and the next is offered what is left; only the first is the day's
// first visit (news screen, daily lotto).
TEST(HostVisit, OnEnigmaTheCallerKeepsOneAccountThroughEveryDropFile) {
  BbsDir bbs;
  bbs.Write("KAVRO.CFG", "PORT1=STDIO\r\nHOSTB=ENIGMA\r\n");
  bbs.Write("KAVRO.USR", Record("Johnny", 0, 0, 30, 5000));
  std::ifstream sample(std::string(KAVRO_SOURCE_DIR) + "/sample/KAVRO.ANS", std::ios::binary);
  bbs.Write("KAVRO.ANS", std::string(std::istreambuf_iterator<char>(sample), {}));
  const struct {
    std::string source;
    std::string as;
    std::string offered;
  } visits[] = {
      {"enigma/DOOR32.SYS", "door32.sys", "You may deposit up to 30 minute(s)."},
      {"enigma/DOOR.SYS", "DOOR.SYS", "You may deposit up to 26 minute(s)."},
      {"enigma/DORINFO3.DEF", "DORINFO3.DEF", "You may deposit up to 22 minute(s)."},
  };
  bool first = true;
  for (const auto& visit : visits) {
    SCOPED_TRACE(visit.as);
    bbs.Write(visit.as, ReadSource(visit.source));
    DoorOptions options;
    options.cwd = bbs.path();
    options.args = {bbs.File(visit.as)};
    DoorProcess door(options);
    std::vector<Step> steps;
    if (first) steps.push_back({"< ENTER >", "\r"});
    steps.push_back({"[y/N]", "n"});
    if (first) steps.push_back({"Daily Lotto? ", "n"});
    steps.insert(steps.end(), {{"MAIN MENU >", "i"},
                               {"[KAVRO] INVESTMENT OPTIONS ", "td\r"},
                               {visit.offered, ""},
                               {"Amount: ", "4\r"},
                               {"[KAVRO] INVESTMENT OPTIONS ", "qp\r"},
                               {"MAIN MENU >", "q"}});
    for (const Step& step : steps) {
      ASSERT_TRUE(door.Expect(step.wait_for)) << "waiting for " << step.wait_for << "\n"
                                              << door.received() << door.stderr_text();
      door.Type(step.type);
    }
    ASSERT_EQ(door.Wait(), 0) << door.stderr_text();
    const std::string& got = door.received();
    EXPECT_NE(got.find("Welcome \x1b[0;36mJohnny\x1b[1;32m to KAVRO!"), std::string::npos) << got;
    if (first) {
      // The sample's news screen, which shows no figure ENiGMA makes up.
      EXPECT_NE(got.find("  Hello Johnny!\n\r  Bank your spare minutes"), std::string::npos) << got;
    } else {
      EXPECT_EQ(got.find("Daily Lotto?"), std::string::npos) << "the record knows today's visit";
    }
    first = false;
  }
  const std::string usr = bbs.Read("KAVRO.USR");
  ASSERT_EQ(usr.size(), 61u) << "one record";
  EXPECT_EQ(usr.substr(0, 7), "\x06Johnny");
  EXPECT_EQ(MinutesOf(usr), 18);
  EXPECT_EQ(static_cast<uint8_t>(usr[49]), 12) << "minutes in the money market";
}

// The board's files on a screen with codes 4, 6, 17 and 18: a detail the
// file has no line for, or whose value ENiGMA makes up (546 and 256
// minutes, the phone), shows nothing once HOSTB names the host.
TEST(HostVisit, EnigmasMadeUpFiguresShowNothingOnTheScreens) {
  const std::string enigma = "PORT1=STDIO\r\nHOSTB=ENIGMA\r\n";
  const struct {
    std::string source;
    std::string as;
    std::string config;
    std::string shown;
  } cases[] = {
      {"enigma/DOOR32.SYS", "door32.sys", enigma, "[Johnny|||]"},
      {"enigma/DOOR.SYS", "DOOR.SYS", enigma, "[Johnny|Smallville||]"},
      {"enigma/DORINFO3.DEF", "DORINFO3.DEF", enigma, "[Johnny|Smallville||]"},
      // Without HOSTB the door cannot know the figures are made up.
      {"enigma/DOOR32.SYS", "door32.sys", "", "[Johnny||546|]"},
      {"enigma/DOOR.SYS", "DOOR.SYS", kStdio, "[John Doe|Smallville|256|123-456-7890]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.as + " " + c.config);
    BbsDir bbs;
    bbs.Write(c.as, ReadSource(c.source));
    bbs.Write("KAVRO.CFG", c.config);
    bbs.Write("KAVRO.ANS", "[\x04|\x06|\x11|\x12]\r\n");
    DoorOptions options;
    options.cwd = bbs.path();
    options.args = {bbs.File(c.as)};
    DoorProcess door(options);
    ASSERT_TRUE(door.Expect("< ENTER >")) << door.received() << door.stderr_text();
    EXPECT_NE(door.received().find(c.shown + "\n\r"), std::string::npos) << door.received();
    door.HangUp();
    EXPECT_EQ(door.Wait(), 0) << door.stderr_text();
  }
}

}  // namespace
}  // namespace kavro_e2e
