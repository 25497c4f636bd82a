// Reading kavro-admin's command line. Options every command shares may
// stand anywhere before "--"; a command's own flags follow its words.
#include "admin/dispatch.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iterator>

#include "admin/board.h"

#ifndef KAVRO_PACKAGE_VERSION
#define KAVRO_PACKAGE_VERSION "unknown"
#endif

namespace kavro {
namespace {

constexpr std::string_view kProgram = "kavro-admin";
constexpr std::string_view kGlobalUsage = "[-d DIR] [-u FILE] [--json]";

// The flags the frame gives every changing command.
constexpr FlagSpec kChangeFlags[] = {
    {"--dry-run", "", "say what would change, and change nothing"},
    {"--yes", "", "do not ask before changing the bank's files"},
};

// The order of kChangeFlags matters here: a repair gets the first entry alone, so --dry-run must
// stay in front of --yes. A reading command gets an empty span, which is why FindFlag finds no
// --dry-run for it and RunAdmin refuses the flag.
std::span<const FlagSpec> ChangeFlags(const AdminCommand& command) {
  if (command.effect == Effect::kChanges) return kChangeFlags;
  if (command.effect == Effect::kRepairs) return std::span<const FlagSpec>(kChangeFlags).first(1);
  return {};
}

struct Globals {
  std::string door_dir;
  std::string usage;
  bool json = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> rest;
};

// A global option with its value ("-d DIR", "--dir=DIR"): true when
// args[i] is one (i moves past its value); *error for one missing its value.
bool TakeValue(const std::vector<std::string>& args, std::size_t& i, std::string_view short_name,
               std::string_view long_name, std::string* value, std::string* error) {
  const std::string& a = args[i];
  const std::string prefix = std::string(long_name) + "=";
  if (a.rfind(prefix, 0) == 0) {
    *value = a.substr(prefix.size());
    return true;
  }
  if (a != short_name && a != long_name) return false;
  // True with *error set means the option was recognised but stands last on the line. ReadGlobals
  // tells this from a good value by looking at *error, which must therefore be empty on entry.
  if (i + 1 >= args.size()) {
    *error = a + " needs a value";
    return true;
  }
  *value = args[++i];
  return true;
}

// The shared options are picked out before the command is known, and the words left close up in
// their order: "things --json show a" leaves "things show a" in rest.
bool ReadGlobals(const std::vector<std::string>& args, Globals& g, std::string* error) {
  bool flags_over = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (flags_over) {
      g.rest.push_back(a);
      continue;
    }
    if (a == "--") {
      flags_over = true;
      // The marker stays in rest because RunAdmin's own loop needs it too, to stop reading flags
      // at the same place.
      g.rest.push_back(a);
    } else if (a == "--json") {
      g.json = true;
    } else if (a == "-h" || a == "--help") {
      g.help = true;
    } else if (a == "--version") {
      g.version = true;
    } else if (TakeValue(args, i, "-d", "--dir", &g.door_dir, error) ||
               TakeValue(args, i, "-u", "--usage", &g.usage, error)) {
      if (!error->empty()) return false;
    } else {
      g.rest.push_back(a);
    }
  }
  return true;
}

const FlagSpec* FindFlag(const AdminCommand& command, std::string_view name) {
  for (const FlagSpec& flag : command.flags) {
    if (flag.name == name) return &flag;
  }
  for (const FlagSpec& flag : ChangeFlags(command)) {
    if (flag.name == name) return &flag;
  }
  return nullptr;
}

// The command whose words start rest: two words before one.
const AdminCommand* FindCommand(CommandTable table,
                                const std::vector<std::string>& rest, std::size_t* words) {
  // *words tells the caller how much of rest the name used up, so that the arguments start at the
  // right place. It is written only on a match, and an empty rest matches nothing.
  if (rest.size() >= 2) {
    const std::string two = rest[0] + " " + rest[1];
    for (const AdminCommand* c : table) {
      if (c->name == two) {
        *words = 2;
        return c;
      }
    }
  }
  for (const AdminCommand* c : table) {
    if (!rest.empty() && c->name == rest[0]) {
      *words = 1;
      return c;
    }
  }
  return nullptr;
}

void ListCommands(CommandTable table, std::ostream& out) {
  out << "usage: " << kProgram << " " << kGlobalUsage << " COMMAND [FLAGS] [ARGUMENTS]\n\n"
      << "  -d, --dir DIR     the door directory (KAVRO.CFG); default: the current one\n"
      << "  -u, --usage FILE  the usage log, where KAVRO.CFG names none (USAGE)\n"
      << "  --json            listings as JSON (schema 1)\n\n"
      << "Commands:\n";
  for (const AdminCommand* c : table) {
    // CommandUsage starts with the program's name, a space, the shared options and a space. Those
    // 11 + 27 + 2 = 40 characters are cut off, so the list shows just the command's words, flags
    // and arguments. A change to how that line begins must be matched here.
    out << "  " << CommandUsage(*c).substr(kProgram.size() + kGlobalUsage.size() + 2) << "\n"
        << "      " << c->summary << "\n";
  }
  out << "\n" << kProgram << " help COMMAND shows a command's flags.\n";
}

void ShowCommand(const AdminCommand& c, std::ostream& out) {
  out << "usage: " << CommandUsage(c) << "\n" << c.summary << "\n";
  auto flag_line = [&out](const FlagSpec& f) {
    std::string left = std::string(f.name) + (f.value.empty() ? "" : " " + std::string(f.value));
    if (left.size() < 22) left.resize(22, ' ');
    out << "  " << left << " " << f.help << "\n";
  };
  for (const FlagSpec& f : c.flags) flag_line(f);
  for (const FlagSpec& f : ChangeFlags(c)) flag_line(f);
}

// Asks before a change: the sysop types "yes".
bool Confirmed(const AdminCommand& command, const AdminStreams& streams) {
  if (!streams.can_ask || streams.in == nullptr) {
    *streams.err << kProgram << ": " << command.name
                 << " changes the bank's files: confirm with --yes, or try it with --dry-run\n";
    return false;
  }
  *streams.err << command.name << " changes the bank's files. Type yes to go on: " << std::flush;
  // At end of input getline leaves answer empty, which counts as no. The match is exact: "y" or
  // "YES" does not confirm.
  std::string answer;
  std::getline(*streams.in, answer);
  return answer == "yes";
}

}  // namespace

