// The files the end of a visit hands to the BBS: the drop file rewritten in
// its own format, and MODUSER.DAT where the host reads it, showing the same
// change as the account made.
#include "host/handback.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "host/host_user.h"
#include "testing/board_files.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

namespace kavro {
namespace {

// Most tests write a drop file into a temporary directory, read it with ReadDropFile, alter a copy
// of the caller that came out, and compare the files HandbackFiles builds from the difference
// between drop.start and that copy. Visit bundles these steps; the tests that need a user file or
// a symbolic link spell them out. Results are compared as strings in memory, and nothing here
// commits them, so the drop file on disk stays as it was written. Lines cuts such text at each
// line feed and drops one carriage return before it, so expectations hold for either line end, and
// element n - 1 is line n.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t lf = text.find('\n', start);
    std::string line = text.substr(start, lf - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = lf == std::string::npos ? text.size() : lf + 1;
  }
  return lines;
}

// The tests name no host when they read this file, yet expect a MODUSER.DAT for it, so
// ReadDropFile has to recognise Synchronet from the file alone.
const std::string kSfDoors =
    "41\r\nJOHN DOE\r\nSECRET\r\nJohn\r\n38400\r\n1\r\n60\r\n36000\r\n/sbbs/node1/\r\nTRUE\r\n"
    "50\r\n3\r\n12\r\n60\r\n35000\r\n0\r\nFALSE\r\nFALSE\r\nFALSE\r\n38400\r\nFALSE\r\n0\r\n0\r\n"
    "1\r\n15\r\n0\r\n5000000\r\n0\r\n100\r\n200\r\n555-1234\r\nAnytown\r\n";

std::string DoorSys(const std::string& end) {
  std::string text;
  const char* lines[] = {"COM1:", "38400", "8", "3", "38400", "Y", "Y", "Y", "Y", "John Doe",
                         "Anytown, ST", "555-1234", "555-1234", "SECRET", "50", "12", "12/01/26",
                         "3600", "60", "GR", "24", "N", "ABC", "0", "12/31/27", "7", "Z", "4", "9",
                         "0", "2048", "01/01/80", "/sbbs/node3/", "/sbbs/data/", "The Sysop",
                         "Johnny", "00:00", "Y", "N", "Y", "7", "120", "12/01/26", "09:58", "09:00",
                         "999", "0", "100", "200", "a  comment with   spaces ", "0", "5"};
  for (const char* line : lines) text += std::string(line) + end;
  return text;
}

// The directory is a member so that the file drop.path names lives in a directory that lasts as
// long as the visit does.
struct Visit {
  TempDir dir;
  CallerInfo info;
  DropFile drop;

  // The file has to be on disk before the read fills info and drop. The check is an EXPECT because
  // a constructor cannot use the ASSERT macros, so a failed read is recorded and the test goes on.
  // The message is evaluated only on failure, when error is set.
  Visit(const std::string& name, const std::string& bytes, HostSettings settings = {}) {
    dir.Write(name, bytes);
    auto error = ReadDropFile(dir.File(name), settings, 36000, info, drop);
    EXPECT_FALSE(error) << error->message;
  }
  // The change is measured from drop.start, not from info, so a test passes an altered copy of
  // info; an unaltered one makes no change and brings no MODUSER.DAT.
  std::vector<HandbackFile> End(const CallerInfo& now, int64_t seconds_left) {
    return HandbackFiles(drop, now, BbsChangeOf(drop.start, now), seconds_left);
  }
};

TEST(Handover, AThousandByteWithdrawalReadsPlusOneThousandInModUserDat) {
  Visit visit("SFDOORS.DAT", kSfDoors);
  CallerInfo now = visit.info;
  now.BytesUsed -= 1000;
  std::vector<HandbackFile> files = visit.End(now, 3000);
  // MODUSER.DAT is what Synchronet acts on: first, so renamed last.
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].path, visit.dir.File("MODUSER.DAT"));
  EXPECT_EQ(files[0].contents, "+1000\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n0\r\n");
  EXPECT_EQ(files[1].path, visit.dir.File("SFDOORS.DAT"));
  // The expected text comes from FormatDoorFile itself, so this ties the hand-back to that codec
  // and to the start and end figures; the layout is not spelled out here.
  EXPECT_EQ(files[1].contents, FormatDoorFile(visit.drop.lines, visit.drop.start, now));
}

