// The drop files of today's hosts, each as the host's own writer lays it
// out: what the caller's information becomes, where a format says nothing,
// and which files are format errors.
#include "host/drop_formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace kavro {
namespace {

constexpr int32_t kNow = 36000;  // 10:00

// Puts the line end after each line, the last one included, so a list of 52 lines becomes 52 ended
// lines. Comparing drop.lines with the same list later also shows that the final line end does not
// produce an extra empty line.
std::string Join(const std::vector<std::string>& lines, const std::string& end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

// DOOR.SYS as Synchronet's drop-file writer fills its 52 lines.
std::vector<std::string> SynchronetDoorSys() {
  return {"COM1:", "38400", "8", "3", "38400", "Y", "Y", "Y", "Y", "John Doe",
          "Anytown, ST", "555-1234", "555-1234", "SECRET", "50", "12", "12/01/26", "3600", "60",
          "GR", "24", "N", "ABC", "0", "12/31/27", "7", "Z", "4", "9", "0", "2048",
          "01/01/80", "/sbbs/node3/", "/sbbs/data/", "The Sysop", "Johnny", "00:00", "Y", "N",
          "Y", "7", "120", "12/01/26", "09:58", "09:00", "999", "0", "100", "200", "a comment",
          "0", "5"};
}

// DOOR32.SYS as Synchronet writes it for a door on standard I/O.
std::vector<std::string> SynchronetDoor32Stdio() {
  return {"0", "-1", "38400", "Synchronet BBS for Linux Version 3.20a", "7", "John Doe",
          "Johnny", "50", "60", "1", "3"};
}

// CHAIN.TXT as WWIV writes it (gold and seconds left with two decimals,
// "KB" for the rate of a caller at the keyboard).
std::vector<std::string> WwivChainTxt() {
  return {"7", "JOHNNY", "John Doe", "", "30", "M", "   1234.00", "12/01/26", "80", "25",
          "50", "0", "0", "1", "1", "    3600.00", "/wwiv/gfiles/", "/wwiv/data/", "node.log",
          "38400", "1", "My BBS", "Sysop", "35000", "100", "10", "4", "20", "9", "8N1",
          "38400", "1", "N", "N", "N", "0", "0"};
}

// SFDOORS.DAT as Synchronet writes its 32 lines.
const std::string kSfDoors =
    "41\r\nJOHN DOE\r\nSECRET\r\nJohn\r\n38400\r\n1\r\n60\r\n36000\r\n/sbbs/node1/\r\nTRUE\r\n"
    "50\r\n3\r\n12\r\n60\r\n35000\r\n0\r\nFALSE\r\nFALSE\r\nFALSE\r\n38400\r\nFALSE\r\n0\r\n0\r\n"
    "1\r\n15\r\n0\r\n5000000\r\n0\r\n100\r\n200\r\n555-1234\r\nAnytown\r\n";

// Holds the outcome and both output arguments of one read. Check error first: info and drop are
// only worth examining when it is empty.
struct Read {
  std::optional<DoorFileError> error;
  CallerInfo info;
  DropFile drop;
};

// Writes the bytes and reads them back through the public entry point, with kNow as the time of
// day. The name matters as much as the bytes: it picks the format, and for some formats the node
// number comes from the file name or its directory.
Read ReadFile(const TempDir& dir, const std::string& name, const std::string& bytes,
              HostSettings settings = {}) {
  dir.Write(name, bytes);
  Read r;
  r.error = ReadDropFile(dir.File(name), settings, kNow, r.info, r.drop);
  return r;
}

// The last three rows are near misses. A directory called door.sys does not count because only the
// last component is looked at, door.sys.bak does not count because the whole name must match, and
// DORINFO.DEF has no character where n should be. All three fall back to SFDOORS.DAT.
TEST(DropFormatOf, ChosenByTheNameInAnyLetterCase) {
  struct Case {
    std::string path;
    DropFormat format;
  } cases[] = {
      {.path = "/bbs/node1/DOOR.SYS", .format = DropFormat::kDoorSys},
      {.path = "door.sys", .format = DropFormat::kDoorSys},
      {.path = "/x/Door32.Sys", .format = DropFormat::kDoor32Sys},
      {.path = "/x/door32.sys", .format = DropFormat::kDoor32Sys},
      {.path = "/x/dorinfo1.def", .format = DropFormat::kDorInfo},
      {.path = "DORINFOA.DEF", .format = DropFormat::kDorInfo},
      {.path = "DORINFO10.DEF", .format = DropFormat::kDorInfo},
      {.path = "chain.txt", .format = DropFormat::kChainTxt},
      {.path = "/x/SFDOORS.DAT", .format = DropFormat::kSfDoors},
      {.path = "sfmain.dat", .format = DropFormat::kSfDoors},
      {.path = "/door.sys/SFDOORS.DAT", .format = DropFormat::kSfDoors},
      {.path = "door.sys.bak", .format = DropFormat::kSfDoors},
      {.path = "DORINFO.DEF", .format = DropFormat::kSfDoors},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(DropFormatOf(c.path), c.format);
  }
}

TEST(DoorSys, FillsTheCallerFromSynchronetsLines) {
  TempDir dir;
  Read r = ReadFile(dir, "DOOR.SYS", Join(SynchronetDoorSys(), "\r\n"));
  ASSERT_FALSE(r.error) << r.error->message;
  EXPECT_EQ(r.drop.format, DropFormat::kDoorSys);
  EXPECT_EQ(r.info.UserName, "John Doe");
  // The greeting uses the same full name as the account, not just the first word.
  EXPECT_EQ(r.info.GreetingName, "John Doe");
  EXPECT_EQ(r.info.ComPort, 1);
  EXPECT_EQ(r.info.CallerBps, 38400);
  EXPECT_EQ(r.info.NodeNumber, 3);
  EXPECT_EQ(r.info.SecurityLevel, 50);
  EXPECT_EQ(r.info.TimeLimitMinutes, 60);
  EXPECT_EQ(r.info.LogonSeconds, kNow);
  EXPECT_EQ(r.info.ExtraSeconds, 0);
  EXPECT_TRUE(r.info.Ansi);
  EXPECT_EQ(r.info.RecordNumber, 6);
  EXPECT_EQ(r.info.Uploads, 4);
  EXPECT_EQ(r.info.Downloads, 9);
  EXPECT_EQ(r.info.BytesUsed, 0);
  EXPECT_EQ(r.info.ByteAllowance, 2048 * 1024);
  EXPECT_EQ(r.info.FromText, "Anytown, ST");
  EXPECT_EQ(r.info.HostDirectory, dir.prefix());
  EXPECT_FALSE(r.info.SysopNext);
  EXPECT_FALSE(r.info.Rip);
  ASSERT_TRUE(r.drop.minute_bank);
  EXPECT_EQ(*r.drop.minute_bank, 120);
  // The lines are kept as text exactly as read, including those the door has no use for, because
  // the rewrite copies them back.
  EXPECT_EQ(r.drop.lines, SynchronetDoorSys());
  EXPECT_EQ(r.drop.line_end, "\r\n");
  EXPECT_EQ(r.drop.host, Host::kUnknown);  // several hosts write DOOR.SYS
}

// DOOR.SYS, DOOR32.SYS and DORINFO3.DEF as ENiGMA's writer fills them, for
// alias Johnny, real name John Doe: its made-up figures (546 and 256
// minutes, the phone) included.
std::vector<std::string> EnigmaDoorSys() {
  return {"COM1:", "57600", "8", "3", "57600", "Y", "Y", "Y", "Y", "John Doe", "Smallville",
          "123-456-7890", "123-456-7890", "NOPE", "30", "13", "01/03/27", "15360", "256", "GR",
          "25", "N", "1,2,3,4,5,6,7", "1", "01/01/99", "2", "Z", "0", "0", "0", "999999",
          "01/01/80", "X:\\MAIN\\", "X:\\GEN\\", "SamOp", "Johnny", "00:05", "Y", "Y", "Y", "7",
          "256", "07/07/90", "08:06", "08:06", "9999", "0", "0", "0", "None", "0", "0"};
}
std::vector<std::string> EnigmaDoor32Sys() {
  return {"2", "-1", "115200", "Test Board", "2", "John Doe", "Johnny", "30", "546", "1", "3"};
}
std::vector<std::string> EnigmaDorInfo(const std::string& first_word) {
  return {"Test Board", "SamOp", "SamOp", "COM1", "57600", "0", first_word, first_word,
          "Smallville", "1", "30", "546", "-1"};
}

// The name that keys the account, per format, host and UNAME; on ENiGMA
// also the name an earlier version of the door used, which --check shows.
TEST(DropFiles, UnameChoosesTheNameThatKeysTheAccount) {
  // Each list is built once and copied into several rows, so rows that share a list differ only in
  // HOSTB and UNAME, and a different name can only come from those two settings.
  const std::vector<std::string> sbbs_sys = SynchronetDoorSys();
  const std::vector<std::string> sbbs_32 = SynchronetDoor32Stdio();
  const std::vector<std::string> sbbs_dorinfo = {"MY BBS", "THE", "SYSOP", "COM1", "38400", "0",
                                                 "JOHN", "DOE", "ANYTOWN", "1", "50", "60"};
  const std::vector<std::string> wwiv_chain = WwivChainTxt();
  const std::vector<std::string> enigma_sys = EnigmaDoorSys();
  const std::vector<std::string> enigma_32 = EnigmaDoor32Sys();
  const std::vector<std::string> enigma_dorinfo = EnigmaDorInfo("Johnny");
  constexpr NameChoice kAuto = NameChoice::kFormat;
  constexpr NameChoice kReal = NameChoice::kReal;
  constexpr NameChoice kAlias = NameChoice::kAlias;
  constexpr std::optional<Host> kNoHostb = std::nullopt;
  constexpr Host kSbbs = Host::kSynchronet;
  constexpr Host kEnigma = Host::kEnigma;
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    std::optional<Host> hostb;
    NameChoice choice;
    std::string expected;
    std::optional<std::string> earlier = std::nullopt;
  } cases[] = {
      {"DOOR.SYS", sbbs_sys, kNoHostb, kAuto, "John Doe"},
      {"DOOR.SYS", sbbs_sys, kNoHostb, kReal, "John Doe"},
      {"DOOR.SYS", sbbs_sys, kNoHostb, kAlias, "Johnny"},
      {"DOOR.SYS", sbbs_sys, kSbbs, kAuto, "John Doe"},
      {"door32.sys", sbbs_32, kNoHostb, kAuto, "Johnny"},
      {"door32.sys", sbbs_32, kNoHostb, kReal, "John Doe"},
      {"DORINFO3.DEF", sbbs_dorinfo, kSbbs, kAuto, "JOHN DOE"},
      {"DORINFO3.DEF", sbbs_dorinfo, kSbbs, kAlias, "JOHN DOE"},
      {"chain.txt", wwiv_chain, kNoHostb, kAuto, "JOHNNY"},
      {"chain.txt", wwiv_chain, kNoHostb, kReal, "John Doe"},
      // ENiGMA: the alias in every format, as DOOR32.SYS always gave it.
      {"DOOR.SYS", enigma_sys, kEnigma, kAuto, "Johnny", "John Doe"},
      {"DOOR.SYS", enigma_sys, kEnigma, kReal, "John Doe", "John Doe"},
      {"DOOR.SYS", enigma_sys, kEnigma, kAlias, "Johnny", "Johnny"},
      {"door32.sys", enigma_32, kEnigma, kAuto, "Johnny", "Johnny"},
      {"door32.sys", enigma_32, kEnigma, kReal, "John Doe", "John Doe"},
      {"DORINFO3.DEF", enigma_dorinfo, kEnigma, kAuto, "Johnny", "Johnny"},
      // The file has no real name: the alias's word is all there is.
      {"DORINFO3.DEF", enigma_dorinfo, kEnigma, kReal, "Johnny", "Johnny"},
      // Without HOSTB the host is not known, and the two lines are joined.
      {"DOOR.SYS", enigma_sys, kNoHostb, kAuto, "John Doe"},
      {"DORINFO3.DEF", enigma_dorinfo, kNoHostb, kAuto, "Johnny Johnny"},
  };
  for (const Case& c : cases) {
    // An unset HOSTB is shown with the keyword of kUnknown, but only in this label. The settings
    // below keep it unset, which is a different case: unset lets the file name its host, while
    // kUnknown overrides the file.
    SCOPED_TRACE(c.name + " " + std::string(HostKeyword(c.hostb.value_or(Host::kUnknown))) + " " +
                 std::string(NameChoiceKeyword(c.choice)));
    TempDir dir;
    HostSettings settings;
    settings.UNAME = c.choice;
    settings.HOSTB = c.hostb;
    Read r = ReadFile(dir, c.name, Join(c.lines, "\n"), settings);
    ASSERT_FALSE(r.error) << r.error->message;
    EXPECT_EQ(r.info.UserName, c.expected);
    EXPECT_EQ(r.info.GreetingName, c.expected);
    // Compares the optionals themselves, so an unexpected earlier name fails just as a missing one
    // does.
    EXPECT_EQ(r.drop.earlier_name, c.earlier);
  }
}

// What display files may show: a detail the format has no line for, or
// whose value the host makes up, is not given.
TEST(DropFiles, OnlyTheDetailsTheHostReallyGaveAreGiven) {
  std::vector<std::string> nowhere = EnigmaDoorSys();
  nowhere[10] = "Anywhere";  // ENiGMA's city for a user without one
  constexpr Detail kFrom = Detail::kFrom;
  constexpr Detail kTime = Detail::kTimeLimit;
  constexpr Detail kLine31 = Detail::kLine31;
  constexpr Detail kLine3 = Detail::kLine3;
  constexpr Host kEnigma = Host::kEnigma;
  // Rows list what is missing rather than what is given. The expected set starts from kEveryDetail
  // and loses these, so a detail added later counts as expected everywhere until a row says
  // otherwise.
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    std::optional<Host> hostb;
    std::vector<Detail> missing;
  } cases[] = {
      {"DOOR.SYS", SynchronetDoorSys(), Host::kSynchronet, {kLine3}},
      {"door32.sys", SynchronetDoor32Stdio(), std::nullopt, {kFrom, kLine31, kLine3}},
      {"chain.txt", WwivChainTxt(), std::nullopt, {kFrom, kLine31, kLine3}},
      {"DOOR.SYS", EnigmaDoorSys(), kEnigma, {kTime, kLine31, kLine3}},
      {"DOOR.SYS", nowhere, kEnigma, {kFrom, kTime, kLine31, kLine3}},
      {"door32.sys", EnigmaDoor32Sys(), kEnigma, {kFrom, kTime, kLine31, kLine3}},
      {"DORINFO3.DEF", EnigmaDorInfo("Johnny"), kEnigma, {kTime, kLine31, kLine3}},
      // Unless HOSTB names ENiGMA the door cannot tell its figures are made up.
      {"DORINFO3.DEF", EnigmaDorInfo("Johnny"), std::nullopt, {kLine31, kLine3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + std::string(HostKeyword(c.hostb.value_or(Host::kUnknown))));
    TempDir dir;
    HostSettings settings;
    settings.HOSTB = c.hostb;
    Read r = ReadFile(dir, c.name, Join(c.lines, "\r\n"), settings);
    ASSERT_FALSE(r.error) << r.error->message;
    Details expected = kEveryDetail;
    for (Detail d : c.missing) expected.reset(static_cast<std::size_t>(d));
    EXPECT_EQ(r.info.Given, expected);
  }
  // SFDOORS.DAT is Synchronet's unless HOSTB says otherwise, and there its
  // line 3 is the caller's password: never shown.
  for (const std::optional<Host> hostb : {std::optional<Host>{}, std::optional<Host>{Host::kMystic}}) {
    SCOPED_TRACE(hostb ? "HOSTB=MYSTIC" : "Synchronet's");
    TempDir dir;
    HostSettings settings;
    settings.HOSTB = hostb;
    Read sfdoors = ReadFile(dir, "SFDOORS.DAT", kSfDoors, settings);
    ASSERT_FALSE(sfdoors.error);
    Details expected = kEveryDetail;
    if (!hostb) expected.reset(static_cast<std::size_t>(kLine3));
    EXPECT_EQ(sfdoors.info.Given, expected);
  }
}

TEST(DropFiles, AnAliasChoiceFallsBackToTheRealNameWhenTheAliasIsEmpty) {
  TempDir dir;
  std::vector<std::string> lines = SynchronetDoorSys();
  lines[35] = "";
  HostSettings settings;
  settings.UNAME = NameChoice::kAlias;
  Read r = ReadFile(dir, "DOOR.SYS", Join(lines, "\n"), settings);
  ASSERT_FALSE(r.error);
  EXPECT_EQ(r.info.UserName, "John Doe");
}

// Two things must hold for a descriptor: the handle is 3 or more, and it is open. Handle 5 passes
// when open and becomes standard I/O when not; handle 0 is open yet below 3, so it is standard I/O
// too. Comm type 2 appears with both results, which shows that it does not decide.
TEST(Door32Sys, TheLineComesFromTheHandleNeverFromTheCommTypeAlone) {
  struct Case {
    std::string label;
    std::string comm_type;
    std::string handle;
    bool open;
    DropLine::Kind kind;
    int fd;
  } cases[] = {
      {.label = "Synchronet on standard I/O", .comm_type = "0", .handle = "-1", .open = true, .kind = DropLine::Kind::kStdio, .fd = -1},
      {.label = "ENiGMA on standard I/O", .comm_type = "2", .handle = "-1", .open = true, .kind = DropLine::Kind::kStdio, .fd = -1},
      {.label = "socket mode", .comm_type = "2", .handle = "5", .open = true, .kind = DropLine::Kind::kDescriptor, .fd = 5},
      {.label = "a handle that is not open", .comm_type = "2", .handle = "5", .open = false, .kind = DropLine::Kind::kStdio, .fd = -1},
      {.label = "WWIV's handle 0", .comm_type = "0", .handle = "0", .open = true, .kind = DropLine::Kind::kStdio, .fd = -1},
      {.label = "an empty handle line", .comm_type = "2", .handle = "", .open = true, .kind = DropLine::Kind::kStdio, .fd = -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    std::vector<std::string> lines = SynchronetDoor32Stdio();
    lines[0] = c.comm_type;
    lines[1] = c.handle;
    Read r = ReadFile(dir, "DOOR32.SYS", Join(lines, "\n"));
    ASSERT_FALSE(r.error) << r.error->message;
    DropLine line = DropLineOf(r.drop, c.open ? +[](int) { return true; } : +[](int) { return false; });
    EXPECT_EQ(line.kind, c.kind);
    EXPECT_EQ(line.fd, c.fd);
    EXPECT_EQ(r.info.CallerBps, 38400) << "the comm type never makes a visit local";
  }
}

// A port yields no value rather than an empty text, so the caller can tell "leave PORTn alone"
// from a device to set.
TEST(DropLine, BecomesTheDeviceThePortTableTakes) {
  EXPECT_EQ(LineDevice(DropLine{DropLine::Kind::kStdio, -1}), "STDIO");
  EXPECT_EQ(LineDevice(DropLine{DropLine::Kind::kDescriptor, 7}), "FD:7");
  EXPECT_EQ(LineDevice(DropLine{DropLine::Kind::kPort, -1}), std::nullopt);
}

// The probe says every descriptor is open, yet DOOR.SYS still gives a port: the format decides
// first, and the handle is considered for DOOR32.SYS alone.
TEST(DropLine, OnlyDoor32SysHandsOverALine) {
  TempDir dir;
  Read r = ReadFile(dir, "DOOR.SYS", Join(SynchronetDoorSys(), "\n"));
  ASSERT_FALSE(r.error);
  EXPECT_EQ(DropLineOf(r.drop, +[](int) { return true; }).kind, DropLine::Kind::kPort);
}

// HOSTB wins over what the file suggests, and without it DOOR.SYS leaves the host unknown rather
// than guessed. The reasons are compared word for word because the sysop reads them in --check, so
// rewording one means changing it here too.
TEST(DropFiles, TheHostIsKnownFromHostbOrAFormatOnlyOneHostWrites) {
  struct Case {
    std::string name;
    std::string file;
    std::optional<Host> hostb;
    Host host;
    std::string reason;
  } cases[] = {
      {.name = "SFDOORS.DAT", .file = kSfDoors, .hostb = std::nullopt, .host = Host::kSynchronet,
       .reason = "SFDOORS.DAT is written only by Synchronet"},
      {.name = "DOOR.SYS", .file = Join(SynchronetDoorSys(), "\n"), .hostb = std::nullopt, .host = Host::kUnknown,
       .reason = "DOOR.SYS is written by several hosts; HOSTB names the one"},
      {.name = "DOOR.SYS", .file = Join(SynchronetDoorSys(), "\n"), .hostb = Host::kSynchronet,
       .host = Host::kSynchronet, .reason = "HOSTB=SYNCHRONET"},
      {.name = "chain.txt", .file = Join(WwivChainTxt(), "\n"), .hostb = Host::kWwiv, .host = Host::kWwiv,
       .reason = "HOSTB=WWIV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    TempDir dir;
    HostSettings settings;
    settings.HOSTB = c.hostb;
    Read r = ReadFile(dir, c.name, c.file, settings);
    ASSERT_FALSE(r.error);
    EXPECT_EQ(r.drop.host, c.host);
    EXPECT_EQ(r.drop.host_reason, c.reason);
  }
}

TEST(Door32Sys, FillsTheCallerAndKnowsTheHostFromLineFour) {
  struct Case {
    std::string bbs_id;
    std::string minutes;
    Host host;
    uint16_t limit;
  } cases[] = {
      {.bbs_id = "Synchronet BBS for Linux Version 3.20a", .minutes = "60", .host = Host::kSynchronet, .limit = 60},
      // WWIV writes the seconds left on the minutes line.
      {.bbs_id = "WWIV 5.7.2", .minutes = "3600", .host = Host::kWwiv, .limit = 60},
      {.bbs_id = "Mystic BBS 1.12", .minutes = "60", .host = Host::kMystic, .limit = 60},
      // ENiGMA writes the board's own name there.
      {.bbs_id = "My Board", .minutes = "546", .host = Host::kUnknown, .limit = 546},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bbs_id);
    TempDir dir;
    std::vector<std::string> lines = SynchronetDoor32Stdio();
    lines[3] = c.bbs_id;
    lines[8] = c.minutes;
    Read r = ReadFile(dir, "door32.sys", Join(lines, "\n"));
    ASSERT_FALSE(r.error) << r.error->message;
    EXPECT_EQ(r.drop.host, c.host);
    EXPECT_EQ(r.info.TimeLimitMinutes, c.limit);
    EXPECT_EQ(r.info.LogonSeconds, kNow);
    EXPECT_EQ(r.info.RecordNumber, 6);
    EXPECT_EQ(r.info.SecurityLevel, 50);
    EXPECT_EQ(r.info.NodeNumber, 3);
    EXPECT_TRUE(r.info.Ansi);
    EXPECT_EQ(r.drop.line_end, "\n");
    EXPECT_FALSE(r.drop.host_reason.empty());
  }
}

TEST(Door32Sys, HostbOverridesLineFour) {
  TempDir dir;
  HostSettings settings;
  settings.HOSTB = Host::kUnknown;
  Read r = ReadFile(dir, "door32.sys", Join(SynchronetDoor32Stdio(), "\n"), settings);
  ASSERT_FALSE(r.error);
  EXPECT_EQ(r.drop.host, Host::kUnknown);
  EXPECT_EQ(r.drop.host_reason, "HOSTB=OTHER");
}

TEST(DropFiles, ARateOfZeroIsTheLocalConsole) {
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    int line;  // from 1
    std::string rate;
  } cases[] = {
      {.name = "DOOR.SYS", .lines = SynchronetDoorSys(), .line = 2, .rate = "0"},
      {.name = "DOOR32.SYS", .lines = SynchronetDoor32Stdio(), .line = 3, .rate = "0"},
      {.name = "DORINFO1.DEF",
       .lines = {"MY BBS", "SYS", "OP", "COM0", "0 BAUD,N,8,1", "0", "JOHN", "DOE", "", "1", "50", "60"},
       .line = 5,
       .rate = "0 BAUD,N,8,1"},
      {.name = "CHAIN.TXT", .lines = WwivChainTxt(), .line = 20, .rate = "KB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<std::string> lines = c.lines;
    lines[c.line - 1] = c.rate;
    Read r = ReadFile(dir, c.name, Join(lines, "\r\n"));
    ASSERT_FALSE(r.error) << r.error->message;
    EXPECT_EQ(r.info.CallerBps, 0);
  }
}

TEST(DorInfo, FillsTheCallerFromSynchronetsUpperCaseLines) {
  TempDir dir;
  Read r = ReadFile(dir, "DORINFO3.DEF",
                    "MY BBS\r\nTHE\r\nSYSOP\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nJOHN\r\nDOE\r\n"
                    "ANYTOWN, ST\r\n1\r\n50\r\n60\r\n");
  ASSERT_FALSE(r.error) << r.error->message;
  EXPECT_EQ(r.info.UserName, "JOHN DOE");
  EXPECT_EQ(r.info.ComPort, 1);
  EXPECT_EQ(r.info.CallerBps, 38400);
  EXPECT_EQ(r.info.FromText, "ANYTOWN, ST");
  EXPECT_TRUE(r.info.Ansi);
  EXPECT_EQ(r.info.SecurityLevel, 50);
  EXPECT_EQ(r.info.TimeLimitMinutes, 60);
  EXPECT_EQ(r.info.NodeNumber, 3);
}

// Hosts number their files differently. Without HOSTB, 1 to 9 are themselves, 0 is 10 and letters
// go on from there, so A is 11 and C is 13. Synchronet's names are hexadecimal: A is 10, F is 15
// and "10" is 16. Without HOSTB, "12" is plain decimal 12. The same DORINFOA.DEF is therefore node
// 11 or 10 depending on the host.
TEST(DorInfo, TheNodeComesFromTheFileNameAsEachHostNamesIt) {
  struct Case {
    std::string name;
    std::optional<Host> hostb;
    uint16_t node;
  } cases[] = {
      {.name = "dorinfo1.def", .hostb = std::nullopt, .node = 1},
      {.name = "DORINFO9.DEF", .hostb = std::nullopt, .node = 9},
      {.name = "DORINFO0.DEF", .hostb = std::nullopt, .node = 10},
      {.name = "DORINFOA.DEF", .hostb = std::nullopt, .node = 11},
      {.name = "dorinfoc.def", .hostb = std::nullopt, .node = 13},
      {.name = "DORINFOA.DEF", .hostb = Host::kSynchronet, .node = 10},
      {.name = "DORINFOF.DEF", .hostb = Host::kSynchronet, .node = 15},
      {.name = "DORINFO10.DEF", .hostb = Host::kSynchronet, .node = 16},
      {.name = "DORINFO12.DEF", .hostb = std::nullopt, .node = 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    HostSettings settings;
    settings.HOSTB = c.hostb;
    Read r = ReadFile(dir, c.name, "B\nS\nO\nCOM1\n38400 BAUD,N,8,1\n0\nJOHN\n\n\n2\n50\n60\n", settings);
    ASSERT_FALSE(r.error);
    EXPECT_EQ(r.info.NodeNumber, c.node);
    EXPECT_EQ(r.info.UserName, "JOHN");
  }
}

TEST(ChainTxt, FillsTheCallerFromWwivsLines) {
  TempDir dir;
  // The directory's name carries the node: the digit that ends temp4 becomes node 4 below.
  std::filesystem::create_directory(dir.File("temp4"));
  Read r = ReadFile(dir, "temp4/chain.txt", Join(WwivChainTxt(), "\r\n"));
  ASSERT_FALSE(r.error) << r.error->message;
  EXPECT_EQ(r.info.RecordNumber, 6);
  EXPECT_EQ(r.info.SecurityLevel, 50);
  EXPECT_TRUE(r.info.Ansi);
  EXPECT_EQ(r.info.TimeLimitMinutes, 60);
  EXPECT_EQ(r.info.CallerBps, 38400);
  EXPECT_EQ(r.info.ComPort, 1);
  EXPECT_EQ(r.info.NodeNumber, 4);  // from the directory: the format has no node line
  EXPECT_EQ(r.info.ByteAllowance, 0) << "WWIV's gold is no byte figure";
  EXPECT_FALSE(r.drop.bytes_known);
}

TEST(ChainTxt, SynchronetsGoldIsTheCallersCreditsInBytes) {
  TempDir dir;
  std::vector<std::string> lines = WwivChainTxt();
  // 52428800 is 50 * 1024 * 1024, and it is taken as bytes without scaling. This is the line WWIV
  // uses for gold, so it becomes an allowance only because HOSTB names Synchronet; the test above
  // expects 0 from it.
  lines[6] = "52428800";
  lines[15] = "3600";
  HostSettings settings;
  settings.HOSTB = Host::kSynchronet;
  Read r = ReadFile(dir, "CHAIN.TXT", Join(lines, "\n"), settings);
  ASSERT_FALSE(r.error);
  EXPECT_EQ(r.info.ByteAllowance, 52428800);
  EXPECT_EQ(r.info.BytesUsed, 0);
  EXPECT_TRUE(r.drop.bytes_known);
}

TEST(DropFiles, ANumberLineTheDoorNeedsMustHoldANumber) {
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    int line;
  } cases[] = {
      {.name = "DOOR.SYS", .lines = SynchronetDoorSys(), .line = 15},
      {.name = "DOOR.SYS", .lines = SynchronetDoorSys(), .line = 19},
      {.name = "DOOR32.SYS", .lines = SynchronetDoor32Stdio(), .line = 2},
      {.name = "DOOR32.SYS", .lines = SynchronetDoor32Stdio(), .line = 11},
      {.name = "CHAIN.TXT", .lines = WwivChainTxt(), .line = 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " line " + std::to_string(c.line));
    TempDir dir;
    std::vector<std::string> lines = c.lines;
    lines[c.line - 1] = "many";
    Read r = ReadFile(dir, c.name, Join(lines, "\n"));
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->line, c.line);
    EXPECT_EQ(r.error->message, "Problem with format of line [" + std::to_string(c.line) +
                                    "] of BBS file \"" + dir.File(c.name) + "\".");
  }
}

// A number line takes any whole number: a 16-bit field keeps its low 16
// bits, a 32-bit one is clamped (only ever understating what the caller
// has), and the kilobytes of DOOR.SYS never overflow when made bytes. The
// file is written back as it came.
TEST(DropFiles, AnyWholeNumberIsTakenWithoutOverflow) {
  // The set texts are chosen for where they overflow. 18014398509481983 is 2^54 - 1, and times
  // 1024 it is 2^64 - 1024, which would wrap to -1024 in 64 bits; the caller must get the largest
  // 32-bit value instead. 65586 is 65536 + 50, so its low 16 bits are the security level 50.
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    std::vector<std::pair<int, std::string>> set;  // line (from 1), text
    void (*check)(const CallerInfo& info);
  } cases[] = {
      {.name = "DOOR.SYS",
       .lines = SynchronetDoorSys(),
       .set = {{30, "9000000000000001"}, {31, "18014398509481983"}, {15, "65586"}, {2, "99999999999"}},
       .check = [](const CallerInfo& info) {
         EXPECT_EQ(info.BytesUsed, 2147483647);
         EXPECT_EQ(info.ByteAllowance, 2147483647);
         EXPECT_EQ(info.SecurityLevel, 50);
         EXPECT_EQ(info.CallerBps, 2147483647);
       }},
      {.name = "DOOR.SYS",
       .lines = SynchronetDoorSys(),
       .set = {{30, "-9000000000000001"}, {19, "100000"}},
       .check = [](const CallerInfo& info) {
         // Written as a subtraction because 2147483648 does not fit in an int. A negative count is
         // clamped at the lower end, not turned positive.
         EXPECT_EQ(info.BytesUsed, -2147483647 - 1);
         // The time allowance is clamped, unlike the security level and node, which keep their low
         // 16 bits. Wrapping 100000 would leave the caller 100000 - 65536 = 34464 minutes.
         EXPECT_EQ(info.TimeLimitMinutes, 65535) << "the allowance holds no more";
       }},
      {.name = "DOOR32.SYS",
       .lines = SynchronetDoor32Stdio(),
       .set = {{11, "65539"}, {8, "-1"}, {3, "1000000000000000000000000"}},
       .check = [](const CallerInfo& info) {
         EXPECT_EQ(info.NodeNumber, 3);
         EXPECT_EQ(info.SecurityLevel, 65535);
         EXPECT_EQ(info.CallerBps, 2147483647);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.set[0].second);
    TempDir dir;
    std::vector<std::string> lines = c.lines;
    for (const auto& [n, text] : c.set) lines[n - 1] = text;
    Read r = ReadFile(dir, c.name, Join(lines, "\n"));
    ASSERT_FALSE(r.error) << r.error->message;
    c.check(r.info);
    EXPECT_EQ(r.drop.lines, lines);
    // The caller is passed back unchanged with no minutes banked and 3600 seconds left, so only
    // the time lines may differ. The byte lines must keep their original text: writing them from
    // the clamped figures would destroy what the host had there.
    std::string back = RewriteDropFile(r.drop, r.info, 0, 60 * 60);
    std::vector<std::string> expected = lines;
    if (c.name == "DOOR.SYS") {
      expected[17] = "3600";
      expected[18] = "60";
    } else {
      expected[8] = "60";
    }
    EXPECT_EQ(back, Join(expected, "\n"));
  }
}

// Three lines stand in for eleven. A missing number line counts as 0 and a missing name as empty,
// without an error, so the code that uses the result has to cope with a caller who has no name and
// no time.
TEST(DropFiles, AShortFileReadsItsMissingLinesAsEmpty) {
  TempDir dir;
  Read r = ReadFile(dir, "DOOR32.SYS", "0\n-1\n38400\n");
  ASSERT_FALSE(r.error);
  EXPECT_EQ(r.info.TimeLimitMinutes, 0);
  EXPECT_EQ(r.info.UserName, "");
}

TEST(DropFiles, AFileThatCannotBeOpenedIsUnableToLoad) {
  TempDir dir;
  CallerInfo info;
  DropFile drop;
  auto error = ReadDropFile(dir.File("door.sys"), {}, kNow, info, drop);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->line, 0);
  EXPECT_EQ(error->message, "Unable to load BBS file \"" + dir.File("door.sys") + "\".");
}

