// The facts of the check, found with stat and access only: no file is
// opened for writing, no directory created, no device opened.
#include "core/check_setup.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

#include "core/check_file_system.h"
#include "core/config.h"
#include "core/config_check.h"
#include "core/file_links.h"
#include "host/bbs_transfers.h"
#include "host/drop_fields.h"
#include "host/drop_formats.h"
#include "host/host_user.h"
#include "storage/text_file.h"
#include "term/line/com_ports.h"
#include "term/screen/log_event.h"
#include "util/dos_error.h"
#include "util/dos_path.h"
#include "util/failure_report.h"
#include "util/safe_open.h"
#include "util/text.h"

namespace kavro {
namespace {

// CheckSetup runs the visit's own readers, then copies what they left in the Visit into a
// CheckInput for BuildCheckReport. CheckLine and CheckPaths add what stat and access say about the
// line and the files. The caller, transfers and line are filled in only when the drop file could
// be read; settings, paths and configuration problems are gathered either way, so one failure does
// not hide the others.
constexpr char kConfigFile[] = "KAVRO.CFG";

// "KAVRO.USR" gives ".", "/file" gives "/" and "/a/b" gives "/a". A path ending in "/" would give
// itself without the slash, not its parent.
std::string DirectoryPart(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Creating a file takes both write and search permission on the directory, so W_OK alone would
// promise too much.
bool CanCreateIn(const std::string& directory) {
  struct stat st {};
  return stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         access(directory.c_str(), W_OK | X_OK) == 0;
}

// The file's lines as the configuration reader reads them.
bool ConfigLines(const std::string& path, std::vector<std::string>& lines) {
  SharedTextFile file;
  file.AssignShared(path, FinalLink::kFollowed);
  if (file.OpenRead() != 0) return false;
  std::string line;
  while (file.ReadLine(line)) lines.push_back(line);
  (void)file.Close();  // a reader's close reports nothing
  return true;
}

// Where KAVRO.CFG is looked for: the current directory, absolute.
std::string CurrentDirectory() {
  char* cwd = getcwd(nullptr, 0);
  if (cwd == nullptr) return ".";
  std::string directory = cwd;
  free(cwd);
  return directory;
}

// A directory setting as the door joins file names to it: empty is the
// current directory.
std::string AsDirectory(const std::string& setting) { return setting.empty() ? "." : setting; }

LineCheck CheckLine(const Visit& visit) {
  LineCheck check;
  // The BBS opens DOOR32.SYS's descriptor for each visit; a sysop's check
  // runs without it, so it is reported as the visit will find it.
  check.line = DropLineOf(visit.drop, [](int) { return true; });
  check.com_port = OpenedPort(visit.caller);
  check.port_device = ComGetPort(visit.term.ports, check.com_port).device;
  check.local = visit.caller.CallerBps == 0;
  if (check.local || check.line.kind != DropLine::Kind::kPort) return check;
  const std::string& device = check.port_device;
  const std::string port = IntToText(check.com_port);
  if (device.empty()) {
    check.no_port_line = true;
    check.problem = "COM" + port + " has no PORT" + port +
                    " line in KAVRO.CFG: a visit takes standard I/O for the caller when its "
                    "standard input is a terminal, socket or pipe, and otherwise ends with "
                    "\"KAVRO: Unable to open port.\"; this check cannot see what the host gives "
                    "the door. Add PORT" + port + "=STDIO for a host that runs doors on standard "
                    "I/O, or PORT" + port + "= the modem's device (PORT" + port + "=/dev/ttyS0)";
    return check;
  }
  if (device == "STDIO") return check;
  if (int fd = -1; ParseDescriptor(device, fd)) {
    if (!DescriptorIsOpen(fd)) {
      check.problem = "PORT" + IntToText(check.com_port) + "=" + device +
                      ": no such descriptor is open for the door";
    }
    return check;
  }
  struct stat st {};
  if (stat(device.c_str(), &st) != 0) {
    check.problem = "PORT" + IntToText(check.com_port) + " names \"" + device +
                    "\", which does not exist (set PORT" + IntToText(check.com_port) +
                    "=STDIO for a caller on standard I/O)";
  } else if (!S_ISCHR(st.st_mode)) {
    check.problem = "PORT" + IntToText(check.com_port) + " names \"" + device +
                    "\", which is not a serial device";
  } else if (access(device.c_str(), R_OK | W_OK) != 0) {
    check.problem = "the door may not open " + device;
  }
  return check;
}

// A name for one of the door's own descriptors rather than for a device.
bool NamesADescriptor(const std::string& path) {
  for (const char* alias : {"/dev/stdin", "/dev/stdout", "/dev/stderr", "/dev/fd/", "/proc/"}) {
    if (path.starts_with(alias)) return true;
  }
  return false;
}

// Whether a character device is a terminal, told without opening it (an
// open raises a serial port's lines): a pseudo-terminal's slave, or what
// the kernel files under the tty class. Where /sys does not say, it counts
// as one, and the visit finds out.
bool IsTerminalDevice(dev_t device) {
  if (major(device) >= 136 && major(device) <= 143) return true;
  const std::string link = "/sys/dev/char/" + std::to_string(major(device)) + ":" +
                           std::to_string(minor(device)) + "/subsystem";
  char target[256];
  const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  if (n < 0) return true;
  return std::string_view(target, static_cast<std::size_t>(n)).ends_with("/tty");
}

// Why a visit would not draw the sysop's console on CONSL's terminal, told
// from the name alone: no terminal is opened.
std::optional<std::string> ConsoleProblem(const std::string& named, const LineCheck& line) {
  if (named.empty()) return std::nullopt;
  if (NamesADescriptor(named)) {
    return "CONSL names " + named +
           ", one of the door's own descriptors, which may carry the caller: name the sysop's "
           "terminal by its device";
  }
  struct stat st {};
  if (stat(named.c_str(), &st) != 0)
    return "CONSL names \"" + named + "\", which does not exist: a visit would run headless";
  if (!S_ISCHR(st.st_mode) || !IsTerminalDevice(st.st_rdev))
    return "CONSL names \"" + named + "\", which is no terminal: a visit would run headless";
  if (access(named.c_str(), R_OK | W_OK) != 0)
    return "the door may not open CONSL's \"" + named + "\": a visit would run headless";
  if (line.local) return std::nullopt;
  const bool stdio = line.line.kind == DropLine::Kind::kStdio || line.port_device == "STDIO" ||
                     line.no_port_line;
  if (stdio && st.st_rdev == makedev(5, 0)) {
    return "CONSL=" + named +
           " names the door's controlling terminal, which is the caller's when the caller is on "
           "standard I/O: name the sysop's own terminal";
  }
  struct stat port {};
  if (line.line.kind == DropLine::Kind::kPort && line.port_device.starts_with("/") &&
      stat(line.port_device.c_str(), &port) == 0 && S_ISCHR(port.st_mode) &&
      port.st_rdev == st.st_rdev) {
    return "CONSL names the caller's line (PORT" + IntToText(line.com_port) + "=" +
           line.port_device + "): name the sysop's own terminal";
  }
  return std::nullopt;
}

ConsoleCheck CheckConsole(const Visit& visit, const LineCheck& line) {
  ConsoleCheck check;
  check.named = visit.settings.CONSL;
  check.shell = visit.settings.SHELL;
  check.named_problem = ConsoleProblem(check.named, line);
  struct stat st {};
  if (!check.shell.empty() &&
      (stat(check.shell.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
       access(check.shell.c_str(), X_OK) != 0)) {
    check.shell_problem = "SHELL names \"" + check.shell +
                          "\", which is no program the door can run: Alt-J would run nothing";
  }
  return check;
}

// The problem of a link behind a name of the door's own, with its fix.
std::string OwnLinkProblem(const OwnName& name) {
  return name.what + " is a symbolic link, and the door opens none of its own files through one (" +
         name.fix + ")";
}

// The problem of a link the hand-back may not write through, with its fix.
std::string HandbackProblem(const HandbackRefusal& refusal) {
  return "\"" + refusal.path + "\" " + refusal.why +
         ": nothing would be handed back, and no transfer with the BBS is made (" + HandbackFix() +
         ")";
}

std::vector<PathCheck> CheckPaths(const Visit& visit, bool drop_read,
                                  const std::optional<HandbackRefusal>& refused) {
  const Settings& s = visit.settings;
  std::vector<OwnName> linked = LinkedOwnNames(visit);
  std::vector<PathCheck> paths;
  // A name of the door's own shows the link behind it, as the visit meets it.
  auto own_link = [&](const std::string& path) -> const OwnName* {
    const std::string found = ResolveDosPath(path);
    for (const OwnName& name : linked) {
      if (name.path == found) return &name;
    }
    return nullptr;
  };
  auto add = [&](std::string what, const std::string& path, bool directory, bool needed,
                 bool needs_write, bool own) {
    PathCheck check{std::move(what), path, StateOf(path, directory), needed, needs_write, ""};
    if (const OwnName* name = own ? own_link(path) : nullptr) {
      check.state = PathState::kLink;
      check.problem = OwnLinkProblem(*name);
    }
    paths.push_back(std::move(check));
  };
  const bool drop_refused = refused && ResolveDosPath(visit.door_file_path) == refused->path;
  if (drop_read) {
    add("drop file (rewritten at the end)", visit.door_file_path, false, true, true, false);
    if (drop_refused) paths.back().problem = "the drop file " + HandbackProblem(*refused);
  }
  add("data directory (FPATH)", AsDirectory(s.FPATH), true, true, true, false);
  add("accounts (KAVRO.USR)", s.FPATH + "KAVRO.USR", false, true, true, true);
  add("activity log", ActivityLogPath(visit.term), false, true, true, true);
  add("events (SFEVENTS.DAT)", s.EPATH + "SFEVENTS.DAT", false, false, false, false);
  add("usage log (USAGE)", s.USAGE, false, s.USLOG, true, true);
  // The other names a visit writes are listed only with a link behind them.
  for (const OwnName& name : linked) {
    const bool listed = std::any_of(paths.begin(), paths.end(), [&](const PathCheck& p) {
      return p.state == PathState::kLink && ResolveDosPath(p.path) == name.path;
    });
    if (!listed) paths.push_back({name.what, name.path, PathState::kLink, true, true, OwnLinkProblem(name)});
  }
  if (drop_read && refused && !drop_refused) {
    paths.push_back({"host's read-back file", refused->path, StateOf(refused->path, false), true, true,
                     "the host's read-back file " + HandbackProblem(*refused)});
  }
  return paths;
}

// The directories whose file systems the check names, as the visit
// reaches them.
FileSystemPlaces PlacesOf(const Settings& s) {
  FileSystemPlaces places;
  std::string fpath = ResolveDosPath(AsDirectory(s.FPATH));
  while (fpath.size() > 1 && fpath.back() == '/') fpath.pop_back();
  places.fpath = fpath;
  if (s.USLOG) {
    const std::string usage = DirectoryOf(ResolveDosPath(s.USAGE));
    places.usage_directory = usage.empty() ? "." : usage;
  }
  return places;
}

}  // namespace

PathState StateOf(const std::string& written, bool directory) {
  std::string path = written;
  // A directory setting ends in "/" once read; stat would refuse a file
  // named so rather than say what it is.
  while (directory && path.size() > 1 && path.back() == '/') path.pop_back();
  path = ResolveDosPath(path);
  struct stat st {};
  // Any failure of stat counts as missing, even a parent that may not be searched. A missing
  // directory is never kCreatable, whatever its parent allows.
  if (stat(path.c_str(), &st) != 0) {
    return !directory && CanCreateIn(DirectoryPart(path)) ? PathState::kCreatable
                                                           : PathState::kMissing;
  }
  if (directory) {
    // The kind is settled before any permission. kNotRegular also stands for a file found where a
    // directory is wanted.
    if (!S_ISDIR(st.st_mode)) return PathState::kNotRegular;
    if (access(path.c_str(), R_OK | X_OK) != 0) return PathState::kUnreadable;
    if (access(path.c_str(), W_OK) != 0) return PathState::kNotWritable;
    return PathState::kWritableDirectory;
  }
  if (!S_ISREG(st.st_mode)) return PathState::kNotRegular;
  if (access(path.c_str(), R_OK) != 0) return PathState::kUnreadable;
  // The door replaces files by writing beside them and renaming.
  if (access(path.c_str(), W_OK) != 0 || !CanCreateIn(DirectoryPart(path)))
    return PathState::kReadableFile;
  return PathState::kWritableFile;
}

CheckReport CheckSetup(Visit& visit, const std::string& drop_path) {
  SystemFileSystemProbe probe;
  return CheckSetup(visit, drop_path, probe);
}

CheckReport CheckSetup(Visit& visit, const std::string& drop_path, FileSystemProbe& probe) {
  CheckInput in;
  in.drop_path = drop_path;
  visit.door_file_path = drop_path;

  ReadHostSettings(visit);
  ForgetSystemFailure();
  in.drop_error = ReadDropFile(drop_path, visit.host_settings, SecondsOfDay(visit.term.clock),
                               visit.caller, visit.drop);
  if (!in.drop_error) ReadHostUser(visit.drop, visit.caller, HostDataDirectory(), visit.term.clock);
  if (in.drop_error) {
    const SystemFailure& noted = LastSystemFailure();
    if (noted.dos != 0) {
      in.drop_detail = FailureLine(noted, noted.dos, "");
    } else if (in.drop_error->line > 0) {
      in.drop_detail = std::string(DropFormatName(visit.drop.format)) + " " +
                       DropLineProblem(visit.drop.format, in.drop_error->line,
                                       DropFileLineText(drop_path, in.drop_error->line));
    }
  }
  ReadConfig(visit);
  if (!in.drop_error) {
    // The host's standard input is not the check's: a port without its
    // PORTn line is reported as such, whatever the check was started on.
    UseDropLine(visit, false);
    in.drop = visit.drop;
    in.caller = visit.caller;
    in.transfers = TransfersFor(visit.drop, visit.host_settings.XFERS);
    JudgeHandback(visit);
    if (visit.handback_refused) RefuseTransfers(in.transfers, *visit.handback_refused);
    in.line = CheckLine(visit);
    in.console = CheckConsole(visit, in.line);
  }
  in.host_settings = visit.host_settings;

  in.config_path = AbsolutePath(ResolveDosPath(kConfigFile));
  in.config_directory = CurrentDirectory();
  std::vector<std::string> lines;
  in.config_found = ConfigLines(kConfigFile, lines);
  if (in.config_found) {
    in.config_problems = FindConfigProblems(lines, KnownConfigKeys());
    std::vector<ConfigProblem> levels = FindLevelProblems(lines);
    in.config_problems.insert(in.config_problems.end(), levels.begin(), levels.end());
    std::stable_sort(in.config_problems.begin(), in.config_problems.end(),
                     [](const ConfigProblem& a, const ConfigProblem& b) { return a.line < b.line; });
  }
  // As a visit applies them: only from a file that opened.
  in.limits = LimitsForLevel(in.config_found ? lines : std::vector<std::string>{},
                             visit.caller.SecurityLevel, visit.settings);
  in.paths = CheckPaths(visit, !in.drop_error, visit.handback_refused);
  in.file_systems = CheckFileSystems(probe, PlacesOf(visit.settings));
  in.settings = SettingsInForce(visit.settings, visit.host_settings);
  return BuildCheckReport(in);
}

}  // namespace kavro
