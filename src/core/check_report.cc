// The text of the check report, section by section. Problems are counted as
// they are written, so the verdict at the end always agrees with the lines
// above it.
#include "core/check_report.h"

#include <algorithm>

#include "storage/account_codec.h"
#include "storage/account_file.h"
#include "term/screen/display_text.h"
#include "term/screen/output.h"
#include "util/text.h"
#include "util/visible_text.h"

namespace kavro {
namespace {

// Leaves two blanks after the longest labels, such as "Transfers:" with 10 characters.
// Continuation lines are indented by the same width to stand under the values.
constexpr int kLabelWidth = 12;

// Collects the text and counts problems and warnings on the way. Whatever should weigh in the
// verdict has to go through Problem or Warning; a plain Line that only reads like one is not
// counted.
class Report {
 public:
  void Line(const std::string& text = "") { text_ += text + "\n"; }
  void Field(const std::string& label, const std::string& value) {
    std::string padded = label + ":";
    // The test keeps resize from cutting a label that is longer than the column. "Host:" has 5
    // characters and gets 7 blanks.
    if (padded.size() < kLabelWidth) padded.resize(kLabelWidth, ' ');
    Line(padded + value);
  }
  void Problem(const std::string& text) {
    ++problems_;
    Line("  PROBLEM: " + text);
  }
  void Warning(const std::string& text) {
    ++warnings_;
    Line("  WARNING: " + text);
  }
  // Not counted: a note changes neither the verdict nor the number of warnings.
  void Note(const std::string& text) { Line("  note: " + text); }
  int problems() const { return problems_; }
  int warnings() const { return warnings_; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  int problems_ = 0;
  int warnings_ = 0;
};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }
// A drop-file text, quoted with its control characters as escapes: the
// report is read on the sysop's terminal.
std::string QuotedName(const std::string& text) { return Quoted(VisibleText(text)); }

std::string Yes(bool on) { return on ? "on" : "off"; }

// A host's 64-bit figure as the report prints it.
int64_t ToShown(uint64_t value) { return static_cast<int64_t>(std::min<uint64_t>(value, INT64_MAX)); }

// "(line 12)" for a value a level line set, else the key it comes from.
std::string From(int line, const char* key) {
  // Level lines count from 1, so 0 stands for a value no level line set, and the key is named
  // instead.
  return line > 0 ? " (KAVRO.CFG line " + IntToText(line) + ")" : std::string(" (") + key + ")";
}

void DescribeLimits(Report& r, const LevelLimits& l) {
  // MaxBalance stands for no limit and is put in words, not printed as a number.
  std::string limit = l.limit == MaxBalance
                          ? "no daily withdraw limit"
                          : "daily withdraw limit " + NumberWithCommas(l.limit) + " minute(s)";
  // Said only when the level has lines and none of them sets a limit. A level without any line
  // gets the sentence at the end instead, so the two never appear together.
  if (l.lines > 0 && l.limit_line == 0) limit += " (no level line sets one)";
  // From is called for the limit only when a line set it, so its empty key is never printed. The
  // other values fall back on MDAYS, MRATE or GRATE.
  r.Field("Limits", limit + (l.limit_line > 0 ? From(l.limit_line, "") : "") + "; money market " +
                        IntToText(l.days) + " day(s)" + From(l.days_line, "MDAYS") + " at " +
                        RealToText(l.market_rate, 4) + " a week" + From(l.market_line, "MRATE") +
                        "; group accounts " + RealToText(l.group_rate, 4) + " a week" +
                        From(l.group_line, "GRATE"));
  // Without this the keys named above would not tell whether the level was overlooked or simply
  // has no line.
  if (l.lines == 0)
    r.Line(std::string(kLabelWidth, ' ') + "no level line of KAVRO.CFG is for level " +
           IntToText(l.level));
}

// Writes what the drop file and the host say of the caller. Each problem or warning comes right
// below the field it concerns, so the order of the calls is the order of the report.
void DescribeCaller(Report& r, const CheckInput& in) {
  const DropFile& d = in.drop;
  const CallerInfo& c = in.caller;
  r.Field("Format", std::string(DropFormatName(d.format)));
  r.Field("Host", std::string(HostDisplayName(d.host)) +
                      (d.host_reason.empty() ? "" : " (" + d.host_reason + ")"));
  const std::string uname = "UNAME=" + std::string(NameChoiceKeyword(in.host_settings.UNAME));
  // This pair of format and host gives only the first word of the alias, which changes both the
  // names shown here and the warning further down.
  const bool first_word_only = d.format == DropFormat::kDorInfo && d.host == Host::kEnigma;
  std::string names;
  // Three cases: the first word alone, both names with the UNAME choice between them, or no
  // addition for SFDOORS and the DORINFO of other hosts.
  if (first_word_only) {
    names = " (the alias up to its first blank, and no real name; " + uname + ")";
  } else if (d.format != DropFormat::kSfDoors && d.format != DropFormat::kDorInfo) {
    names = " (real name " + QuotedName(d.real_name) + ", alias " + QuotedName(d.alias) + "; " +
            uname + ")";
  }
  r.Field("Caller", QuotedName(c.UserName) + names);
  // Unset when there is no earlier name to compare. When set, the sysop learns whether the caller
  // keeps the old account or gets another one.
  if (d.earlier_name) {
    if (*d.earlier_name == c.UserName) {
      r.Field("Account", QuotedName(c.UserName) + ", as an earlier version of the door used");
    } else {
      r.Field("Account",
              QuotedName(c.UserName) + "; an earlier version of the door used " +
                  QuotedName(*d.earlier_name) +
                  (d.format == DropFormat::kDoorSys ? " (UNAME=REAL keeps that account)" : ""));
    }
  }
  if (first_word_only) {
    // A warning, since the visit still runs: the harm is that callers share an account. The last
    // part is added only under UNAME=REAL, a choice this file cannot meet.
    r.Warning(
        "ENiGMA writes DORINFO with only the alias up to its first blank: callers whose "
        "aliases share a first word (\"Ann Lee\", \"Ann Ray\") share one account (\"Ann\"), "
        "and a caller whose alias has a blank has another account here than through "
        "DOOR32.SYS or DOOR.SYS; use DOOR32.SYS or DOOR.SYS" +
        std::string(in.host_settings.UNAME == NameChoice::kReal
                        ? " (UNAME=REAL cannot hold here: the file has no real name)"
                        : ""));
  }
  if (c.UserName.empty())
    r.Problem("the drop file gives the caller no name to keep an account under");
  // A problem and not a warning, because the door turns such a caller away. The text gives the
  // actual length beside the limit, so the sysop sees how much must go.
  if (!NameFitsRecord(c.UserName)) {
    r.Problem("the caller's name is " + IntToText(c.UserName.size()) +
              " characters long and a record of KAVRO.USR holds " +
              IntToText(kAccountNameLength) +
              ": the door tells the caller to ask the sysop and ends the visit (give the "
              "caller a name of at most " +
              IntToText(kAccountNameLength) + " characters on the BBS)");
  }
  r.Field("Node", IntToText(c.NodeNumber));
  // A rate of 0 means the local console and is said in words, since "0 bps" would look like a
  // fault of the line.
  r.Field("Rate", c.CallerBps == 0 ? "0: the caller sits at the local console"
                                   : IntToText(c.CallerBps) + " bps");
  r.Field("Level", IntToText(c.SecurityLevel));
  DescribeLimits(r, in.limits);
  r.Field("Time", IntToText(c.TimeLimitMinutes) + " minute(s) from " + IntToText(c.LogonSeconds) +
                      " s after midnight, extra " + IntToText(c.ExtraSeconds) + " s");
  // BytesUsed is widened before the subtraction, so the difference is worked out in 64 bits. The
  // brace form would not compile if the conversion could lose a value.
  r.Field("Bytes", NumberWithCommas(c.ByteAllowance - int64_t{c.BytesUsed}) +
                       " available on the BBS" +
                       (d.bytes_known ? "" : " (the file does not say what the caller has)"));
  // With a record its figures are shown; with only a note, the note says why none was read; with
  // neither, the field is left out. ToShown caps the unsigned figures at INT64_MAX, so a huge one
  // does not turn negative.
  if (d.host_user) {
    r.Field("User file", d.host_user_note + ": minute bank " + NumberWithCommas(ToShown(d.host_user->minute_bank)) +
                             ", credits " + NumberWithCommas(ToShown(d.host_user->credits)) +
                             ", bytes downloaded today " + NumberWithCommas(ToShown(d.host_user->bytes_today)));
  } else if (!d.host_user_note.empty()) {
    r.Field("User file", "none read: " + d.host_user_note);
  }
  r.Field("Terminal", std::string(c.Ansi ? "ANSI" : "plain ASCII") +
                          (c.Rip ? ", RIP" : ""));
  // Empty when every code has something to show; otherwise it names the codes whose gaps the sysop
  // would see in the display files.
  const std::string silent = CodesShowingNothing(c);
  r.Field("Screens", silent.empty()
                         ? std::string("every display-file code shows the caller's details")
                         : "display-file code(s) " + silent +
                               " show nothing: the file has no line for them, or " +
                               std::string(HostDisplayName(d.host)) + " makes their values up");
}

// Says where the caller's input and output will go. A local caller has no line at all, so that is
// settled before the kind is looked at.
void DescribeLine(Report& r, const LineCheck& l) {
  std::string text;
  if (l.local) {
    text = "none: local console";
  } else {
    switch (l.line.kind) {
      case DropLine::Kind::kDescriptor:
        text = "descriptor " + IntToText(l.line.fd) + ", handed over in DOOR32.SYS line 2";
        break;
      case DropLine::Kind::kStdio:
        text = "standard input and output (DOOR32.SYS line 2)";
        break;
      case DropLine::Kind::kPort:
        // Without a PORT line there is no device to name, so the break leaves the switch before
        // the text for a named device replaces this one. COM2, for example, is then said to have
        // no PORT2 line.
        if (l.no_port_line) {
          text = "COM" + IntToText(l.com_port) + ", which has no PORT" + IntToText(l.com_port) +
                 " line: standard I/O when the host gives the door a terminal, socket or pipe "
                 "there, else none";
          break;
        }
        text = "COM" + IntToText(l.com_port) + " = " + Quoted(l.port_device) + " (PORT" +
               IntToText(l.com_port) + ")";
        break;
    }
  }
  r.Field("Line", text);
  // Comes after the field, so the reader sees which line the problem is about.
  if (l.problem) r.Problem(*l.problem);
}

// Takes the line check as well, because a local caller changes what CONSL means: there it decides
// whether the sysop's keys work on the caller's own terminal, otherwise which terminal shows the
// sysop's screen.
void DescribeConsole(Report& r, const LineCheck& l, const ConsoleCheck& c) {
  if (l.local) {
    r.Field("Console", "the controlling terminal, where the caller sits; " +
                           (c.named.empty()
                                ? std::string("F6, F7, Alt-S and Alt-J off (CONSL does not name it)")
                                : "every key on when it is " + Quoted(c.named) + " (CONSL)"));
    // Given for every local visit, whatever CONSL says, since a rate of 0 may be a surprise to the
    // sysop and the screen then appears where the caller sits.
    r.Warning("the rate is 0: a visit runs at the local console, and whoever is at the door's "
              "controlling terminal sees the sysop's screen");
  } else if (c.named.empty()) {
    r.Field("Console", "none: the sysop's screen only on the terminal CONSL names");
  } else {
    r.Field("Console", Quoted(c.named) + " (CONSL): the sysop's screen and every key");
  }
  // Outside the branches, so a fault in the named console is reported for local and remote callers
  // alike.
  if (c.named_problem) r.Problem(*c.named_problem);
  r.Field("Shell", c.shell.empty() ? std::string("none: Alt-J says to set SHELL")
                                   : Quoted(c.shell) + " (SHELL), run by Alt-J on the sysop's console");
  // The shell is checked on its own and can fail while the console is in order, or the other way
  // round.
  if (c.shell_problem) r.Problem(*c.shell_problem);
}

// Shows the four directions separately, as a host may allow some and not others, then the reason
// behind them.
void DescribeTransfers(Report& r, const BbsTransfers& t) {
  r.Field("Transfers", std::string("with the BBS: time deposit ") + Yes(t.time_deposit) +
                           ", time withdrawal " + Yes(t.time_withdrawal) + ", byte deposit " +
                           Yes(t.byte_deposit) + ", byte withdrawal " + Yes(t.byte_withdrawal));
  r.Line(std::string(kLabelWidth, ' ') + "because " + t.reason);
  // A unit of 1 restricts nothing and is left unsaid.
  if (t.byte_unit > 1) {
    r.Line(std::string(kLabelWidth, ' ') + "bytes move in multiples of " +
           NumberWithCommas(t.byte_unit));
  }
  // An unset limit prints nothing. A limit of 0 is still a limit and is printed.
  if (t.minute_limit) {
    r.Line(std::string(kLabelWidth, ' ') + "at most " + NumberWithCommas(*t.minute_limit) +
           " minute(s) can be deposited");
  }
}

// Tells whether a path will do for what the door wants of it. A missing file that can be created
// counts as usable, and a file that can only be read does so long as no writing is needed.
bool Usable(const PathCheck& p) {
  switch (p.state) {
    case PathState::kWritableFile:
    case PathState::kWritableDirectory:
    case PathState::kCreatable:
      return true;
    case PathState::kReadableFile:
      return !p.needs_write;
    // The unusable states are listed instead of caught by a default, so that a compiler can warn
    // when a new state is added and not placed here.
    case PathState::kMissing:
    case PathState::kNotRegular:
    case PathState::kNotWritable:
    case PathState::kUnreadable:
    case PathState::kLink:
      break;
  }
  return false;
}

// Writes a line for each path and at most one finding below it, so no path is counted twice in the
// verdict.
void DescribePaths(Report& r, const std::vector<PathCheck>& paths) {
  if (paths.empty()) return;
  r.Line();
  r.Line("Files:");
  for (const PathCheck& p : paths) {
    // A file only read that is not there is simply not used.
    const bool absent =
        !p.needs_write && (p.state == PathState::kCreatable || p.state == PathState::kMissing);
    // For a path that is only read, the usual text for a creatable file, "the door will create
    // it", would be untrue, so absent puts other words in its place.
    r.Line("  " + p.what + ": " + Quoted(p.path) + ", " +
           (absent ? std::string("missing; none is used") : std::string(PathStateText(p.state))));
    // A path's own problem text is more exact than the general one below. The continue keeps the
    // same path from being counted a second time.
    if (!p.problem.empty()) {
      r.Problem(p.problem);
      continue;
    }
    if (Usable(p)) continue;
    // A path the visit depends on makes a problem; any other only a note. A missing one that is
    // not needed gets neither, because its line above already says so.
    if (p.needed) {
      r.Problem(p.what + " cannot be used: " + std::string(PathStateText(p.state)));
    } else if (p.state != PathState::kMissing) {
      r.Note(p.what + " is not used: " + std::string(PathStateText(p.state)));
    }
  }
}

// Passes the findings of CheckFileSystems on in their own order. Its problems go through
// Report::Problem, so a lacking mount option alone is enough to fail the whole check.
void DescribeFileSystems(Report& r, const std::vector<FileSystemFinding>& findings) {
  if (findings.empty()) return;
  r.Line();
  r.Line("File systems:");
  for (const FileSystemFinding& f : findings) {
    switch (f.kind) {
      case FileSystemFinding::Kind::kLine:
        // Printed as it stands: these texts bring their own indent, two blanks for a place and
        // four for its details.
        r.Line(f.text);
        break;
      case FileSystemFinding::Kind::kNote:
        r.Note(f.text);
        break;
      case FileSystemFinding::Kind::kWarning:
        r.Warning(f.text);
        break;
      case FileSystemFinding::Kind::kProblem:
        r.Problem(f.text);
        break;
    }
  }
}

// Tells how KAVRO.CFG was read, then the values that result.
void DescribeConfig(Report& r, const CheckInput& in) {
  r.Line();
  // Tested before the list of config problems, which says nothing about a file that is not there.
  if (!in.config_found) {
    r.Line("KAVRO.CFG: " + Quoted(in.config_path) + " not found");
    r.Warning("no KAVRO.CFG in " + Quoted(in.config_directory) +
              ", the directory the door is started in: every setting has its default");
  } else if (in.config_problems.empty()) {
    r.Line("KAVRO.CFG: " + Quoted(in.config_path) + ", every line read as written");
  } else {
    r.Line("KAVRO.CFG: " + Quoted(in.config_path) + ", " + IntToText(in.config_problems.size()) +
           " line(s) not read as they look:");
    for (const ConfigProblem& p : in.config_problems) {
      // Gives the line as written beside the reason, so a misread line can be found by its number
      // or its text.
      r.Warning("line " + IntToText(p.line) + " " + Quoted(p.text) + ": " + p.why);
    }
  }
  // Leaves out the heading too when there are no settings to list.
  if (in.settings.empty()) return;
  r.Line();
  r.Line("Settings in force:");
  for (const auto& [key, value] : in.settings) r.Line("  " + key + "=" + value);
}

}  // namespace

// The phrases have to read well in two places: after a quoted path and a comma, and after "cannot
// be used: " or "is not used: ". A value outside the enum gives "unknown".
std::string_view PathStateText(PathState state) {
  switch (state) {
    case PathState::kWritableFile:
      return "a file the door can read and write";
    case PathState::kReadableFile:
      return "a file the door can only read";
    case PathState::kWritableDirectory:
      return "a directory the door can write in";
    case PathState::kCreatable:
      return "missing; the door will create it";
    case PathState::kMissing:
      return "missing, and it cannot be created there";
    case PathState::kNotRegular:
      return "not a regular file";
    case PathState::kNotWritable:
      return "the door may not write it";
    case PathState::kUnreadable:
      return "the door may not read it";
    case PathState::kLink:
      return "a symbolic link, which the door does not open";
  }
  return "unknown";
}

// Puts the sections together and reads the two counters only when all are written, so a new
// section must be added before the result line or its problems will not count.
CheckReport BuildCheckReport(const CheckInput& in) {
  Report r;
  r.Line("KAVRO check of " + Quoted(in.drop_path));
  r.Line();
  // Caller, line, console and transfers are left out when the drop file cannot be used. Files,
  // file systems and KAVRO.CFG are still reported, so one run can show several faults.
  if (in.drop_error) {
    r.Field("Drop file", "cannot be used");
    r.Problem(in.drop_error->message);
    if (!in.drop_detail.empty()) r.Line("    " + in.drop_detail);
  } else {
    DescribeCaller(r, in);
    DescribeLine(r, in.line);
    DescribeConsole(r, in.line, in.console);
    DescribeTransfers(r, in.transfers);
  }
  DescribePaths(r, in.paths);
  DescribeFileSystems(r, in.file_systems);
  DescribeConfig(r, in);
  r.Line();
  // A KAVRO.CFG line the door ignores does not stop a visit (its default
  // stays in force), so it warns without failing the check; where it
  // matters, the line or a path it should have set fails on its own.
  std::string warnings =
      r.warnings() == 0 ? "" : ", with " + IntToText(r.warnings()) + " warning(s) above";
  // Only problems decide the verdict. With 0 problems and 2 warnings it reads "a visit could run,
  // with 2 warning(s) above."
  if (r.problems() == 0) {
    r.Line("Result: a visit could run" + warnings + ".");
  } else {
    r.Line("Result: a visit could not run: " + IntToText(r.problems()) + " problem(s)" + warnings +
           ".");
  }
  // The second value is 0 when no problem was written, else 1, by the same test as the sentence
  // above, so the two agree.
  return CheckReport{r.text(), r.problems() == 0 ? 0 : 1};
}

// Gives each key with its value as text, in the order DescribeConfig prints them.
std::vector<std::pair<std::string, std::string>> SettingsInForce(const Settings& s,
                                                                 const HostSettings& host) {
  std::vector<std::pair<std::string, std::string>> out;
  // Switches come out as 1 and 0, not as on and off.
  auto flag = [&](const char* key, bool on) { out.emplace_back(key, on ? "1" : "0"); };
  auto number = [&](const char* key, int64_t n) { out.emplace_back(key, IntToText(n)); };
  auto rate = [&](const char* key, double r) { out.emplace_back(key, RealToText(r, 4)); };
  out.emplace_back("FPATH", s.FPATH);
  out.emplace_back("EPATH", s.EPATH);
  out.emplace_back("USAGE", s.USAGE);
  flag("USLOG", s.USLOG);
  flag("GROUP", s.GROUP);
  flag("SLOTS", s.SLOTS);
  flag("LOTTO", s.LOTTO);
  flag("MONEY", s.MONEY);
  flag("BYTES", s.BYTES);
  flag("DISPL", s.DISPL);
  flag("CURSR", s.CURSR);
  number("MDAYS", s.MDAYS);
  rate("MRATE", s.MRATE);
  rate("GRATE", s.GRATE);
  rate("LRATE", s.LRATE);
  number("JKPOT", s.JKPOT);
  // The index starts at 0 and the key at 1, so DLOT[0] is shown as DLOT1. The key is a temporary
  // string that lives until the call ends, and number copies it into the list before then.
  for (int i = 0; i < 4; ++i) number(("DLOT" + IntToText(i + 1)).c_str(), s.DLOT[i]);
  for (int i = 0; i < 4; ++i) number(("SLWN" + IntToText(i + 1)).c_str(), s.SLWN[i]);
  for (int i = 0; i < 3; ++i) number(("LOWN" + IntToText(i + 1)).c_str(), s.LOWN[i]);
  number("LGWIN", s.LGWIN);
  number("SLANT", s.SLANT);
  number("LOANT", s.LOANT);
  number("LGANT", s.LGANT);
  // Sixteen values under two groups of eight keys: the first digit is the half and the second is i
  // % 8. Index 3 gives WIN03 and index 11 gives WIN13.
  for (int i = 0; i < 16; ++i) {
    number(((i < 8 ? "WIN0" : "WIN1") + IntToText(i % 8)).c_str(), s.WIN[i]);
  }
  number("PWOPS", s.PWOPS);
  number("PWMEM", s.PWMEM);
  out.emplace_back("TELNT", s.TELNT);
  out.emplace_back("CHSET", s.CHSET);
  out.emplace_back("CONSL", s.CONSL);
  out.emplace_back("SHELL", s.SHELL);
  out.emplace_back("UNAME", std::string(NameChoiceKeyword(host.UNAME)));
  // HOSTB is optional; when it names no host, AUTO is shown in place of a keyword.
  out.emplace_back("HOSTB", host.HOSTB ? std::string(HostKeyword(*host.HOSTB)) : "AUTO");
  out.emplace_back("XFERS", std::string(TransferChoiceKeyword(host.XFERS)));
  return out;
}

}  // namespace kavro