const std::string* Invocation::Value(std::string_view flag) const {
  auto [begin, end] = flags.equal_range(flag);
  // A multimap keeps equal keys in the order they were inserted, so the element before end is the
  // flag given last: "--top 3 --top 4" yields "4". The pointer is into flags and holds only while
  // that entry does.
  return begin == end ? nullptr : &std::prev(end)->second;
}

std::vector<std::string> Invocation::Values(std::string_view flag) const {
  std::vector<std::string> values;
  auto [begin, end] = flags.equal_range(flag);
  for (auto it = begin; it != end; ++it) values.push_back(it->second);
  return values;
}

std::string CommandUsage(const AdminCommand& c) {
  std::string line = std::string(kProgram) + " " + std::string(kGlobalUsage) + " " + std::string(c.name);
  for (const FlagSpec& f : c.flags) {
    line += " [" + std::string(f.name) + (f.value.empty() ? "" : " " + std::string(f.value)) + "]";
  }
  for (const FlagSpec& f : ChangeFlags(c)) line += " [" + std::string(f.name) + "]";
  if (!c.args.empty()) line += " " + std::string(c.args);
  return line;
}

int UsageError(const Invocation& invocation, std::string_view message) {
  *invocation.err << kProgram << ": " << message << "\n";
  if (invocation.command) *invocation.err << "usage: " << CommandUsage(*invocation.command) << "\n";
  return kExitUsage;
}

std::optional<int64_t> NumberFlag(const Invocation& invocation, std::string_view flag,
                                  int64_t fallback, int64_t low, int64_t high) {
  const std::string* text = invocation.Value(flag);
  if (!text) return fallback;
  int64_t value = 0;
  const char* end = text->data() + text->size();
  // from_chars reads a leading minus but no plus sign or blanks, and stops at the first character
  // that is no digit; ptr != end therefore refuses "12x". A number too large for int64_t comes
  // back as an error in ec. The range applies to given values only, not to fallback.
  auto [ptr, ec] = std::from_chars(text->data(), end, value);
  if (text->empty() || ec != std::errc() || ptr != end || value < low || value > high) {
    UsageError(invocation, std::string(flag) + " takes a whole number from " + std::to_string(low) +
                               " to " + std::to_string(high) + ", not \"" + *text + "\"");
    return std::nullopt;
  }
  return value;
}

