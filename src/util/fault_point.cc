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
#include <vector>

#include "util/unique_fd.h"
#include "util/write_log.h"

namespace kavro {
namespace {

enum class What { kKill, kFail, kPowerCut };

// One entry of the plan: where it hits and what happens there.
struct Rule {
  long at_count = 0;    // stop at this pass overall, 0: by name
  std::string at_name;  // stop at this point's at_pass-th pass
  long at_pass = 1;
  bool onward = false;  // every pass of the named point from at_pass on
  What what = What::kKill;
  int error = 0;         // the errno the step fails with (kFail)
  long name_passes = 0;  // the named point's passes so far
};

struct Plan {
  bool active = false;
  std::vector<Rule> rules;
  std::string trace;
  long passes = 0;  // every point
};

Plan& ThePlan() {
  static Plan plan;
  return plan;
}

std::mutex& PlanMutex() {
  static std::mutex mutex;
  return mutex;
}

bool ParseRule(const std::string& spec, Rule* rule) {
  std::string where = spec;
  std::size_t colon = spec.find(':');
  if (colon != std::string::npos) {
    where = spec.substr(0, colon);
    const std::string what = spec.substr(colon + 1);
    if (what == "enospc") {
      rule->what = What::kFail;
      rule->error = ENOSPC;
    } else if (what == "eio") {
      rule->what = What::kFail;
      rule->error = EIO;
    } else if (what == "unlock") {
      rule->what = What::kFail;
      rule->error = ENOLCK;
    } else if (what == "powercut") {
      rule->what = What::kPowerCut;
    }
  }
  if (where.empty()) return false;
  char* end = nullptr;
  long n = std::strtol(where.c_str(), &end, 10);
  if (end && *end == '\0' && n > 0) {
    rule->at_count = n;
    return true;
  }
  std::size_t at = where.find('@');
  rule->at_name = where.substr(0, at);
  if (at != std::string::npos) {
    char* after = nullptr;
    rule->at_pass = std::max(1L, std::strtol(where.c_str() + at + 1, &after, 10));
    rule->onward = after != nullptr && *after == '+';
  }
  return true;
}

void Parse(Plan& plan, const std::string& spec, const std::string& trace) {
  plan = Plan{};
  plan.trace = trace;
  bool power_cut = false;
  for (std::size_t start = 0; start <= spec.size();) {
    std::size_t comma = spec.find(',', start);
    if (comma == std::string::npos) comma = spec.size();
    Rule rule;
    if (ParseRule(spec.substr(start, comma - start), &rule)) {
      power_cut = power_cut || rule.what == What::kPowerCut;
      plan.rules.push_back(rule);
    }
    start = comma + 1;
  }
  plan.active = !plan.rules.empty() || !trace.empty();
  // Writes are kept for undoing only where a power cut is to drop them.
  KeepUnflushedWrites(power_cut);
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

bool Hits(Rule& rule, long passes, const char* name) {
  if (rule.at_count > 0) return passes == rule.at_count;
  if (rule.at_name != name) return false;
  ++rule.name_passes;
  return rule.onward ? rule.name_passes >= rule.at_pass : rule.name_passes == rule.at_pass;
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
  // Every rule counts the pass; the first that hits decides.
  const Rule* hit = nullptr;
  for (Rule& rule : plan.rules) {
    if (Hits(rule, plan.passes, name) && !hit) hit = &rule;
  }
  if (!hit) return 0;
  if (hit->what == What::kFail) return hit->error;
  // A power cut loses what the disk never got: every write since the last
  // flush of any file is taken back before the process stops.
  if (hit->what == What::kPowerCut) DropUnflushedWrites();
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
