// The facts of the check, found with stat and access only: no file is
// opened for writing, no directory created, no device opened.
#include "core/check_setup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "core/config.h"
#include "core/config_check.h"
#include "host/bbs_transfers.h"
#include "host/drop_formats.h"
#include "host/host_user.h"
#include "storage/shared_file.h"
#include "term/com_ports.h"
#include "term/log_event.h"
#include "util/dos_path.h"
#include "util/safe_open.h"
#include "util/text.h"

namespace kavro {
namespace {

constexpr char kConfigFile[] = "KAVRO.CFG";

std::string DirectoryPart(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool CanCreateIn(const std::string& directory) {
  struct stat st {};
  return stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         access(directory.c_str(), W_OK | X_OK) == 0;
}

// The file's lines as the configuration reader reads them.
bool ConfigLines(const std::string& path, std::vector<std::string>& lines) {
  SharedTextFile file;
  file.AssignShared(path);
  if (file.OpenRead() != 0) return false;
  std::string line;
  while (file.ReadLine(line)) lines.push_back(line);
  file.Close();
  return true;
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

std::vector<PathCheck> CheckPaths(const Visit& visit, bool drop_read) {
  const Settings& s = visit.settings;
  std::vector<PathCheck> paths;
  auto add = [&](std::string what, const std::string& path, bool directory, bool needed,
                 bool needs_write) {
    paths.push_back({std::move(what), path, StateOf(path, directory), needed, needs_write});
  };
  if (drop_read) add("drop file (rewritten at the end)", visit.door_file_path, false, true, true);
  add("data directory (FPATH)", AsDirectory(s.FPATH), true, true, true);
  add("accounts (KAVRO.USR)", s.FPATH + "KAVRO.USR", false, true, true);
  add("activity log", ActivityLogPath(visit.term), false, true, true);
  add("events (SFEVENTS.DAT)", s.EPATH + "SFEVENTS.DAT", false, false, false);
  add("usage log (USAGE)", s.USAGE, false, s.USLOG, true);
  return paths;
}

}  // namespace

PathState StateOf(const std::string& written, bool directory) {
  std::string path = written;
  // A directory setting ends in "/" once read; stat would refuse a file
  // named so rather than say what it is.
  while (directory && path.size() > 1 && path.back() == '/') path.pop_back();
  path = ResolveDosPath(path);
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    return !directory && CanCreateIn(DirectoryPart(path)) ? PathState::kCreatable
                                                           : PathState::kMissing;
  }
  if (directory) {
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
  CheckInput in;
  in.drop_path = drop_path;
  visit.door_file_path = drop_path;

  ReadHostSettings(visit);
  in.drop_error = ReadDropFile(drop_path, visit.host_settings, SecondsOfDay(visit.term.clock),
                               visit.caller, visit.drop);
  if (!in.drop_error) ReadHostUser(visit.drop, visit.caller, HostDataDirectory(), visit.term.clock);
  ReadConfig(visit);
  if (!in.drop_error) {
    UseDropLine(visit);
    in.drop = visit.drop;
    in.caller = visit.caller;
    in.transfers = TransfersFor(visit.drop, visit.host_settings.XFERS);
    in.line = CheckLine(visit);
  }
  in.host_settings = visit.host_settings;

  const std::string config = ResolveDosPath(kConfigFile);
  in.config_path = config;
  std::vector<std::string> lines;
  in.config_found = ConfigLines(kConfigFile, lines);
  if (in.config_found) in.config_problems = FindConfigProblems(lines, KnownConfigKeys());
  in.paths = CheckPaths(visit, !in.drop_error);
  in.settings = SettingsInForce(visit.settings, visit.host_settings);
  return BuildCheckReport(in);
}

}  // namespace kavro
