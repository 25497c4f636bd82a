// The report of `kavro --check DROPFILE`: what a visit started with this
// drop file and KAVRO.CFG would use, and every problem that would stop it or
// that the door would otherwise pass over in silence. Building the text is
// kept apart from finding the facts, so that the report can be tested
// without any file.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/check_file_system.h"
#include "storage/settings.h"
#include "host/bbs_transfers.h"
#include "host/drop_formats.h"
#include "host/host_settings.h"

namespace kavro {

// What a file or directory the visit uses turned out to be.
enum class PathState : uint8_t {
  kWritableFile,       // a regular file the door can read and write
  kReadableFile,       // a regular file the door can only read
  kWritableDirectory,  // a directory the door can create files in
  kCreatable,          // missing, in a directory where the door can create it
  kMissing,            // missing, and its directory is missing or not writable
  kNotRegular,         // exists but is a directory, device or the like
  kNotWritable,        // exists, but the door cannot write it
  kUnreadable,         // exists, but the door cannot read it
  kLink,               // a symbolic link behind a name of the door's own
};

struct PathCheck {
  std::string what;  // "data directory (FPATH)", "events (SFEVENTS.DAT)", ...
  std::string path;
  PathState state = PathState::kMissing;
  // Whether a visit needs the path in a state it can use; an optional file
  // (SFEVENTS.DAT) that is missing is no problem.
  bool needed = true;
  bool needs_write = true;
  // A problem the state alone does not tell (a link the hand-back may not
  // write through), with its fix; empty when there is none.
  std::string problem = {};
};

// A KAVRO.CFG line the door ignores or reads otherwise than it looks.
struct ConfigProblem {
  int line = 0;      // from 1
  std::string text;  // the line as it stands in the file
  std::string why;   // one sentence: what the door does with it
};

// The limits in force for the caller's security level, as the level
// lines set them over the KEY=value settings, and the line that set each
// (0: no level line does).
struct LevelLimits {
  uint16_t level = 0;
  int lines = 0;  // the level lines for this level
  int32_t limit = 2147483647;  // DailyWithdrawLimit; MaxBalance: none
  int limit_line = 0;
  uint8_t days = 0;  // MDAYS
  int days_line = 0;
  double market_rate = 0;  // MRATE
  int market_line = 0;
  double group_rate = 0;  // GRATE
  int group_line = 0;
};

// How the visit would reach the caller.
struct LineCheck {
  DropLine line;
  int com_port = 0;          // for a port: COMn
  std::string port_device;   // for a port: what PORTn says
  bool no_port_line = false; // for a port: KAVRO.CFG has no PORTn line
  bool local = false;        // rate 0: no line at all
  std::optional<std::string> problem;  // why the line could not be opened
};

// The sysop's side as KAVRO.CFG asks for it.
struct ConsoleCheck {
  std::string named;  // CONSL: the sysop's terminal
  std::string shell;  // SHELL: Alt-J's program
  std::optional<std::string> named_problem;  // why a visit would not draw on it
  std::optional<std::string> shell_problem;  // why Alt-J would run nothing
};

struct CheckInput {
  std::string drop_path;
  std::optional<DoorFileError> drop_error;  // the drop file could not be used
  DropFile drop;
  CallerInfo caller;
  HostSettings host_settings;
  BbsTransfers transfers;
  LineCheck line;
  ConsoleCheck console;
  std::string config_path;       // absolute
  std::string config_directory;  // where it was looked for, absolute
  bool config_found = false;
  LevelLimits limits;            // for the caller's level
  // For a drop file that cannot be used: which field of the line, what it
  // holds and what it should; or why the file cannot be opened.
  std::string drop_detail;
  std::vector<ConfigProblem> config_problems;
  std::vector<PathCheck> paths;
  std::vector<FileSystemFinding> file_systems;
  std::vector<std::pair<std::string, std::string>> settings;  // key, value in force
};

struct CheckReport {
  std::string text;   // lines ended by LF
  int exit_code = 0;  // 0: a visit could run (warnings or not); 1: it could not
};

CheckReport BuildCheckReport(const CheckInput& input);

// The KEY=value settings in force, in the order of the guide, with the
// host keys after them.
std::vector<std::pair<std::string, std::string>> SettingsInForce(const Settings& settings,
                                                                 const HostSettings& host);

std::string_view PathStateText(PathState state);

}  // namespace kavro