TEST(Handover, ModUserDatCarriesTheMinuteBankChangeOnLineNine) {
  // Seconds become whole minutes: 600 gives +10 and -300 gives -5. More bytes used is a loss to
  // the caller, so 2048 reads -2048. 30 seconds make no whole minute, so both figures are 0 and
  // only the drop file is handed back.
  struct Case {
    int32_t extra_change;
    int32_t used_change;
    std::string line1, line9;
  } cases[] = {
      {.extra_change = 600, .used_change = 0, .line1 = "0", .line9 = "+10"},
      {.extra_change = -300, .used_change = 2048, .line1 = "-2048", .line9 = "-5"},
      {.extra_change = 30, .used_change = 0, .line1 = "0", .line9 = "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line9);
    // The lower-case name and the bare line feeds both matter: MODUSER.DAT has to take over the
    // case of the one and the line ends of the other.
    Visit visit("door32.sys", "2\n7\n38400\nSynchronet BBS for Linux Version 3.20a\n7\nJohn Doe\nJohnny\n50\n60\n1\n3\n");
    CallerInfo now = visit.info;
    now.ExtraSeconds += c.extra_change;
    now.BytesUsed += c.used_change;
    std::vector<HandbackFile> files = visit.End(now, 3600);
    if (c.line1 == "0" && c.line9 == "0") {
      EXPECT_EQ(files.size(), 1u) << "nothing changed, nothing to read back";
      continue;
    }
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].path, visit.dir.File("moduser.dat")) << "named in the drop file's case";
    EXPECT_EQ(files[1].path, visit.dir.File("door32.sys"));
    std::vector<std::string> lines = Lines(files[0].contents);
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], c.line1);
    for (int n = 2; n <= 8; ++n) EXPECT_EQ(lines[n - 1], "") << "line " << n;
    EXPECT_EQ(lines[8], c.line9);
    EXPECT_EQ(files[0].contents.find('\r'), std::string::npos) << "the drop file's own line ends";
  }
}

TEST(Handover, DoorSysGivesWholeKilobytesRoundedUpAndTheNewMinuteBank) {
  struct Case {
    int32_t deposited_bytes;
    int32_t deposited_minutes;
    std::string line30, line42;
  } cases[] = {
      {.deposited_bytes = 2048, .deposited_minutes = 0, .line30 = "2", .line42 = "120"},
      // Never fewer kilobytes taken than bytes banked: no byte is printed.
      {.deposited_bytes = 1000, .deposited_minutes = 0, .line30 = "1", .line42 = "120"},
      {.deposited_bytes = 1025, .deposited_minutes = 0, .line30 = "2", .line42 = "120"},
      {.deposited_bytes = 0, .deposited_minutes = 20, .line30 = "0", .line42 = "100"},
      {.deposited_bytes = 0, .deposited_minutes = -15, .line30 = "0", .line42 = "135"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.deposited_bytes) + " bytes, " + std::to_string(c.deposited_minutes) + " minutes");
    HostSettings settings;
    // DOOR.SYS is not among the formats that ReadsModUserDat accepts, so even with Synchronet as
    // the host only the drop file comes back.
    settings.HOSTB = Host::kSynchronet;
    Visit visit("DOOR.SYS", DoorSys("\r\n"), settings);
    CallerInfo now = visit.info;
    now.BytesUsed += c.deposited_bytes;
    now.ExtraSeconds -= c.deposited_minutes * 60;
    std::vector<HandbackFile> files = visit.End(now, 2400);
    ASSERT_EQ(files.size(), 1u) << "Synchronet reads DOOR.SYS itself";
    std::vector<std::string> before = Lines(DoorSys("\r\n"));
    std::vector<std::string> after = Lines(files[0].contents);
    ASSERT_EQ(after.size(), 52u);
    EXPECT_EQ(after[17], "2400");
    EXPECT_EQ(after[18], "40");
    EXPECT_EQ(after[29], c.line30);
    EXPECT_EQ(after[41], c.line42);
    for (int n : {1, 10, 15, 23, 25, 29, 36, 50, 52}) {
      EXPECT_EQ(after[n - 1], before[n - 1]) << "line " << n << " goes back as it came";
    }
  }
}