int RunAdmin(CommandTable table, const std::vector<std::string>& args,
             Clock& clock, const AdminStreams& streams) {
  std::ostream& out = *streams.out;
  std::ostream& err = *streams.err;
  Globals g;
  std::string error;
  if (!ReadGlobals(args, g, &error)) {
    err << kProgram << ": " << error << "\n";
    return kExitUsage;
  }
  if (g.version) {
    out << kProgram << " (kavro " << KAVRO_PACKAGE_VERSION << ")\n";
    return kExitOk;
  }
  // Help asks no question and loads no board. All the words after "help" must make up the name:
  // "help things set" shows that command, "help things set a" falls back to the list.
  if (!g.rest.empty() && g.rest[0] == "help") {
    std::size_t words = 0;
    std::vector<std::string> asked(g.rest.begin() + 1, g.rest.end());
    const AdminCommand* c = FindCommand(table, asked, &words);
    if (c && words == asked.size()) {
      ShowCommand(*c, out);
    } else {
      ListCommands(table, out);
    }
    return kExitOk;
  }
  if (g.rest.empty() || g.rest[0] == "--") {
    ListCommands(table, g.help ? out : err);
    return g.help ? kExitOk : kExitUsage;
  }
  std::size_t words = 0;
  const AdminCommand* command = FindCommand(table, g.rest, &words);
  if (!command) {
    err << kProgram << ": no command \"" << g.rest[0] << (g.rest.size() > 1 ? " " + g.rest[1] : "")
        << "\"\n";
    ListCommands(table, err);
    return kExitUsage;
  }
  // Tested before the arguments are counted, so --help works on a command whose required arguments
  // are absent.
  if (g.help) {
    ShowCommand(*command, out);
    return kExitOk;
  }

  Invocation inv;
  inv.command = command;
  inv.json = g.json;
  inv.out = &out;
  inv.err = &err;
  inv.clock = &clock;
  bool flags_over = false;
  for (std::size_t i = words; i < g.rest.size(); ++i) {
    const std::string& a = g.rest[i];
    // Only words starting with two dashes are flags, so a negative number such as "-5" is passed
    // on as an argument.
    if (flags_over || a.rfind("--", 0) != 0) {
      inv.args.push_back(a);
      continue;
    }
    if (a == "--") {
      flags_over = true;
      continue;
    }
    const std::size_t eq = a.find('=');
    // Without "=" eq is npos and substr takes the whole word. "--top=3" has eq 5, giving the name
    // "--top" and the value "3".
    const std::string name = a.substr(0, eq);
    const FlagSpec* flag = FindFlag(*command, name);
    if (!flag) return UsageError(inv, "no flag " + name + " for " + std::string(command->name));
    if (flag->value.empty()) {
      if (eq != std::string::npos) return UsageError(inv, name + " takes no value");
      inv.flags.emplace(name, "");
    } else if (eq != std::string::npos) {
      inv.flags.emplace(name, a.substr(eq + 1));
    } else if (i + 1 < g.rest.size()) {
      // The next word is the value whatever it looks like, and ++i keeps the loop from reading it
      // again.
      inv.flags.emplace(name, g.rest[++i]);
    } else {
      return UsageError(inv, name + " needs " + std::string(flag->value));
    }
  }
  const int given = static_cast<int>(inv.args.size());
  if (given < command->min_args || given > command->max_args) {
    return UsageError(inv, given < command->min_args ? "too few arguments" : "too many arguments");
  }
  if (command->effect != Effect::kReads) {
    inv.dry_run = inv.Has("--dry-run");
    // A dry run or --yes skips the question, and a repair never reaches it. It comes after the
    // flags and the argument count are checked, so the sysop is not asked about a line the frame
    // would refuse.
    if (command->effect == Effect::kChanges && !inv.dry_run && !inv.Has("--yes") &&
        !Confirmed(*command, streams))
      return kExitNotConfirmed;
  }
  // A repair command with a --repair flag only reads without it.
  const bool repair_asked = std::none_of(command->flags.begin(), command->flags.end(),
                                         [](const FlagSpec& f) { return f.name == "--repair"; }) ||
                            inv.Has("--repair");
  const bool changes = command->effect == Effect::kChanges ||
                       (command->effect == Effect::kRepairs && repair_asked);
  if (changes && !inv.dry_run && !g.door_dir.empty()) {
    // A change runs in the door directory, as a node does: KAVRO.LCK, the
    // usage log's lock file, is found there by its bare name.
    if (!g.usage.empty() && g.usage[0] != '/') {
      // A relative usage path is meant from the directory the tool was started in, so it is made
      // absolute before chdir: "USAGE" typed in /home/op becomes "/home/op/USAGE".
      char here[4096];
      if (getcwd(here, sizeof here)) g.usage = std::string(here) + "/" + g.usage;
    }
    if (chdir(g.door_dir.c_str()) != 0) {
      err << kProgram << ": cannot enter the door directory " << g.door_dir << ": " << std::strerror(errno) << "\n";
      return kExitFileError;
    }
    // The process is now inside the directory. Keeping a relative DIR such as "door" would make
    // later look-ups go to door/door.
    g.door_dir.clear();
  }
  // The board is loaded once the line is accepted and the working directory settled. Reads and dry
  // runs have not changed directory and hand door_dir over as given.
  inv.board = LoadBoard(g.door_dir, g.usage);
  return command->run(inv);
}

}  // namespace kavro
