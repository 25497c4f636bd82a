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
  if (c.socket) drop.replace(drop.find("HANDLE"), 6, "3");
  if (c.logon_now) drop = WithLine(drop, 15, std::to_string(SecondsOfDayNow()));
  bbs.Write(c.as, drop);
  bbs.Write("KAVRO.CFG", c.config);
  bbs.Write("KAVRO.USR", Record(c.account, 0, 0, 30, 5000));
  DoorOptions options;
  options.cwd = bbs.path();
  options.args = {bbs.File(c.as)};
  options.link = c.socket ? CallerLink::kSocketFd3 : CallerLink::kPipes;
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
      {.name = "SfDoorsDatOnSynchronet",
       .source = "synchronet/SFDOORS.DAT",
       .as = "SFDOORS.DAT",
       .config = kStdio,
       .account = "JOHN DOE",
       .greeting = "John",
       .steps = kWithdraw1000Bytes,
       .check =
           [](const BbsDir& bbs, const std::string&) {
             EXPECT_EQ(BytesOf(bbs.Read("KAVRO.USR")), 4000);
             ExpectModUser(bbs, "MODUSER.DAT", "+1000", "0");
           },
       .logon_now = true},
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
       // Synchronet cannot take minutes off the caller through DOOR32.SYS.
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
      {.name = "DoorSysOnSynchronet",
       .source = "synchronet/DOOR.SYS",
       .as = "DOOR.SYS",
       .config = "PORT1=STDIO\r\nHOSTB=SYNCHRONET\r\n",
       .account = "John Doe",
       .greeting = "John Doe",
       // Bytes go in whole kilobytes and only into the bank; minutes from
       // and to the minute bank of line 42.
       .steps = {{"MAIN MENU >", "b"},
                 {"(D)eposit or (W)ithdraw: ", "d"},
                 {"Amount: ", "2048\r"},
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
             EXPECT_EQ(BytesOf(bbs.Read("KAVRO.USR")), 5000 + 2048);
             EXPECT_EQ(MinutesOf(bbs.Read("KAVRO.USR")), 35);
             std::vector<std::string> lines = Lines(bbs.Read("DOOR.SYS"));
             ASSERT_GE(lines.size(), 52u);
             EXPECT_EQ(lines[29], "2");    // kilobytes taken off the credits
             EXPECT_EQ(lines[41], "115");  // the minute bank, 5 minutes less
             EXPECT_FALSE(bbs.Exists("MODUSER.DAT"));
           }},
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

}  // namespace
}  // namespace kavro_e2e