// The board's DOOR.SYS for a caller with 5,000 bytes downloaded today (line
// 30 says 4) and its user file: Synchronet takes line 30 x 1024 less those
// 5,000 bytes, so line 30 must make exactly what the bank was given.
TEST(Handover, SynchronetsDoorSysTakesExactlyWhatTheBankGot) {
  struct Case {
    int32_t deposited_bytes;
    int32_t deposited_minutes;
    uint64_t bank;  // the user file's; line 42 shows it up to 32767
    std::string line30, line42;
  } cases[] = {
      {.deposited_bytes = 120, .deposited_minutes = 0, .bank = 30, .line30 = "5", .line42 = "30"},
      {.deposited_bytes = 120 + 2048, .deposited_minutes = 0, .bank = 30, .line30 = "7", .line42 = "30"},
      {.deposited_bytes = 0, .deposited_minutes = 30, .bank = 30, .line30 = "4", .line42 = "0"},
      {.deposited_bytes = 0, .deposited_minutes = -10, .bank = 30, .line30 = "4", .line42 = "40"},
      // A bank past what line 42 shows is written back whole, moved or not.
      {.deposited_bytes = 0, .deposited_minutes = 0, .bank = 40000, .line30 = "4", .line42 = "40000"},
      {.deposited_bytes = 0, .deposited_minutes = 5, .bank = 40000, .line30 = "4", .line42 = "39995"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.deposited_bytes) + " bytes, " + std::to_string(c.deposited_minutes) +
                 " minutes, bank " + std::to_string(c.bank));
    TempDir dir;
    // With a bank of 40000 the drop file says 32767 while the user file written below holds the
    // full figure, so the expected 40000 and 39995 can only come from the user file.
    const std::string door_sys = WithDropLine(BoardFile("DOOR.SYS"), 42, std::to_string(std::min<uint64_t>(c.bank, 32767)));
    dir.Write("DOOR.SYS", door_sys);
    std::filesystem::create_directories(dir.File("data/user"));
    dir.Write("data/user/user.tab", WithUserField(BoardFile("user.tab"), 2, 58, std::to_string(c.bank)));
    CallerInfo info;
    DropFile drop;
    HostSettings settings;
    settings.HOSTB = Host::kSynchronet;
    ASSERT_FALSE(ReadDropFile(dir.File("DOOR.SYS"), settings, 36000, info, drop));
    FakeClock clock;
    // This must come after ReadDropFile, whose results it works on, and before the copy to now and
    // the call of BbsChangeOf, so that both start from the caller as the user file leaves it.
    ReadHostUser(drop, info, dir.File("data"), clock);
    ASSERT_TRUE(drop.host_user) << drop.host_user_note;
    EXPECT_EQ(drop.host_user->minute_bank, c.bank);
    // The sums below use 5000 as a fixed number, so the test stops here if the sample's bytes of
    // today differ.
    ASSERT_EQ(info.BytesUsed, 5000);
    CallerInfo now = info;
    now.BytesUsed += c.deposited_bytes;
    now.ExtraSeconds -= c.deposited_minutes * 60;
    std::vector<HandbackFile> files = HandbackFiles(drop, now, BbsChangeOf(drop.start, now), 2400);
    ASSERT_EQ(files.size(), 1u) << "Synchronet reads DOOR.SYS itself";
    std::vector<std::string> before = Lines(door_sys);
    std::vector<std::string> after = Lines(files[0].contents);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[29], c.line30);
    EXPECT_EQ(after[41], c.line42);
    // What Synchronet takes: line 30 x 1024 less the bytes of today.
    EXPECT_EQ(std::stoll(after[29]) * 1024 - 5000, c.deposited_bytes == 0 ? -904 : c.deposited_bytes);
    for (int n = 1; n <= static_cast<int>(after.size()); ++n) {
      if (n != 18 && n != 19 && n != 30 && n != 42) {
        EXPECT_EQ(after[n - 1], before[n - 1]) << "line " << n;
      }
    }
  }
}

TEST(Handover, SynchronetsDoorSysLineThirtyNeverGoesBelowWhatItWrote) {
  struct Case {
    std::optional<Host> hostb;
    std::string line30;
  } cases[] = {
      {.hostb = Host::kSynchronet, .line30 = "0"},
      {.hostb = Host::kUnknown, .line30 = "-2"},  // XFERS=ON on a host the door does not know
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line30);
    HostSettings settings;
    settings.HOSTB = c.hostb;
    Visit visit("DOOR.SYS", DoorSys("\r\n"), settings);
    CallerInfo now = visit.info;
    now.BytesUsed -= 2048;
    EXPECT_EQ(Lines(visit.End(now, 2400)[0].contents)[29], c.line30);
  }
}

TEST(Handover, EachFormatHandsBackTheTimeLeftOnItsOwnLine) {
  struct Case {
    std::string name;
    std::string file;
    int line;
    std::string expected;
  } cases[] = {
      {.name = "DOOR32.SYS", .file = "0\n-1\n38400\nSynchronet\n7\nJ\nJ\n50\n60\n1\n3\n", .line = 9, .expected = "25"},
      {.name = "DOOR32.SYS", .file = "0\n0\n38400\nWWIV 5.7\n7\nJ\nJ\n50\n3600\n1\n3\n", .line = 9, .expected = "1530"},
      {.name = "DORINFO1.DEF", .file = "B\nS\nO\nCOM1\n38400 BAUD,N,8,1\n0\nJOHN\nDOE\n\n1\n50\n60\n", .line = 12, .expected = "25"},
      {.name = "CHAIN.TXT", .file = "7\nJ\nJ\n\n30\nM\n0\n\n80\n25\n50\n0\n0\n1\n1\n3600.00\n", .line = 16, .expected = "1530"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Visit visit(c.name, c.file);
    // The caller goes in unaltered, so there is no change to report and element 0 is the drop file
    // even for Synchronet.
    std::vector<HandbackFile> files = visit.End(visit.info, 1530);
    std::vector<std::string> before = Lines(c.file);
    std::vector<std::string> after = Lines(files[0].contents);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t n = 1; n <= after.size(); ++n) {
      EXPECT_EQ(after[n - 1], static_cast<int>(n) == c.line ? c.expected : before[n - 1]) << "line " << n;
    }
  }
}

