// The usage, sponsor and system-information screens against a fake console
// and line, with real files in a scratch directory.
#include "term/screen/info_screens.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "term/line/com_ports.h"
#include "testing/test_terminal.h"
#include "util/program_end.h"
#include "util/text.h"

namespace kavro {
namespace {

namespace fs = std::filesystem;

// A std::string rather than a bare literal, so that + can join it to the literals beside it in the
// expected bytes.
const std::string kEsc = "\x1b";

// The caller's bytes without ANSI sequences (ESC [ parameters, final letter).
std::string WithoutSequences(const std::string& sent) {
  std::string plain;
  // The index is moved inside the body as well: on an ESC it is left at the sequence's final
  // letter, and the loop's own step then passes that letter. In ESC "[1;32mK" it goes from 0 to 2,
  // past "1;32" to the m at 6, and K at 7 is the next byte kept.
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] != '\x1b') {
      plain += sent[i];
      continue;
    }
    i += 2;
    while (i < sent.size() && (std::isdigit(static_cast<unsigned char>(sent[i])) || sent[i] == ';'))
      ++i;
  }
  return plain;
}

// Cuts at LF CR, the order in which the door ends its lines. What follows the last line end is an
// element too, even when empty, so text that ends in LF CR gives a final "" and a prompt left
// without a line end is still compared.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\n\r", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));
  return lines;
}

// Screen rows count from 1 but the vector from 0: screen row 2 is rows[1].
std::vector<std::string> ScreenLines(const Screen& screen) {
  std::vector<std::string> rows;
  for (int row = 1; row <= Screen::kRows; ++row) {
    std::string text = screen.RowText(row);
    // On a row of spaces alone the search gives npos, and npos + 1 wraps to 0, so the whole row is
    // erased and compares equal to "".
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(text);
  }
  return rows;
}

// The kernel's release as the system publishes it, cut to major.minor.
std::string KernelMajorMinor() {
  std::ifstream in("/proc/sys/kernel/osrelease");
  std::string release;
  std::getline(in, release);
  int major = 0, minor = 0;
  // Reading as numbers drops leading zeros, as the screen's own version text does;
  // "6.1.0-18-amd64" gives 6.1. The "?" can match no version, so a release that cannot be parsed
  // fails the test.
  if (std::sscanf(release.c_str(), "%d.%d", &major, &minor) != 2) return "?";
  return std::to_string(major) + "." + std::to_string(minor);
}

// A console that also copies its local-only lines to standard error, so
// that a test can read what a screen that ends the program showed.
class EchoingConsole : public FakeConsole {
 public:
  // The fake's own handling comes first, so its screen is drawn as usual. Standard error is used
  // because it is the stream a death test matches its pattern against.
  void LocalOnlyLine(std::string_view line, LocalKind kind) override {
    FakeConsole::LocalOnlyLine(line, kind);
    // A string_view need not end in a NUL, so its length is passed as the precision.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  }
};

class InfoScreensTest : public ::testing::Test {
 protected:
  explicit InfoScreensTest(bool remote = true) : t(remote) {}

  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/kavro-info-XXXXXX";
    dir_ = mkdtemp(tmpl);
    old_cwd_ = fs::current_path();
  }
  void TearDown() override {
    // A test may have moved into the scratch directory; going back before the removal keeps later
    // tests from running in a directory that no longer exists.
    fs::current_path(old_cwd_);
    fs::remove_all(dir_);
  }
  void WriteFile(const std::string& name, const std::string& bytes) {
    // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
    // before the screen under test opens it.
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }

  TestTerminal t;
  // Refers into t, so it has to stay declared after it: members are initialised in the order of
  // declaration.
  TerminalParts& v = t.visit;
  std::string dir_;
  fs::path old_cwd_;
};

TEST_F(InfoScreensTest, NoSponsorFileShowsNothingAtAll) {
  // Both sides are checked, the caller's bytes and the local screen, since a file that fails to
  // open must return before the first NewLine.
  const Screen::Cells before = v.term.console.screen().Snapshot();
  EXPECT_FALSE(ShowSponsors(v.term, dir_ + "/SUPPORT.BBS", 10, 14));
  EXPECT_EQ(t.line->sent(), "");
  EXPECT_EQ(v.term.console.screen().Snapshot(), before);
}

