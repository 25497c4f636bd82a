// The screens at the door's edges: the usage screens for a bad command line
// and for --help,
// the sponsor list after the greeting and the sysop's system-information
// screen. None of them changes the term's state.
#include "term/screen/info_screens.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <string_view>

#include "storage/text_file.h"
#include "term/line/com_ports.h"
#include "term/line/line_settings.h"
#include "term/console/status_window.h"
#include "term/screen/prompts.h"
#include "term/screen/wait.h"
#include "term/screen/output.h"
#include "util/program_end.h"
#include "util/text.h"

namespace kavro {
namespace {

constexpr std::string_view kVersion = "2.10/RIP";
constexpr std::string_view kReleaseTag = "[1993.12.10]";

// Beside the door's own usage screen, kept as it always was for "/?" and a
// bare command line, one for a sysop on a Linux host.
constexpr std::string_view kHelp =
    "Usage: kavro DROPFILE\n"
    "       kavro --check DROPFILE\n"
    "       kavro --help | --version\n"
    "\n"
    "KAVRO, a bank door: the BBS starts it for one caller, in the door directory\n"
    "(where KAVRO.CFG is read), with the path of the caller's drop file.\n"
    "\n"
    "Options:\n"
    "  --check DROPFILE  read DROPFILE and KAVRO.CFG as a visit would and report\n"
    "                    what it would use and every problem; changes no file;\n"
    "                    exit code 0 when a visit could run, else 1\n"
    "  -h, --help        show this screen\n"
    "  --version         show the version\n"
    "\n"
    "Drop files, told apart by their name in any letter case:\n"
    "  DOOR32.SYS        11 lines; hands over the caller's socket or standard I/O\n"
    "  DOOR.SYS          52 lines\n"
    "  DORINFOn.DEF      13 lines (DORINFO1.DEF for node 1)\n"
    "  CHAIN.TXT         30 lines or more\n"
    "  SFDOORS.DAT       32 to 34 lines; so is a file of any other name\n"
    "\n"
    "Exit codes: 0 a normal end, 1 the drop file or the caller's line,\n"
    "2 the account file, any other: the number of an input/output error.\n"
    "\n"
    "More: man kavro, and the sysop's guide SYSOP.md (in /usr/share/doc/kavro\n"
    "from the Debian package).\n";

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return "";
  return buffer;
}

bool IsRegularFile(const std::string& path, off_t* size) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (size != nullptr) *size = st.st_size;
  return true;
}

// The program's full path: the path it was started by when that is a full
// one, else the kernel's record of the running binary.
std::string ProgramPath(const Terminal& term) {
  const std::string& started = term.program_path;
  if (!started.empty() && started.front() == '/' && IsRegularFile(started, nullptr)) return started;
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
  if (started.empty() || started.front() == '/') return started;
  std::string directory = CurrentDirectory();
  AddBackslash(directory);
  return directory + started;
}

// The DOS version's place is taken by the kernel's: its release's major and
// minor numbers ("6.1.0-18-amd64" shows as 6.1), both plain numbers.
std::string OsVersion() {
  struct utsname names {};
  if (uname(&names) != 0) return "0.0";
  std::string_view release = names.release;
  auto take_number = [&release]() {
    std::size_t n = 0;
    while (n < release.size() && std::isdigit(static_cast<unsigned char>(release[n]))) ++n;
    std::string digits(release.substr(0, n));
    release.remove_prefix(n);
    // Leading zeros go, as a number printed in decimal has none.
    std::size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : digits.substr(first);
  };
  std::string major = take_number();
  if (!release.empty() && release.front() == '.') release.remove_prefix(1);
  std::string minor = take_number();
  return major + "." + minor;
}

}  // namespace

std::string_view DoorVersion() { return kVersion; }

std::string_view HelpText() { return kHelp; }