TEST(Handover, NoHostThatReadsNothingBackGetsAModUserDat) {
  Visit visit("door32.sys", "2\n-1\n115200\nMy Board\n7\nJohn Doe\nJohnny\n50\n546\n1\n3\n");
  CallerInfo now = visit.info;
  // 600 seconds are a change of 10 whole minutes, enough for a MODUSER.DAT on Synchronet, so only
  // the host can be what keeps it away here.
  now.ExtraSeconds += 600;
  EXPECT_EQ(visit.End(now, 3600).size(), 1u);
}

// A drop file behind a link the door may write through is rewritten where
// the link leads, and MODUSER.DAT goes beside it, where the host that wrote
// it reads it. Behind a link it may not (one into a directory others may
// write in), the link is named itself, for the commit to refuse, and the
// refusal names it.
TEST(Handover, ALinkedDropFileIsReplacedWhereItPointsOnlyWhenTheLinkMayBeFollowed) {
  // 0755 lets only the owner write in node1; 0775 adds the group, and that alone is enough for the
  // link to be refused.
  for (const mode_t mode : {0755, 0775}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    std::filesystem::create_directory(dir.File("node1"));
    dir.Write("node1/SFDOORS.DAT", kSfDoors);
    // The mode is set explicitly because the one a new directory gets depends on the umask.
    ASSERT_EQ(chmod(dir.File("node1").c_str(), mode), 0);
    std::filesystem::create_symlink(dir.File("node1/SFDOORS.DAT"), dir.File("SFDOORS.DAT"));
    CallerInfo info;
    DropFile drop;
    // The name is asked for in lower case while the link is in upper case; the paths expected
    // below carry the name as found. Reading through the link works in both modes, and only
    // replacing the file is restricted.
    ASSERT_FALSE(ReadDropFile(dir.File("sfdoors.dat"), {}, 36000, info, drop));
    CallerInfo now = info;
    now.BytesUsed -= 1000;
    std::vector<HandbackFile> files = HandbackFiles(drop, now, BbsChangeOf(drop.start, now), 0);
    ASSERT_EQ(files.size(), 2u);
    // The temporary directory may itself lie behind a link, so the expected path is resolved in
    // full before it is compared with the link's target.
    const std::string real = std::filesystem::canonical(dir.File("node1")).string();
    const std::optional<HandbackRefusal> refused = RefusedHandback(HandbackNames(drop));
    if (mode == 0755) {
      EXPECT_EQ(files[0].path, real + "/MODUSER.DAT");
      EXPECT_EQ(files[1].path, real + "/SFDOORS.DAT");
      // The first name is the link and not its target, because RefusedHandback has to examine the
      // link itself to be able to refuse it.
      EXPECT_EQ(HandbackNames(drop), (std::vector<std::string>{drop.path, real + "/MODUSER.DAT"}));
      EXPECT_FALSE(refused) << refused->why;
    } else {
      // A refused link is not followed, so MODUSER.DAT is placed beside the link too and nothing
      // is aimed at node1.
      EXPECT_EQ(files[0].path, dir.File("MODUSER.DAT"));
      EXPECT_EQ(files[1].path, dir.File("SFDOORS.DAT"));
      ASSERT_TRUE(refused);
      EXPECT_EQ(refused->path, dir.File("SFDOORS.DAT"));
      EXPECT_NE(refused->why.find("others may write in"), std::string::npos) << refused->why;
    }
  }
}

// Rounding goes upwards on both sides of zero: 1025 bytes count as 2 kilobytes, while -1500 counts
// as -1 and -1 as 0. Plain integer division would agree on the negative figures but turn 1 into 0.
TEST(KilobytesTaken, RoundsTowardsTheHost) {
  struct Case {
    int64_t bytes, kilobytes;
  } cases[] = {{0, 0}, {1, 1}, {1023, 1}, {1024, 1}, {1025, 2}, {-1, 0}, {-1024, -1}, {-1500, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(KilobytesTaken(c.bytes), c.kilobytes);
  }
}

}  // namespace
}  // namespace kavro