TEST_F(InfoScreensTest, AnEmptySponsorFileShowsTheHeaderAlone) {
  WriteFile("SUPPORT.BBS", "");
  EXPECT_TRUE(ShowSponsors(v.term, dir_ + "/SUPPORT.BBS", 10, 14));
  // The list colour is set before the first line is read, so its sequence is sent even with no
  // sponsor to show.
  EXPECT_EQ(
      t.line->sent(),
      "\n\r" + kEsc + "[1;32mKAVRO was sponsored by the following users: \n\r" + kEsc + "[1;33m");
}

TEST_F(InfoScreensTest, SponsorsAreListedIndentedInTheListColour) {
  // The sysop's file may be named in any case, with DOS or Linux line ends.
  WriteFile("support.bbs", "ALICE SMITH\r\nBOB JONES\n");
  EXPECT_TRUE(ShowSponsors(v.term, dir_ + "/SUPPORT.BBS", 10, 14));
  EXPECT_EQ(t.line->sent(), "\n\r" + kEsc +
                                "[1;32mKAVRO was sponsored by the following users: \n\r" + kEsc +
                                "[1;33m  ALICE SMITH\n\r  BOB JONES\n\r");
  const std::vector<std::string> rows = ScreenLines(v.term.console.screen());
  EXPECT_EQ(rows[1], "KAVRO was sponsored by the following users:");
  EXPECT_EQ(rows[2], "  ALICE SMITH");
  EXPECT_EQ(rows[3], "  BOB JONES");
  // Column 3 of row 3 is the A of ALICE, after the indent of two; the mask keeps the foreground
  // colour and drops the background bits.
  EXPECT_EQ(v.term.console.screen().At(3, 3).attr & 0x0F, 14);
}

TEST_F(InfoScreensTest, AnUnreadableSponsorListEndsTheProgramWithItsErrorNumber) {
  // The process's own memory opens as a file, but its first page cannot be
  // read: an input/output failure inside the list.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  // Everything is built inside the lambda because the threadsafe style runs it in a child process
  // started afresh. No line is given to this terminal, hence LocalMode.
  auto show = [] {
    FakeClock clock;
    EchoingConsole console;
    ScriptedRandom random;
    TerminalParts visit(clock, console, random);
    visit.term.out.LocalMode = true;
    ShowSponsors(visit.term, "/proc/self/mem", 10, 14);
  };
  // Any exit code but 0 and any error number will do, so the test does not depend on which error
  // the read gives.
  EXPECT_EXIT(
      show(), [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; },
      "Runtime error [0-9]+");
}

TEST_F(InfoScreensTest, SystemInfoShowsTheExampleSituation) {
  // An ANSI caller on COM2 at a locked 19200 bps; the program and its
  // directories as a Linux sysop lays them out.
  fs::create_directory(dir_ + "/door");
  // The size has five digits so that the thousands comma shows: 93,728.
  WriteFile("door/kavro", std::string(93728, 'x'));
  fs::current_path(dir_ + "/door");
  // A full path to a regular file, so the screen names it and does not ask /proc/self/exe.
  v.term.program_path = dir_ + "/door/kavro";
  v.settings.FPATH = dir_ + "/door/data/";
  v.settings.EPATH = "/sf/";
  v.settings.USAGE = "/sf/CALLERS.TMP";
  v.caller.ComPort = 2;
  v.caller.CallerBps = 14400;
  // With CallerRate false the locked rate is shown; the two rates differ so that a mix-up would
  // print 14400.
  v.caller.CallerRate = false;
  v.caller.LockedBps = 19200;
  // Typed before the call, since ShowSystemInfo returns only after its Enter pause.
  t.line->Type("\r");

  ShowSystemInfo(v.term);

  const std::string sent = t.line->sent();
  // Sequences are checked on the raw bytes here, as the comparison by lines below strips them.
  EXPECT_EQ(sent.substr(0, 4), kEsc + "[2J");
  EXPECT_NE(sent.find(kEsc + "[1;37mVersion 2.10/RIP Release: " + kEsc + "[0;36m[1993.12.10]\n\r"),
            std::string::npos);
  // The last element is the pause: the nine characters of "< ENTER >" and then nine times
  // backspace, space, backspace to wipe them. The empty one before it comes from the second
  // NewLine after the graphics mode.
  const std::vector<std::string> expected = {
      "",
      "  Program Credits.",
      std::string(25, '\xCD'),
      "",
      "Version 2.10/RIP Release: [1993.12.10]",
      "Filename.........: " + dir_ + "/door/kavro  (93,728 Bytes)",
      "Current Directory: " + dir_ + "/door/",
      "KAVRO Directory..: " + dir_ + "/door/data/",
      "EPATH Directory..: /sf/",
      "USAGE Log........: /sf/CALLERS.TMP",
      "OS Version Number: " + KernelMajorMinor(),
      "Comport Info.....: COM2 is set at 19200 bps with IRQ=3",
      "Graphics Mode....: ANSI",
      "",
      "< ENTER >" + RepeatText("\b \b", 9)};
  EXPECT_EQ(SplitLines(WithoutSequences(sent)), expected);
  EXPECT_FALSE(t.line->HasInput());  // the Enter pause took the key
}

