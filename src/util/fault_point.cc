// The fault points' plan, read once from the environment.
#include "util/fault_point.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "util/unique_fd.h"

namespace kavro {
namespace {

struct Plan {
  bool active = false;
  long at_count = 0;     // stop at this pass overall, 0: by name
  std::string at_name;   // stop at this point's at_pass-th pass
  long at_pass = 1;
  bool onward = false;   // every pass of the named point from at_pass on
  int error = 0;  // the errno the step fails with; 0: the process dies
  std::string trace;
  long passes = 0;       // every point
  long name_passes = 0;  // the named point
};

Plan& ThePlan() {
  static Plan plan;
  return plan;
}

std::mutex& PlanMutex() {
  static std::mutex mutex;
  return mutex;
}

void Parse(Plan& plan, const std::string& spec, const std::string& trace) {
  plan = Plan{};
  plan.trace = trace;
  std::string where = spec;
  std::size_t colon = spec.find(':');
  if (colon != std::string::npos) {
    where = spec.substr(0, colon);
    const std::string what = spec.substr(colon + 1);
    if (what == "enospc") plan.error = ENOSPC;
    if (what == "eio") plan.error = EIO;
  }
  if (!where.empty()) {
    char* end = nullptr;
    long n = std::strtol(where.c_str(), &end, 10);
    if (end && *end == '\0' && n > 0) {
      plan.at_count = n;
    } else {
      std::size_t at = where.find('@');
      plan.at_name = where.substr(0, at);
      if (at != std::string::npos) {
        char* after = nullptr;
        plan.at_pass = std::max(1L, std::strtol(where.c_str() + at + 1, &after, 10));
        plan.onward = after != nullptr && *after == '+';
      }
    }
  }
  plan.active = !where.empty() || !trace.empty();
}

// 0: the environment not looked at yet; 1: no plan; 2: a plan is active.
std::atomic<int> g_state{0};

void FromEnvironment() {
  static std::once_flag once;
  std::call_once(once, [] {
    const char* spec = std::getenv("KAVRO_FAULT");
    const char* trace = std::getenv("KAVRO_FAULT_TRACE");
    std::lock_guard<std::mutex> hold(PlanMutex());
    Parse(ThePlan(), spec ? spec : "", trace ? trace : "");
    g_state.store(ThePlan().active ? 2 : 1);
  });
}

void Trace(const std::string& path, long n, const char* name) {
  UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  if (!fd.ok()) return;
  std::string line = std::to_string(n) + " " + name + "\n";
  (void)!write(fd.get(), line.data(), line.size());
}

}  // namespace

int FaultPoint(const char* name) {
  // The common case, no plan: one load and one branch.
  int state = g_state.load(std::memory_order_relaxed);
  if (state == 1) return 0;
  if (state == 0) FromEnvironment();
  std::lock_guard<std::mutex> hold(PlanMutex());
  Plan& plan = ThePlan();
  if (!plan.active) return 0;
  ++plan.passes;
  if (!plan.trace.empty()) Trace(plan.trace, plan.passes, name);
  bool hit = false;
  if (plan.at_count > 0) {
    hit = plan.passes == plan.at_count;
  } else if (!plan.at_name.empty() && plan.at_name == name) {
    ++plan.name_passes;
    hit = plan.onward ? plan.name_passes >= plan.at_pass : plan.name_passes == plan.at_pass;
  }
  if (!hit) return 0;
  if (plan.error != 0) return plan.error;
  raise(SIGKILL);
  _exit(137);  // not reached
}

void SetFaultPlan(const std::string& spec, const std::string& trace_path) {
  FromEnvironment();
  std::lock_guard<std::mutex> hold(PlanMutex());
  Parse(ThePlan(), spec, trace_path);
  g_state.store(ThePlan().active ? 2 : 1);
}

}  // namespace kavro
