// Hooks run once, newest first, then the restorers, then the exit code
// goes to the BBS.
#include "util/program_end.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace kavro {
namespace {
std::vector<std::function<void()>>& Restorers() {
  static std::vector<std::function<void()>> restorers;
  return restorers;
}

struct Hook {
  unsigned long id;
  std::function<void(int)> run;
};

std::vector<Hook>& Hooks() {
  static std::vector<Hook> hooks;
  return hooks;
}

// The code of the EndProgram whose hooks are running; -1 before any.
int g_ending_with = -1;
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
  if (g_ending_with >= 0) {
    exit_code = g_ending_with;
  } else {
    g_ending_with = exit_code;
    auto& hooks = Hooks();
    while (!hooks.empty()) {
      Hook hook = std::move(hooks.back());
      hooks.pop_back();
      hook.run(exit_code);
    }
  }
  RunProgramEndRestorers();
  std::fflush(nullptr);
  std::exit(exit_code & 0xFF);
}

OrderlyEndHook::OrderlyEndHook(std::function<void(int)> hook) {
  static unsigned long next = 0;
  id_ = ++next;
  Hooks().push_back({id_, std::move(hook)});
}

OrderlyEndHook::~OrderlyEndHook() {
  auto& hooks = Hooks();
  for (auto it = hooks.begin(); it != hooks.end(); ++it) {
    if (it->id == id_) {
      hooks.erase(it);
      return;
    }
  }
}

}  // namespace kavro
