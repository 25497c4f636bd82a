// The sysop's tool is a table of commands, one entry each: its words, the
// arguments it takes, its flags and the function that runs it. The frame
// (admin/dispatch) reads the command line against the table, so a new
// command is one more entry and its usage line, its flag checks and its
// place in `kavro-admin help` come with it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "admin/board.h"
#include "util/clock.h"

namespace kavro {

// What the tool's exit code tells a script; docs/ADMIN.md and the manual
// page list them.
enum ExitCode : int {
  kExitOk = 0,
  kExitProblems = 1,     // verify found something wrong
  kExitUsage = 2,        // the command line is wrong
  kExitNotFound = 3,     // the account or group named is not in its file
  kExitFileError = 4,    // a file could not be read, or the bulletin not written
  kExitNotConfirmed = 5,  // a changing command was not confirmed
  kExitRefused = 6,       // the change was refused (what was checked under the lock says why)
  kExitBusy = 7           // another node or kavro-admin held what the change needs; nothing changed
};

// A flag of one command. A flag with a value names it ("N", "FILE"); one
// without is a switch.
struct FlagSpec {
  std::string_view name;   // "--top"
  std::string_view value;  // "N"; empty for a switch
  std::string_view help;
};

// Whether a command may change a file of the bank. The frame gives every
// changing command --dry-run and --yes, and asks before it runs one
// without them. A repair (recovery, stale files) only does what the next
// visit would do anyway: it gets --dry-run and is never asked about, so
// that a boot script or a timer can run it.
enum class Effect { kReads, kChanges, kRepairs };

struct AdminCommand;

// One run of one command, as the frame read it from the command line.
struct Invocation {
  const AdminCommand* command = nullptr;
  Board board;
  bool json = false;
  bool dry_run = false;  // changing commands only: say what would change, change nothing
  std::vector<std::string> args;
  // The flags given, in their order; a switch maps to "".
  std::multimap<std::string, std::string, std::less<>> flags;
  std::ostream* out = nullptr;
  std::ostream* err = nullptr;
  Clock* clock = nullptr;

  bool Has(std::string_view flag) const { return flags.count(flag) != 0; }
  // The value of a flag given (the last, when it was given more than once).
  const std::string* Value(std::string_view flag) const;
  std::vector<std::string> Values(std::string_view flag) const;
};

struct AdminCommand {
  std::string_view name;  // one or two words: "verify", "accounts list"
  std::string_view args;  // the positional arguments as the usage line shows them
  int min_args = 0;
  int max_args = 0;
  std::string_view summary;
  std::span<const FlagSpec> flags;
  Effect effect = Effect::kReads;
  int (*run)(Invocation&) = nullptr;
};

// The commands of kavro-admin, in the order `help` lists them.
using CommandTable = std::span<const AdminCommand* const>;
CommandTable AdminCommands();

// Each command's entry, defined beside its code.
extern const AdminCommand kAccountsListCommand;
extern const AdminCommand kAccountsShowCommand;
extern const AdminCommand kGroupsListCommand;
extern const AdminCommand kGroupsShowCommand;
extern const AdminCommand kAccountsAdjustCommand;
extern const AdminCommand kAccountsRenameCommand;
extern const AdminCommand kAccountsRemoveCommand;
extern const AdminCommand kGroupsPasswordCommand;
extern const AdminCommand kGroupsRemoveCommand;
extern const AdminCommand kJackpotShowCommand;
extern const AdminCommand kJackpotSetCommand;
extern const AdminCommand kRecoverCommand;
extern const AdminCommand kVerifyCommand;
extern const AdminCommand kReportCommand;

}  // namespace kavro