TEST_F(InfoScreensTest, WithoutAFullStartPathTheRunningBinaryIsNamed) {
  v.term.program_path = "kavro";
  t.line->Type("\r");
  ShowSystemInfo(v.term);
  const fs::path exe = fs::read_symlink("/proc/self/exe");
  const std::string line = "Filename.........: " + exe.string() + "  (" +
                           NumberWithCommas(static_cast<int64_t>(fs::file_size(exe))) + " Bytes)";
  // Element 5 is the file name line: before it come a blank, the title, the rule, a blank and the
  // version.
  EXPECT_EQ(SplitLines(WithoutSequences(t.line->sent()))[5], line);
}

struct PortCase {
  const char* name;
  bool remote;
  bool ansi;
  bool rip;
  uint16_t com_port;
  int32_t caller_bps;
  const char* rate_text;
  int irq;  // set in the port table; 0 keeps the default
  const char* port_line;
  const char* mode_line;
};

// Not built on InfoScreensTest, whose terminal is made before the test body runs; here each case
// chooses for itself whether the caller is remote.
class SystemInfoPortTest : public ::testing::TestWithParam<PortCase> {};

TEST_P(SystemInfoPortTest, PortRateAndGraphicsFollowTheCaller) {
  const PortCase& p = GetParam();
  TestTerminal t(p.remote);
  TerminalParts& v = t.visit;
  v.term.out.AnsiMode = p.ansi;
  v.term.out.RipMode = p.rip;
  v.caller.ComPort = p.com_port;
  v.caller.CallerBps = p.caller_bps;
  v.caller.CallerRate = IsTrue(p.rate_text);
  v.caller.LockedBps = 19200;
  if (p.irq != 0) ComSetIrq(v.term.ports, p.com_port, p.irq);
  // The key for the Enter pause must come from where the caller sits: the line for a remote one,
  // the keyboard for a local one.
  if (p.remote)
    t.line->Type("\r");
  else
    t.console.PressKeys("\r");

  ShowSystemInfo(v.term);

  const std::vector<std::string> rows = ScreenLines(v.term.console.screen());
  // Rows are found by their label at column 1, so these cases do not depend on how many lines
  // stand above; a label not found gives text that equals no expected row.
  auto row_starting = [&rows](const std::string& label) {
    for (const std::string& row : rows)
      if (row.rfind(label, 0) == 0) return row;
    return std::string("(missing)");
  };
  // The port number is printed as the caller's record has it, while the IRQ is looked up after
  // clamping to 1 to 4: port 9 prints COM9 with the IRQ of COM4.
  EXPECT_EQ(row_starting("Comport Info"), p.port_line);
  EXPECT_EQ(row_starting("Graphics Mode"), p.mode_line);
}