// The file exists only in lower case and is asked for in upper case, so on a case-sensitive file
// system the read has to search the directory for it.
TEST(DropFiles, TheNameIsFoundInAnyLetterCase) {
  TempDir dir;
  dir.Write("door32.sys", Join(SynchronetDoor32Stdio(), "\n"));
  CallerInfo info;
  DropFile drop;
  auto error = ReadDropFile(dir.File("DOOR32.SYS"), {}, kNow, info, drop);
  ASSERT_FALSE(error);
  EXPECT_EQ(info.UserName, "Johnny");
}

TEST(DropFiles, ReadingStopsAtOneMebibyte) {
  struct Case {
    std::string name;
    std::string head;
  } cases[] = {
      {.name = "DOOR32.SYS", .head = Join(SynchronetDoor32Stdio(), "\n")},
      {.name = "SFDOORS.DAT", .head = kSfDoors},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Fills the file with short lines until fewer than two bytes are free. The resize then adds a
    // single 0 if one byte is left, so the size is exactly the cap whether the head's length is
    // odd or even.
    std::string at_cap = c.head;
    while (at_cap.size() + 2 <= kMaxDropFile) at_cap += "0\n";
    at_cap.resize(kMaxDropFile, '0');
    Read fits = ReadFile(dir, c.name, at_cap);
    EXPECT_FALSE(fits.error) << "a file of exactly the cap is read";

    // One more byte is enough to fail, which places the limit between the cap and the cap plus
    // one.
    Read past = ReadFile(dir, c.name, at_cap + "\n");
    ASSERT_TRUE(past.error);
    // The error names the line being read when the cap was reached: the number of complete lines
    // within the cap, plus one. This holds whether the capped text ends in a line end or in a lone
    // 0.
    int complete = static_cast<int>(std::count(at_cap.begin(), at_cap.end(), '\n'));
    EXPECT_EQ(past.error->line, complete + 1);
  }
}

// The mark follows the eleventh line end directly, so neither it nor the text after it may become
// a twelfth line.
TEST(DropFiles, ACtrlZEndsTheData) {
  TempDir dir;
  Read r = ReadFile(dir, "DOOR32.SYS", Join(SynchronetDoor32Stdio(), "\r\n") + "\x1A" + "garbage\r\n");
  ASSERT_FALSE(r.error);
  EXPECT_EQ(r.drop.lines.size(), 11u);
}

TEST(SfDoorsDat, IsReadAsBeforeAndKnowsItsHost) {
  TempDir dir;
  Read r = ReadFile(dir, "SFDOORS.DAT", kSfDoors);
  ASSERT_FALSE(r.error) << r.error->message;
  EXPECT_EQ(r.info.UserName, "JOHN DOE");
  EXPECT_EQ(r.info.LogonSeconds, 35000) << "the file's own logon time, not now";
  EXPECT_EQ(r.drop.host, Host::kSynchronet);
  EXPECT_TRUE(r.drop.bytes_known);
  EXPECT_EQ(r.drop.start.ByteAllowance, 5000000);
}

}  // namespace
}  // namespace kavro
