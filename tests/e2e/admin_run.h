// Runs the real kavro-admin binary as a sysop or a script would, and keeps
// what it printed and its exit code.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kavro_e2e {

struct AdminResult {
  int code = -1;  // the exit code; 128+n for signal n
  std::string out;
  std::string err;
};

// args after the program's name; cwd: where it runs; faketime: the clock
// libfaketime gives it ("@2026-12-22 12:00:00"), none for the real one.
AdminResult RunKavroAdmin(const std::vector<std::string>& args, const std::string& cwd,
                          const std::optional<std::string>& faketime = std::nullopt);

// Runs a program (a test's own script) the same way.
AdminResult RunProgram(const std::vector<std::string>& argv, const std::string& cwd);

}  // namespace kavro_e2e