void ShowUsage(Terminal& term) {
  Screen& screen = term.console.screen();
  // The answer to the command line: whoever asked for it reads it where
  // --version and --check answer, never where a caller might be.
  auto Usage = [&term](std::string_view text) { LocalLine(term, text, LocalKind::kAnswer); };
  screen.SetTextColor(15);
  Usage("KAVRO " + std::string(kVersion));
  Usage("Release Date.: " + std::string(kReleaseTag));
  screen.SetTextColor(7);
  Usage("");
  Usage("Usage: ");
  Usage("          KAVRO [x:path]filename.ext");
  Usage("");
  Usage("Where: ");
  Usage("          x:path        The path of the filename.ext");
  Usage("          filename.ext  SFDOORS.DAT, SFMAIN.DAT, SFFILE.DAT, or SFMESS.DAT");
  Usage("");
  Usage("Example:  KAVRO C:\\SF\\SFDOORS.DAT");
  Usage("");
  term.console.Present();
  EndProgram(0);
}

bool ShowSponsors(Terminal& term, const std::string& path, int header_colour, int list_colour) {
  SharedTextFile file;
  file.AssignShared(path, FinalLink::kFollowed);  // the sysop's, only read
  if (file.OpenRead() != 0) return false;
  NewLine(term);
  SetColor(term, header_colour);
  PrintLine(term, "KAVRO was sponsored by the following users: ");
  SetColor(term, list_colour);
  std::string line;
  while (file.ReadLine(line)) DisplayPrintLine(term, CutText("  " + line));
  // A read that fails inside the list is an input/output failure no one
  // handles: it ends the program like any other.
  if (int error = file.read_error(); error != 0) RunTimeError(term.console, error);
  (void)file.Close();  // a reader's close reports nothing
  return true;
}

void ShowSystemInfo(Terminal& term) {
  ClearScreen(term);
  NewLine(term);
  SetColor(term, 15);
  PrintLine(term, "  Program Credits.");
  PrintLine(term, std::string(25, '\xCD'));
  NewLine(term);
  SetColor(term, 15);
  SendText(term, "Version " + std::string(kVersion) + " Release: ");
  SetColor(term, 3);
  PrintLine(term, kReleaseTag);

  const std::string program = ProgramPath(term);
  off_t size = 0;
  IsRegularFile(program, &size);
  PrintLine(term,
            CutText("Filename.........: " + program + "  (" + NumberWithCommas(size) + " Bytes)"));
  std::string directory = CurrentDirectory();
  AddBackslash(directory);
  PrintLine(term, CutText("Current Directory: " + directory));
  PrintLine(term, CutText("KAVRO Directory..: " + term.settings.FPATH));
  PrintLine(term, CutText("EPATH Directory..: " + term.settings.EPATH));
  PrintLine(term, CutText("USAGE Log........: " + term.settings.USAGE));
  PrintLine(term, "OS Version Number: " + OsVersion());

  const CallerInfo& c = term.caller;
  SendText(term, "Comport Info.....: COM" + IntToText(c.ComPort) + " is set at ");
  SendText(term, IntToText(c.CallerRate ? c.CallerBps : c.LockedBps));
  // The line of the port that was opened: a door file's port 0 or above 4
  // runs on COM1 or COM4, as at start-up.
  PrintLine(term, " bps with IRQ=" + IntToText(ComGetPort(term.ports, ClampPort(c.ComPort)).irq));

  SendText(term, "Graphics Mode....: ");
  SendText(term, term.out.AnsiMode ? "ANSI" : "ASCII");
  if (term.out.RipMode) SendText(term, "-RIP");
  NewLine(term);
  NewLine(term);
  PressEnter(term);
}

void ShowTimeOn(Terminal& term) {
  TimeFigures time = CheckCarrier(term);
  if (term.ExitNow) return;
  SetColor(term, 10);
  SendText(term, "You have been on for ");
  SetColor(term, 3);
  SendText(term, RealToText(time.used / 60.0, 1));
  SetColor(term, 10);
  SendText(term, " minute(s) with ");
  SetColor(term, 3);
  SendText(term, RealToText(time.left / 60.0, 1));
  SetColor(term, 10);
  PrintLine(term, " remaining.");
}

void ShowDisplayFile(Terminal& term, std::string_view base_name) {
  if (!SendDisplayFile(term, base_name)) return;
  if (term.StatusShown) {
    ShowStatusLine(term);
    RefreshStatusBar(term);
  }
  PressEnter(term);
}

}  // namespace kavro
