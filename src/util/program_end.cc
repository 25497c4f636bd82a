// Restorers run once, newest first, before the exit code goes to the BBS.
#include "util/program_end.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace kavro {
namespace {
std::vector<std::function<void()>>& Restorers() {
  static std::vector<std::function<void()>> restorers;
  return restorers;
}
}  // namespace

void AtProgramEnd(std::function<void()> restorer) { Restorers().push_back(std::move(restorer)); }

void RunProgramEndRestorers() {
  auto& restorers = Restorers();
  while (!restorers.empty()) {
    auto restorer = std::move(restorers.back());
    restorers.pop_back();
    restorer();
  }
}

void EndProgram(int exit_code) {
  RunProgramEndRestorers();
  std::fflush(nullptr);
  std::exit(exit_code & 0xFF);
}

}  // namespace kavro
