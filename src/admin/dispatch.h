// The frame of kavro-admin: the command line read against a table of
// commands, the options every command shares, the usage lines, and the
// question a changing command asks before it runs.
//
//   kavro-admin [-d DIR] [-u FILE] [--json] COMMAND [FLAGS] [ARGUMENTS]
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "admin/command.h"
#include "util/clock.h"

namespace kavro {

struct AdminStreams {
  std::istream* in = nullptr;  // the sysop's answer to a changing command's question
  std::ostream* out = nullptr;
  std::ostream* err = nullptr;
  // Whether the sysop can be asked (standard input is a terminal).
  bool can_ask = false;
};

// args: the command line without the program's name. The exit code.
int RunAdmin(CommandTable table, const std::vector<std::string>& args,
             Clock& clock, const AdminStreams& streams);

// A usage error of the command being run: the message and its usage line
// on standard error; kExitUsage.
int UsageError(const Invocation& invocation, std::string_view message);

// A whole number flag within [low, high], or fallback when not given.
// Nothing (and the usage error told) when the value is no such number.
std::optional<int64_t> NumberFlag(const Invocation& invocation, std::string_view flag,
                                  int64_t fallback, int64_t low, int64_t high);

// The usage line of one command.
std::string CommandUsage(const AdminCommand& command);

}  // namespace kavro
