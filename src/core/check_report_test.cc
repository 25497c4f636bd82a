// The check report: what it says of a good set-up, and that every problem of
// a broken one is named and fails the check.
#include "core/check_report.h"

#include <gtest/gtest.h>

#include "core/config_check.h"

namespace kavro {
namespace {

// The search is an exact, case-sensitive substring match. An expected text that ends in "\n"
// therefore also pins the end of its line, while one that stops earlier leaves the rest of the
// line unchecked.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Case matters here: counting "PROBLEM" or "WARNING" finds the entries themselves, not the
// lower-case "problem(s)" and "warning(s)" of the Result line. The part must not be empty, since
// an empty one matches at every position and gives the text's length plus one.
int Count(const std::string& text, const std::string& part) {
  int n = 0;
  // The search resumes one character after the last match began, so overlapping matches would
  // count too: "aa" is found twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A Synchronet DOOR32.SYS visit on standard I/O, every path usable.
CheckInput GoodSetup() {
  // The tests start from a fresh copy of this input and change only what they are about. A change
  // here that adds a problem or a warning shifts the exit codes and the counts they expect.
  CheckInput in;
  in.drop_path = "/sbbs/node3/door32.sys";
  in.drop.format = DropFormat::kDoor32Sys;
  in.drop.host = Host::kSynchronet;
  in.drop.host_reason = "DOOR32.SYS line 4 reads \"Synchronet BBS for Linux Version 3.20a\"";
  in.drop.real_name = "John Doe";
  in.drop.alias = "Johnny";
  in.caller.UserName = "Johnny";
  in.caller.NodeNumber = 3;
  in.caller.CallerBps = 38400;
  in.caller.SecurityLevel = 50;
  in.caller.TimeLimitMinutes = 60;
  in.caller.Ansi = true;
  // The transfers are worked out from the format and host set above, so this has to come after
  // them. A test that changes either and cares about the transfers has to call TransfersFor again.
  in.transfers = TransfersFor(in.drop, TransferChoice::kAuto);
  in.line.line = DropLine{DropLine::Kind::kStdio, -1};
  in.config_path = "/opt/kavro/door/KAVRO.CFG";
  in.config_found = true;
  // Other tests reach into this list by position: 0 is the data directory, 1 the accounts and 3
  // the usage log. Add new entries at the end. The events file is missing on purpose: with needed
  // false that must not count as a problem.
  in.paths = {
      {.what = "data directory (FPATH)", .path = "/opt/kavro/data/", .state = PathState::kWritableDirectory},
      {.what = "accounts (KAVRO.USR)", .path = "/opt/kavro/data/KAVRO.USR", .state = PathState::kWritableFile},
      {.what = "events (SFEVENTS.DAT)", .path = "/sbbs/node3/SFEVENTS.DAT", .state = PathState::kMissing,
       .needed = false, .needs_write = false},
      {.what = "usage log (USAGE)", .path = "/sbbs/node3/CALLERS.TMP", .state = PathState::kCreatable},
  };
  // Default settings on both sides, so the values the first test looks for, such as LOTTO=0 and
  // WIN17=70, are the defaults and have to follow when a default changes.
  in.settings = SettingsInForce(Settings{}, HostSettings{});
  return in;
}

// Two of the paths do not exist, the optional events file and the usage log that can be created,
// and the report still has to pass without a problem or a warning.
TEST(CheckReport, AGoodSetupSaysWhatTheVisitWouldUseAndPasses) {
  CheckReport report = BuildCheckReport(GoodSetup());
  const std::string& t = report.text;
  EXPECT_EQ(report.exit_code, 0) << t;
  EXPECT_TRUE(Has(t, "KAVRO check of \"/sbbs/node3/door32.sys\"\n"));
  EXPECT_TRUE(Has(t, "Format:     DOOR32.SYS\n"));
  EXPECT_TRUE(Has(t, "Host:       Synchronet (DOOR32.SYS line 4 reads"));
  EXPECT_TRUE(Has(t, "Caller:     \"Johnny\" (real name \"John Doe\", alias \"Johnny\"; UNAME=AUTO)\n"));
  EXPECT_TRUE(Has(t, "Node:       3\n"));
  EXPECT_TRUE(Has(t, "Rate:       38400 bps\n"));
  EXPECT_TRUE(Has(t, "Screens:    every display-file code shows the caller's details\n"));
  EXPECT_TRUE(Has(t, "Line:       standard input and output (DOOR32.SYS line 2)\n"));
  EXPECT_TRUE(Has(t, "Console:    none: the sysop's screen only on the terminal CONSL names\n"));
  EXPECT_TRUE(Has(t, "Shell:      none: Alt-J says to set SHELL\n"));
  EXPECT_TRUE(Has(t, "time deposit off, time withdrawal on"));
  EXPECT_TRUE(Has(t, "because Synchronet reads MODUSER.DAT back"));
  EXPECT_TRUE(Has(t, "  events (SFEVENTS.DAT): \"/sbbs/node3/SFEVENTS.DAT\", missing"));
  EXPECT_TRUE(Has(t, "  usage log (USAGE): \"/sbbs/node3/CALLERS.TMP\", missing; the door will create it\n"));
  EXPECT_TRUE(Has(t, "every line read as written"));
  // The two leading blanks and the newline pin the whole line: "LOTTO=0" alone would also be found
  // in "LOTTO=05".
  EXPECT_TRUE(Has(t, "  LOTTO=0\n"));
  EXPECT_TRUE(Has(t, "  MRATE=0.1500\n"));
  EXPECT_TRUE(Has(t, "  WIN17=70\n"));
  EXPECT_TRUE(Has(t, "  HOSTB=AUTO\n"));
  EXPECT_FALSE(Has(t, "PROBLEM"));
  // The full stop directly after "run" also shows that there were no warnings, because with any
  // the sentence goes on as ", with 1 warning(s) above."
  EXPECT_TRUE(Has(t, "Result: a visit could run.\n"));
}

// Two problems, the drop file and the data directory, are mixed with two configuration warnings,
// to show that they are counted apart and that one problem does not hide the next.
TEST(CheckReport, ABrokenSetupNamesEveryProblemAndFails) {
  CheckInput in = GoodSetup();
  in.drop_error = DoorFileError{0, "Unable to load BBS file \"/sbbs/node3/door32.sys\"."};
  in.paths[0].state = PathState::kUnreadable;
  // The real line checker supplies the findings, so their wording is tested here as well. Lines
  // are numbered from 1, and the third, "LOTTO=1", is a good one that must add nothing.
  in.config_problems = FindConfigProblems({"port1=stdio", "PORT2 = STDIO", "LOTTO=1"}, KnownConfigKeys());
  CheckReport report = BuildCheckReport(in);
  const std::string& t = report.text;
  EXPECT_EQ(report.exit_code, 1) << t;
  EXPECT_TRUE(Has(t, "  PROBLEM: Unable to load BBS file \"/sbbs/node3/door32.sys\".\n"));
  EXPECT_TRUE(Has(t, "  PROBLEM: data directory (FPATH) cannot be used: the door may not read it\n"));
  EXPECT_TRUE(Has(t, "  WARNING: line 1 \"port1=stdio\": keys are upper case (PORT1)"));
  EXPECT_TRUE(Has(t, "  WARNING: line 2 \"PORT2 = STDIO\": blanks around \"=\""));
  EXPECT_EQ(Count(t, "WARNING"), 2);
  // GoodSetup has filled in a caller, so this passes only if the report leaves the caller out
  // because of drop_error, not because the data is absent.
  EXPECT_FALSE(Has(t, "Caller:")) << "nothing is said of a caller the file could not give";
  EXPECT_TRUE(Has(t, "Result: a visit could not run: 2 problem(s), with 2 warning(s) above.\n"));
}

// What the check adds to a drop file it cannot use: which field of the
// line, what it holds, what it should; or why the file does not open.
TEST(CheckReport, ABadDropFileLineSaysWhichFieldWhatItHoldsAndWhatItShould) {
  CheckInput in = GoodSetup();
  in.drop_error = DoorFileError{3, "Problem with format of line [3] of BBS file \"door32.sys\"."};
  in.drop_detail = "DOOR32.SYS line 3 (the caller's rate in bps) holds \"fast\"; it should hold a "
                   "whole number at its start, or nothing";
  CheckReport report = BuildCheckReport(in);
  EXPECT_EQ(report.exit_code, 1);
  // The message and its detail are matched as one string, which proves that the detail comes on
  // the very next line, indented by four blanks.
  EXPECT_TRUE(Has(report.text, "  PROBLEM: Problem with format of line [3] of BBS file \"door32.sys\".\n"
                               "    DOOR32.SYS line 3 (the caller's rate in bps) holds \"fast\"; it "
                               "should hold a whole number at its start, or nothing\n"))
      << report.text;
  // The detail belongs to the problem above it and must not be counted as a second one.
  EXPECT_EQ(Count(report.text, "PROBLEM"), 1);
}

// No KAVRO.CFG is no problem, every setting has its default, but a sysop
// who put one elsewhere is told where the door looked.
TEST(CheckReport, AMissingConfigurationWarnsWithTheDirectoryLookedIn) {
  CheckInput in = GoodSetup();
  in.config_found = false;
  in.config_directory = "/opt/kavro/door";
  CheckReport report = BuildCheckReport(in);
  EXPECT_EQ(report.exit_code, 0);
  EXPECT_TRUE(Has(report.text, "  WARNING: no KAVRO.CFG in \"/opt/kavro/door\", the directory the door "
                               "is started in: every setting has its default\n"))
      << report.text;
  EXPECT_TRUE(Has(report.text, "Result: a visit could run, with 1 warning(s) above.\n"));
}

// The limits in force for the caller's level, and where each comes from.
TEST(CheckReport, TheCallersLevelShowsItsLimitsAndTheirLines) {
  CheckInput in = GoodSetup();
  in.limits = {.level = 50, .lines = 2, .limit = 60, .limit_line = 7, .days = 14, .days_line = 8,
               .market_rate = 0.15, .market_line = 0, .group_rate = 0.05, .group_line = 0};
  std::string t = BuildCheckReport(in).text;
  EXPECT_TRUE(Has(t, "Level:      50\nLimits:     daily withdraw limit 60 minute(s) (KAVRO.CFG line 7); "
                     "money market 14 day(s) (KAVRO.CFG line 8) at 0.1500 a week (MRATE); group "
                     "accounts 0.0500 a week (GRATE)\n"))
      << t;
  // The largest int32_t stands for no limit, and the report must say so in words instead of
  // printing 2147483647. With lines at 0 a further line tells the sysop that no level line is for
  // level 50.
  in.limits = {.level = 50, .lines = 0, .limit = 2147483647, .limit_line = 0, .days = 30,
               .days_line = 0, .market_rate = 0.15, .market_line = 0, .group_rate = 0.05,
               .group_line = 0};
  t = BuildCheckReport(in).text;
  EXPECT_TRUE(Has(t, "Limits:     no daily withdraw limit; money market 30 day(s) (MDAYS)"));
  EXPECT_TRUE(Has(t, "            no level line of KAVRO.CFG is for level 50\n")) << t;
}

TEST(CheckReport, IgnoredConfigLinesWarnWithoutFailing) {
  CheckInput in = GoodSetup();
  in.config_problems = FindConfigProblems({"JKPOT=75   "}, KnownConfigKeys());
  CheckReport report = BuildCheckReport(in);
  EXPECT_EQ(report.exit_code, 0);
  EXPECT_TRUE(Has(report.text, "Result: a visit could run, with 1 warning(s) above.\n"));
}

// The report takes the console findings as plain input and opens no terminal, so the device and
// program names here need not exist on the machine that runs the test.
TEST(CheckReport, TheConsoleAndShellProblemsFailTheCheckAndARateOfZeroWarns) {
  CheckInput in = GoodSetup();
  in.console.named = "/dev/pts/9";
  in.console.shell = "/bin/bash";
  CheckReport report = BuildCheckReport(in);
  EXPECT_EQ(report.exit_code, 0) << report.text;
  EXPECT_TRUE(Has(report.text, "Console:    \"/dev/pts/9\" (CONSL): the sysop's screen and every key\n"));
  EXPECT_TRUE(Has(report.text, "Shell:      \"/bin/bash\" (SHELL), run by Alt-J on the sysop's console\n"));
  // Only these two texts turn the passing set-up above into a failing one. The names stay as they
  // were, so it is the optional problem that decides, not the name.
  in.console.named_problem = "CONSL names the caller's line";
  in.console.shell_problem = "SHELL names no program";
  report = BuildCheckReport(in);
  EXPECT_EQ(report.exit_code, 1);
  EXPECT_TRUE(Has(report.text, "  PROBLEM: CONSL names the caller's line\n"));
  EXPECT_TRUE(Has(report.text, "  PROBLEM: SHELL names no program\n"));
  EXPECT_EQ(Count(report.text, "PROBLEM"), 2);

  // A fresh input keeps the two console problems out of this half. CallerBps is still 38400, so
  // the warning about a rate of 0 comes from line.local, not from the number.
  CheckInput local = GoodSetup();
  local.line.local = true;
  local.console.named = "/dev/tty";
  report = BuildCheckReport(local);
  EXPECT_EQ(report.exit_code, 0);
  EXPECT_TRUE(Has(report.text, "Console:    the controlling terminal, where the caller sits; every "
                               "key on when it is \"/dev/tty\" (CONSL)\n"));
  EXPECT_TRUE(Has(report.text, "  WARNING: the rate is 0: "));
  EXPECT_TRUE(Has(report.text, "Result: a visit could run, with 1 warning(s) above.\n"));
}

// Each case spoils one thing in a good set-up, so the exit code of 1 can come from that alone.
TEST(CheckReport, EachLineAndPathProblemFailsTheCheck) {
  struct Case {
    std::string label;
    // A plain function pointer is enough because the lambdas capture nothing; they change the
    // input through the reference they are given.
    void (*breaks)(CheckInput&);
    std::string expected;
  } cases[] = {
      {.label = "a port that cannot be opened",
       .breaks = [](CheckInput& in) {
         in.line.line = DropLine{};
         in.line.com_port = 1;
         in.line.port_device = "/dev/ttyS0";
         in.line.problem = "COM1 \"/dev/ttyS0\" cannot be opened: no such device";
       },
       .expected = "  PROBLEM: COM1 \"/dev/ttyS0\" cannot be opened: no such device\n"},
      {.label = "an account file that may not be written",
       .breaks = [](CheckInput& in) { in.paths[1].state = PathState::kNotWritable; },
       .expected = "  PROBLEM: accounts (KAVRO.USR) cannot be used: the door may not write it\n"},
      {.label = "a usage log that is a directory",
       .breaks = [](CheckInput& in) { in.paths[3].state = PathState::kNotRegular; },
       .expected = "  PROBLEM: usage log (USAGE) cannot be used: not a regular file\n"},
      {.label = "a caller without a name",
       .breaks = [](CheckInput& in) { in.caller.UserName.clear(); },
       .expected = "  PROBLEM: the drop file gives the caller no name to keep an account under\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The input is built anew for each case, or the damage of one would carry over into the next
    // and hide a case that no longer fails by itself.
    CheckInput in = GoodSetup();
    c.breaks(in);
    CheckReport report = BuildCheckReport(in);
    EXPECT_EQ(report.exit_code, 1);
    EXPECT_TRUE(Has(report.text, c.expected)) << report.text;
  }
}

TEST(CheckReport, ANameLongerThanARecordFailsAndItsControlCharactersShowAsEscapes) {
  CheckInput in = GoodSetup();
  // The literal is split before "2J" because a hex escape takes in all hex digits that follow, and
  // "\x9b2" would be one value too large for a char. The length is in bytes: 30 for the J's, 8 for
  // the first piece and 2 for "2J" make 40, over the 36 a record holds.
  in.caller.UserName = std::string(30, 'J') + "\x1b]0;x\x07\xc2\x9b" "2J";  // 40 bytes
  in.drop.alias = in.caller.UserName;
  CheckReport report = BuildCheckReport(in);
  const std::string& t = report.text;
  EXPECT_EQ(report.exit_code, 1);
  // ESC shows as "^[" and BEL as "^G". The two bytes c2 9b are the UTF-8 form of one control
  // character, U+009B, and show together as the four characters "\x9b".
  const std::string shown = std::string(30, 'J') + "^[]0;x^G\\x9b2J";
  EXPECT_TRUE(Has(t, "Caller:     \"" + shown + "\" (real name \"John Doe\", alias \"" + shown +
                         "\"; UNAME=AUTO)\n"))
      << t;
  EXPECT_TRUE(Has(t, "  PROBLEM: the caller's name is 40 characters long and a record of KAVRO.USR "
                     "holds 36: the door tells the caller to ask the sysop and ends the visit "
                     "(give the caller a name of at most 36 characters on the BBS)\n"))
      << t;
  EXPECT_EQ(Count(t, "PROBLEM"), 1);
  // A raw ESC would be obeyed by the terminal the report is printed on; this sequence, for one,
  // sets the window title on many terminals.
  EXPECT_EQ(t.find('\x1b'), std::string::npos);
}

// On ENiGMA the report gives the account's name now and the one an earlier
// version of the door used, and warns of DORINFO's first word.
TEST(CheckReport, OnEnigmaTheAccountNowAndEarlierAndDorinfosFirstWord) {
  // The earlier field is the name that decides the wording of the Account line: one that differs
  // from name brings the hint about UNAME=REAL, an equal one says the account is unchanged.
  // kFormat is the choice the report prints as UNAME=AUTO.
  struct Case {
    std::string label;
    DropFormat format;
    NameChoice uname;
    std::string name;
    std::string earlier;
    std::string expected;
    bool warns;
  } cases[] = {
      {.label = "DOOR.SYS",
       .format = DropFormat::kDoorSys,
       .uname = NameChoice::kFormat,
       .name = "Johnny",
       .earlier = "John Doe",
       .expected = "Account:    \"Johnny\"; an earlier version of the door used \"John Doe\" "
                   "(UNAME=REAL keeps that account)\n",
       .warns = false},
      {.label = "DOOR32.SYS",
       .format = DropFormat::kDoor32Sys,
       .uname = NameChoice::kFormat,
       .name = "Johnny",
       .earlier = "Johnny",
       .expected = "Account:    \"Johnny\", as an earlier version of the door used\n",
       .warns = false},
      {.label = "DORINFO",
       .format = DropFormat::kDorInfo,
       .uname = NameChoice::kFormat,
       .name = "Johnny",
       .earlier = "Johnny",
       .expected = "Caller:     \"Johnny\" (the alias up to its first blank, and no real name; "
                   "UNAME=AUTO)\n",
       .warns = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CheckInput in = GoodSetup();
    // GoodSetup's real name "John Doe" stays in the drop data even for DORINFO, yet the report
    // must say there is no real name. It has to go by the host and format, not by whether the
    // field is empty.
    in.drop.format = c.format;
    in.drop.host = Host::kEnigma;
    in.drop.earlier_name = c.earlier;
    in.host_settings.UNAME = c.uname;
    in.caller.UserName = c.name;
    // Worked out again because the format and host have changed since GoodSetup did it.
    in.transfers = TransfersFor(in.drop, TransferChoice::kAuto);
    CheckReport report = BuildCheckReport(in);
    EXPECT_EQ(report.exit_code, 0);
    EXPECT_TRUE(Has(report.text, c.expected)) << report.text;
    // Comparing with c.warns checks both directions: the warning must appear for DORINFO and must
    // be absent for the other two formats.
    EXPECT_EQ(Has(report.text,
                  "  WARNING: ENiGMA writes DORINFO with only the alias up to its first "
                  "blank: callers whose aliases share a first word (\"Ann Lee\", "
                  "\"Ann Ray\") share one account (\"Ann\"), and a caller whose alias "
                  "has a blank has another account here than through DOOR32.SYS or "
                  "DOOR.SYS; use DOOR32.SYS or DOOR.SYS\n"),
              c.warns)
        << report.text;
  }
  // Kept out of the table because it leaves earlier_name unset and looks at the Screens line too.
  // UNAME=REAL adds a remark in brackets at the end of the DORINFO warning.
  CheckInput real = GoodSetup();
  real.drop.format = DropFormat::kDorInfo;
  real.drop.host = Host::kEnigma;
  real.host_settings.UNAME = NameChoice::kReal;
  // Clearing this one mark is what puts code 17 on the Screens line. TimeLimitMinutes still holds
  // 60, so the report goes by the mark and not by the value.
  real.caller.Given.reset(static_cast<std::size_t>(Detail::kTimeLimit));
  const std::string t = BuildCheckReport(real).text;
  EXPECT_TRUE(Has(
      t, "use DOOR32.SYS or DOOR.SYS (UNAME=REAL cannot hold here: the file has no real name)\n"))
      << t;
  EXPECT_TRUE(Has(t,
                  "Screens:    display-file code(s) 17 show nothing: the file has no line for "
                  "them, or ENiGMA makes their values up\n"))
      << t;
  EXPECT_FALSE(Has(t, "Account:")) << "no earlier name, no account line";
}

// Pass -1 for fd when there is no descriptor, and 0 and "" when there is no port. The fields
// no_port_line and problem keep their defaults, so a case that needs them sets them afterwards.
LineCheck Line(DropLine::Kind kind, int fd, int com_port, const std::string& device, bool local) {
  LineCheck check;
  check.line = DropLine{kind, fd};
  check.com_port = com_port;
  check.port_device = device;
  check.local = local;
  return check;
}

// The third case sets local together with COM1 and a device, and local has to win: the report says
// there is no line and does not name the port.
TEST(CheckReport, TheLineIsDescribedAsTheVisitWouldOpenIt) {
  struct Case {
    LineCheck line;
    std::string expected;
  } cases[] = {
      {.line = Line(DropLine::Kind::kDescriptor, 5, 0, "", false),
       .expected = "Line:       descriptor 5, handed over in DOOR32.SYS line 2\n"},
      {.line = Line(DropLine::Kind::kPort, -1, 2, "/dev/ttyUSB0", false),
       .expected = "Line:       COM2 = \"/dev/ttyUSB0\" (PORT2)\n"},
      {.line = Line(DropLine::Kind::kPort, -1, 1, "/dev/ttyS0", true),
       .expected = "Line:       none: local console\n"},
      {.line =
           [] {
             // Built in a lambda called on the spot, since Line has no parameter for no_port_line.
             LineCheck l = Line(DropLine::Kind::kPort, -1, 3, "", false);
             l.no_port_line = true;
             return l;
           }(),
       .expected = "Line:       COM3, which has no PORT3 line: standard I/O when the host gives the "
                   "door a terminal, socket or pipe there, else none\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    CheckInput in = GoodSetup();
    in.line = c.line;
    // Only the wording is checked here; whether a line problem fails the check is tested above
    // with the port that cannot be opened.
    EXPECT_TRUE(Has(BuildCheckReport(in).text, c.expected));
  }
}

TEST(CheckReport, TheFileSystemsProblemsFailTheCheckAndItsWarningsDoNot) {
  CheckInput in = GoodSetup();
  using Kind = FileSystemFinding::Kind;
  // A kLine text is printed as it stands, so it brings its own two blanks of indent, while the
  // other kinds get their indent and label from the report. The note must add to neither count.
  in.file_systems = {{Kind::kLine, "  data directory (FPATH): \"/srv/a\" on fuse.glusterfs"},
                     {Kind::kWarning, "the door directory is on ext4"},
                     {Kind::kNote, "the check sees this machine only"}};
  CheckReport report = BuildCheckReport(in);
  EXPECT_EQ(report.exit_code, 0) << report.text;
  EXPECT_TRUE(Has(report.text, "\nFile systems:\n  data directory (FPATH): \"/srv/a\" on fuse.glusterfs\n"
                               "  WARNING: the door directory is on ext4\n"
                               "  note: the check sees this machine only\n"))
      << report.text;
  EXPECT_TRUE(Has(report.text, "Result: a visit could run, with 1 warning(s) above.\n"));
  // Added to the same input, so the earlier warning remains and the result has to give both
  // numbers, 1 problem and 1 warning.
  in.file_systems.push_back({Kind::kProblem, "the GlusterFS volume kavro: client.strict-locks is off"});
  report = BuildCheckReport(in);
  EXPECT_EQ(report.exit_code, 1);
  EXPECT_TRUE(Has(report.text, "  PROBLEM: the GlusterFS volume kavro: client.strict-locks is off\n"));
  EXPECT_TRUE(Has(report.text, "Result: a visit could not run: 1 problem(s), with 1 warning(s) above.\n"))
      << report.text;
}

}  // namespace
}  // namespace kavro