INSTANTIATE_TEST_SUITE_P(
    Callers, SystemInfoPortTest,
    ::testing::Values(
        PortCase{.name = "LockedAnsi",
                 .remote = true,
                 .ansi = true,
                 .rip = false,
                 .com_port = 2,
                 .caller_bps = 14400,
                 .rate_text = "FALSE",
                 .irq = 0,
                 .port_line = "Comport Info.....: COM2 is set at 19200 bps with IRQ=3",
                 .mode_line = "Graphics Mode....: ANSI"},
        PortCase{.name = "CallerRateAscii",
                 .remote = true,
                 .ansi = false,
                 .rip = false,
                 .com_port = 1,
                 .caller_bps = 2400,
                 .rate_text = "TRUE",
                 .irq = 0,
                 .port_line = "Comport Info.....: COM1 is set at 2400 bps with IRQ=4",
                 .mode_line = "Graphics Mode....: ASCII"},
        PortCase{.name = "RipOnConfiguredIrq",
                 .remote = true,
                 .ansi = true,
                 .rip = true,
                 .com_port = 4,
                 .caller_bps = 28800,
                 .rate_text = "FALSE",
                 .irq = 7,
                 .port_line = "Comport Info.....: COM4 is set at 19200 bps with IRQ=7",
                 .mode_line = "Graphics Mode....: ANSI-RIP"},
        PortCase{.name = "ConsoleOnly",
                 .remote = false,
                 .ansi = true,
                 .rip = false,
                 .com_port = 1,
                 .caller_bps = 0,
                 .rate_text = "TRUE",
                 .irq = 0,
                 .port_line = "Comport Info.....: COM1 is set at 0 bps with IRQ=4",
                 .mode_line = "Graphics Mode....: ANSI"},
        // Port 0 runs on COM1 and port 9 on COM4: the line shown is theirs.
        PortCase{.name = "PortZeroIsCom1",
                 .remote = true,
                 .ansi = true,
                 .rip = false,
                 .com_port = 0,
                 .caller_bps = 2400,
                 .rate_text = "TRUE",
                 .irq = 0,
                 .port_line = "Comport Info.....: COM0 is set at 2400 bps with IRQ=4",
                 .mode_line = "Graphics Mode....: ANSI"},
        PortCase{.name = "PortNineIsCom4",
                 .remote = true,
                 .ansi = true,
                 .rip = false,
                 .com_port = 9,
                 .caller_bps = 2400,
                 .rate_text = "TRUE",
                 .irq = 0,
                 .port_line = "Comport Info.....: COM9 is set at 2400 bps with IRQ=3",
                 .mode_line = "Graphics Mode....: ANSI"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UsageScreenTest, TheUsageScreenIsLocalAndEndsWithExitCodeZero) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  auto show = [] {
    FakeClock clock;
    EchoingConsole console;
    ScriptedRandom random;
    TerminalParts visit(clock, console, random);
    auto line = std::make_unique<FakeLine>();
    // The raw pointer is taken before the move, as the terminal owns the line from then on and the
    // hook below still has to read what was sent.
    FakeLine* caller = line.get();
    visit.term.line = std::move(line);
    // ShowUsage does not return, so the checks that follow it go into a program-end hook, which
    // must be registered before the call. What it captures by reference is still alive then,
    // because this function is never left.
    AtProgramEnd([&] {
      // White for the name and release, grey from then on; nothing sent.
      const Screen& s = console.screen();
      std::fprintf(stderr, "attrs %02X %02X %02X sent %zu\n", s.At(1, 1).attr, s.At(1, 2).attr,
                   s.At(1, 4).attr, caller->sent().size());
    });
    ShowUsage(visit.term);
  };
  // Anchored at both ends, so an extra line on standard error fails the test as a missing one
  // does. Each backslash shown takes four here, two for the pattern and twice that for the C++
  // literal.
  EXPECT_EXIT(
      show(), ::testing::ExitedWithCode(0),
      "^KAVRO 2\\.10/RIP\n"
      "Release Date\\.: \\[1993\\.12\\.10\\]\n"
      "\n"
      "Usage: \n"
      "          KAVRO \\[x:path\\]filename\\.ext\n"
      "\n"
      "Where: \n"
      "          x:path        The path of the filename\\.ext\n"
      "          filename\\.ext  SFDOORS\\.DAT, SFMAIN\\.DAT, SFFILE\\.DAT, or SFMESS\\.DAT\n"
      "\n"
      "Example:  KAVRO C:\\\\SF\\\\SFDOORS\\.DAT\n"
      "\n"
      "attrs 0F 0F 07 sent 0\n$");
}

}  // namespace
}  // namespace kavro
