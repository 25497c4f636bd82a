// The check on real files: a good set-up passes, every problem of a broken
// one is named and fails it, and nothing in the directory changes.
#include "core/check_setup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "testing/in_directory.h"
#include "testing/temp_dir.h"
#include "testing/test_visit.h"

namespace kavro {
namespace {

// The search is for a substring, so an empty part is found at position 0 and the answer is true
// for whatever text is given.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A Synchronet DOOR32.SYS on standard I/O, as its writer lays it out.
const char kDoor32[] =
    "0\n-1\n38400\nSynchronet BBS for Linux Version 3.20a\n7\nJohn Doe\nJohnny\n50\n60\n1\n3\n";

// Takes a snapshot that two calls can compare with ==. Each entry becomes its path and its bytes,
// and a directory is kept with empty bytes, so an added, removed, renamed or rewritten file shows.
// Modes and times are not recorded, so a change in those alone would pass unnoticed.
std::vector<std::pair<std::string, std::string>> Listing(const std::string& dir) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    std::string bytes;
    // is_regular_file follows a symbolic link, so a link to a file is recorded with the bytes of
    // the file it leads to.
    if (entry.is_regular_file()) {
      std::ifstream in(entry.path(), std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    files.emplace_back(entry.path().string(), bytes);
  }
  // A directory iterator promises no order, so without the sort two listings of an unchanged
  // directory could differ.
  std::sort(files.begin(), files.end());
  return files;
}

TEST(CheckSetup, AGoodSetUpPassesAndChangesNothing) {
  TempDir dir;
  dir.Write("door32.sys", kDoor32);
  dir.Write("KAVRO.CFG", "JKPOT=75\r\nHOSTB=AUTO\r\n");
  // The snapshot comes after the last Write and before the check, so a difference at the end can
  // only come from what runs in between.
  const auto before = Listing(dir.path());
  // KAVRO.CFG is looked for in the current directory and the drop file is given by a bare name, so
  // the check must run inside the temporary directory.
  InDirectory here(dir.path());
  ASSERT_TRUE(here.ok());
  TestVisit t;
  CheckReport report = CheckSetup(t.visit, "door32.sys");
  EXPECT_EQ(report.exit_code, 0) << report.text;
  EXPECT_TRUE(Has(report.text, "Format:     DOOR32.SYS\n")) << report.text;
  EXPECT_TRUE(Has(report.text, "Caller:     \"Johnny\"")) << report.text;
  EXPECT_TRUE(Has(report.text, "Line:       standard input and output")) << report.text;
  EXPECT_TRUE(Has(report.text, "  JKPOT=75\n")) << report.text;
  EXPECT_TRUE(Has(report.text, "Result: a visit could run.\n")) << report.text;
  EXPECT_EQ(Listing(dir.path()), before);
}

TEST(CheckSetup, EveryProblemOfABrokenSetUpIsNamed) {
  TempDir dir;
  // Each line fails in its own way. "port1=STDIO" has its "=" in column 6, but the key is compared
  // exactly and matches no row. "JKPOT = 75" has a blank in column 6, so it is skipped. The FPATH
  // line is well formed and takes effect, but it leads to the regular file written next.
  dir.Write("KAVRO.CFG", "port1=STDIO\r\nJKPOT = 75\r\nFPATH=" + dir.File("data") + "\r\n");
  dir.Write("data", "a file where the data directory should be");
  const auto before = Listing(dir.path());
  InDirectory here(dir.path());
  ASSERT_TRUE(here.ok());
  TestVisit t;
  // No DOOR.SYS was written, so reading it fails. The line, console and transfer checks are then
  // skipped, while the configuration and path checks still run and supply the other problems.
  CheckReport report = CheckSetup(t.visit, "DOOR.SYS");
  EXPECT_EQ(report.exit_code, 1);
  const std::string& text = report.text;
  EXPECT_TRUE(Has(text, "PROBLEM: Unable to load BBS file \"DOOR.SYS\".")) << text;
  EXPECT_TRUE(Has(text, "line 1 \"port1=STDIO\": keys are upper case (PORT1)")) << text;
  EXPECT_TRUE(Has(text, "line 2 \"JKPOT = 75\": blanks around \"=\"")) << text;
  // StateOf strips the separators at the end of a directory setting before it calls stat. With the
  // slash left on, stat would refuse "data/" and the state would be missing rather than not
  // regular.
  EXPECT_TRUE(Has(text, "PROBLEM: data directory (FPATH) cannot be used: not a regular file")) << text;
  EXPECT_TRUE(Has(text, "Result: a visit could not run")) << text;
  EXPECT_EQ(Listing(dir.path()), before);
}

// A link behind a name the visit writes is a problem named with its fix:
// behind a file of the door's own always; behind the drop file or
// MODUSER.DAT where the door may not write through it, which also turns
// the transfers with the BBS off. A link the door may follow is none.
TEST(CheckSetup, ALinkBehindANameTheVisitWritesIsAProblemWithItsFix) {
  TempDir dir;
  TempDir elsewhere;
  dir.Write("door32.sys", kDoor32);
  dir.Write("KAVRO.CFG", "HOSTB=AUTO\r\n");
  ASSERT_EQ(mkdir(elsewhere.File("open").c_str(), 0777), 0);
  // mkdir's mode is cut by the umask: with 022, 0777 becomes 0755. The chmod sets the full mode,
  // which the refusal of MODUSER.DAT below depends on.
  ASSERT_EQ(chmod(elsewhere.File("open").c_str(), 0777), 0);
  for (const char* name : {"KAVRO.USR", "KVRJRNL.3", "KAVRO.LCK", "open/MODUSER.DAT"}) {
    elsewhere.Write(name, "scratch");
    // Only the last part of the name is used for the link, so "open/MODUSER.DAT" gets a link
    // called MODUSER.DAT beside the drop file, while its target stays in the directory open to
    // others.
    const std::string base = std::filesystem::path(name).filename().string();
    ASSERT_EQ(symlink(elsewhere.File(name).c_str(), dir.File(base).c_str()), 0);
  }
  const auto before = Listing(dir.path());
  // The targets' directory is compared too, since a file created beside a target would not appear
  // in the listing of the links.
  const auto before_elsewhere = Listing(elsewhere.path());
  InDirectory here(dir.path());
  ASSERT_TRUE(here.ok());
  TestVisit t;
  CheckReport report = CheckSetup(t.visit, "door32.sys");
  const std::string& text = report.text;
  EXPECT_EQ(report.exit_code, 1) << text;
  const std::string own = " is a symbolic link, and the door opens none of its own files through one (";
  EXPECT_TRUE(Has(text, "  accounts (KAVRO.USR): \"KAVRO.USR\", a symbolic link, which the door does not open\n"))
      << text;
  EXPECT_TRUE(Has(text, "PROBLEM: accounts (KAVRO.USR)" + own +
                            "move the file it leads to into its place, or set FPATH to that file's directory)\n"))
      << text;
  // The journal and the lock file have no fixed row in CheckPaths. They are listed because
  // LinkedOwnNames finds a link behind them.
  EXPECT_TRUE(Has(text, "PROBLEM: journal (KVRJRNL.3)" + own + "remove the link: the door makes this file itself)\n"))
      << text;
  EXPECT_TRUE(Has(text, "PROBLEM: lock file (KAVRO.LCK)" + own)) << text;
  // The report names the directory with links resolved, so the expected text needs the canonical
  // path in case the temporary directory is itself reached through a link.
  const std::string open_dir = std::filesystem::canonical(elsewhere.File("open")).string();
  EXPECT_TRUE(Has(text, "PROBLEM: the host's read-back file \"MODUSER.DAT\" is a symbolic link into " + open_dir +
                            ", a directory others may write in: nothing would be handed back, and no transfer "
                            "with the BBS is made (give the door the file's own path, or let the link and the "
                            "file it leads to belong to the door's user (uid " +
                            std::to_string(geteuid()) + ") in a directory no one else may write in)\n"))
      << text;
  // The same refusal is passed to RefuseTransfers, so one bad link both adds a path problem and
  // turns off all four transfers.
  EXPECT_TRUE(Has(text, "time deposit off, time withdrawal off, byte deposit off, byte withdrawal off")) << text;
  EXPECT_TRUE(Has(text, "because MODUSER.DAT is a symbolic link into " + open_dir)) << text;
  // The four are accounts, journal, lock file and read-back file. KAVRO.USR is found both by its
  // fixed row and among the linked names, and CheckPaths drops the second, so it counts once.
  EXPECT_TRUE(Has(text, "Result: a visit could not run: 4 problem(s).\n")) << text;
  EXPECT_EQ(Listing(dir.path()), before);
  EXPECT_EQ(Listing(elsewhere.path()), before_elsewhere);
}

TEST(CheckSetup, ADropFileLinkTheDoorMayWriteThroughIsNoProblem) {
  TempDir dir;
  TempDir elsewhere;
  // Mode 0755 gives no one but the owner write access, and a umask can only take bits away. This
  // is what sets the link apart from the refused one in the test before.
  ASSERT_EQ(mkdir(elsewhere.File("node3").c_str(), 0755), 0);
  elsewhere.Write("node3/door32.sys", kDoor32);
  ASSERT_EQ(symlink(elsewhere.File("node3/door32.sys").c_str(), dir.File("door32.sys").c_str()), 0);
  InDirectory here(dir.path());
  ASSERT_TRUE(here.ok());
  TestVisit t;
  CheckReport report = CheckSetup(t.visit, "door32.sys");
  EXPECT_EQ(report.exit_code, 0) << report.text;
  EXPECT_TRUE(Has(report.text, "time withdrawal on")) << report.text;
  EXPECT_FALSE(Has(report.text, "symbolic link")) << report.text;
}

TEST(CheckSetup, ASocketDoor32SysIsReportedAsTheVisitWillFindIt) {
  TempDir dir;
  std::string socket_mode = kDoor32;
  // The five characters replaced are "0\n-1\n", the first two lines of the drop file. The rest
  // stays as it was.
  socket_mode.replace(0, 5, "2\n77\n");  // comm type 2, the host's descriptor 77
  dir.Write("DOOR32.SYS", socket_mode);
  InDirectory here(dir.path());
  ASSERT_TRUE(here.ok());
  TestVisit t;
  CheckReport report = CheckSetup(t.visit, "DOOR32.SYS");
  EXPECT_EQ(report.exit_code, 0) << report.text;
  // Descriptor 77 need not be open in the test: CheckLine gives DropLineOf a test that answers
  // true for any descriptor.
  EXPECT_TRUE(Has(report.text, "Line:       descriptor 77, handed over in DOOR32.SYS line 2\n"))
      << report.text;
}

// DOOR.SYS as a host that runs its doors on standard I/O writes it: COM1,
// whatever the line.
std::string DoorSysOnCom1(const std::string& rate = "57600") {
  // The rate is the second line of the file. "0" there makes the caller local.
  const char* lines[] = {"COM1:", rate.c_str(), "8", "3", "57600", "Y", "Y", "Y", "Y", "John Doe",
                         "Anywhere", "123-456-7890", "123-456-7890", "NOPE", "30", "12",
                         "12/22/26", "15360", "256", "GR"};
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\r\n";
  return text;
}

CheckReport CheckIn(const TempDir& dir, const std::string& drop) {
  InDirectory here(dir.path());
  // EXPECT_TRUE is used because ASSERT_TRUE returns without a value on failure, which does not
  // compile in a function that returns a report.
  EXPECT_TRUE(here.ok());
  // Each call gets a new visit, so no setting or port from an earlier configuration carries over.
  TestVisit t;
  return CheckSetup(t.visit, drop);
}

// A visit takes standard I/O for a COM port without its PORTn line only
// when the host's standard input can carry a caller, which the sysop's
// check cannot see: the port is a problem until KAVRO.CFG names its line.
TEST(CheckSetup, AComPortWithoutItsPortLineIsAProblemTheCheckNames) {
  // Neither configuration has a PORT1 line. The second is an empty file, which shows that the
  // problem does not depend on the HOSTB setting.
  for (const std::string config : {"HOSTB=ENIGMA\r\n", ""}) {
    SCOPED_TRACE(config);
    TempDir dir;
    dir.Write("DOOR.SYS", DoorSysOnCom1());
    dir.Write("KAVRO.CFG", config);
    CheckReport report = CheckIn(dir, "DOOR.SYS");
    EXPECT_EQ(report.exit_code, 1) << report.text;
    EXPECT_TRUE(Has(report.text,
                    "Line:       COM1, which has no PORT1 line: standard I/O when the host gives "
                    "the door a terminal, socket or pipe there, else none\n"))
        << report.text;
    EXPECT_TRUE(Has(report.text,
                    "PROBLEM: COM1 has no PORT1 line in KAVRO.CFG: a visit takes standard I/O "
                    "for the caller when its standard input is a terminal, socket or pipe"))
        << report.text;
    EXPECT_TRUE(Has(report.text, "Add PORT1=STDIO for a host that runs doors on standard I/O"));
  }
  TempDir named;
  named.Write("DOOR.SYS", DoorSysOnCom1());
  // With STDIO as the device, CheckLine returns before it looks for a device file, so the port is
  // no problem.
  named.Write("KAVRO.CFG", "PORT1=STDIO\r\nHOSTB=ENIGMA\r\n");
  CheckReport report = CheckIn(named, "DOOR.SYS");
  EXPECT_EQ(report.exit_code, 0) << report.text;
  EXPECT_TRUE(Has(report.text, "Line:       COM1 = \"STDIO\" (PORT1)\n")) << report.text;
}

TEST(CheckSetup, ConslAndShellAreProblemsWhereAVisitCouldNotUseThem) {
  TempDir dir;
  dir.Write("door32.sys", kDoor32);  // the caller on standard I/O
  dir.Write("regular", "");
  dir.Write("shell.sh", "#!/bin/sh\n");
  // The mode matters because SHELL must be a regular file that access grants X_OK. The file
  // "not-executable" gets no such chmod.
  chmod(dir.File("shell.sh").c_str(), 0755);
  dir.Write("not-executable", "");
  struct Case {
    std::string config;
    std::string problem;  // empty: none
  } cases[] = {
      {.config = "CONSL=/dev/tty",
       .problem = "CONSL=/dev/tty names the door's controlling terminal, which is the caller's"},
      {.config = "CONSL=/dev/stdout",
       .problem = "CONSL names /dev/stdout, one of the door's own descriptors"},
      {.config = "CONSL=" + dir.File("none"), .problem = "\", which does not exist"},
      {.config = "CONSL=" + dir.File("regular"), .problem = "\", which is no terminal"},
      {.config = "CONSL=/dev/null", .problem = "\", which is no terminal"},
      {.config = "SHELL=" + dir.File("none"), .problem = "\", which is no program the door can run"},
      {.config = "SHELL=" + dir.File("not-executable"),
       .problem = "\", which is no program the door can run"},
      {.config = "SHELL=" + dir.File("shell.sh"), .problem = ""},
  };
  // The cases leave ConsoleProblem at different steps. /dev/stdout is refused by its name before
  // any stat, /dev/null is a character device but not a terminal, and /dev/tty passes those tests
  // and fails only because this caller is on standard I/O.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    dir.Write("KAVRO.CFG", c.config + "\r\n");
    CheckReport report = CheckIn(dir, "door32.sys");
    EXPECT_EQ(report.exit_code, c.problem.empty() ? 0 : 1) << report.text;
    // A case without a problem skips this test, and its empty text makes the one after the block
    // pass as well. For shell.sh the exit code is therefore what decides.
    if (!c.problem.empty()) {
      EXPECT_TRUE(Has(report.text, "PROBLEM: ")) << report.text;
    }
    EXPECT_TRUE(Has(report.text, c.problem)) << report.text;
  }
}

// A rate of 0 puts the sysop's screen before whoever sits at the door's
// terminal: a warning, since that is what such a visit is.
TEST(CheckSetup, ARateOfZeroWarnsThatTheTerminalGetsTheSysopsScreen) {
  TempDir dir;
  dir.Write("DOOR.SYS", DoorSysOnCom1("0"));
  // The empty file leaves COM1 without a PORT1 line, yet that is no problem here: at rate 0
  // CheckLine returns before it looks at the port.
  dir.Write("KAVRO.CFG", "");
  CheckReport report = CheckIn(dir, "DOOR.SYS");
  // A warning leaves the exit code at 0; only problems make it 1.
  EXPECT_EQ(report.exit_code, 0) << report.text;
  EXPECT_TRUE(Has(report.text,
                  "Console:    the controlling terminal, where the caller sits; F6, F7, Alt-S and "
                  "Alt-J off (CONSL does not name it)\n"))
      << report.text;
  EXPECT_TRUE(Has(report.text,
                  "  WARNING: the rate is 0: a visit runs at the local console, and whoever is at "
                  "the door's controlling terminal sees the sysop's screen\n"))
      << report.text;
  EXPECT_TRUE(Has(report.text, "Result: a visit could run, with 1 warning(s) above.\n"));
}

TEST(StateOf, TellsFilesAndDirectoriesApart) {
  TempDir dir;
  dir.Write("file", "x");
  std::filesystem::create_directory(dir.File("sub"));
  struct Case {
    std::string name;
    bool directory;
    PathState want;
  };
  // A missing file is creatable only if its directory exists and can be written: "new" is,
  // "none/new" is not. A missing directory is reported as missing even where its parent could hold
  // it. For "file/" the slash is stripped first, so stat finds a regular file and the answer is
  // not regular.
  const Case cases[] = {
      {.name = "file", .directory = false, .want = PathState::kWritableFile},
      {.name = "FILE", .directory = false, .want = PathState::kWritableFile},  // DOS names
      {.name = "sub", .directory = true, .want = PathState::kWritableDirectory},
      {.name = "sub/", .directory = true, .want = PathState::kWritableDirectory},
      {.name = "file/", .directory = true, .want = PathState::kNotRegular},
      {.name = "sub", .directory = false, .want = PathState::kNotRegular},
      {.name = "file", .directory = true, .want = PathState::kNotRegular},
      {.name = "new", .directory = false, .want = PathState::kCreatable},
      {.name = "none/new", .directory = false, .want = PathState::kMissing},
      {.name = "none", .directory = true, .want = PathState::kMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StateOf(dir.File(c.name), c.directory), c.want);
  }
}

}  // namespace
}  // namespace kavro
