// Soak of the journal, the end-of-visit commit and recovery: N nodes, each a
// process playing the BBS, start visit after visit of a few shared callers;
// every visit makes random deposits and withdrawals between the BBS and the
// caller's account (a withdrawal takes at most what the record holds at
// that moment) and hands its door file over. A quarter of the visits are
// killed with SIGKILL at a random step. The BBS credits a visit's figures
// only when it finds the visit's door file in place, as a real BBS would;
// the next visit on any node puts a dead one right. Afterwards each
// caller's account plus what the BBS credited must equal what the caller
// started with, but for the shortfalls recovery logged (another node spent
// an amount before the dead visit was reversed, which the reversal rule
// takes as far as the record holds): the discrepancy beyond them must be 0,
// and no leg may be left that recovery could not tell. It prints visits
// per second.
//
// KAVRO_SOAK_NODES (default 8) and KAVRO_SOAK_SECONDS (default 10) scale it;
// KAVRO_SOAK_KILLS is how many quarters of the visits are killed (default 1;
// 4 kills every visit somewhere; 5 none). KAVRO_SOAK_SHARED=2 gives each
// node a caller of its own instead of callers shared by all nodes.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "storage/account_codec.h"
#include "storage/account_limits.h"
#include "storage/transaction.h"
#include "storage/visit_journal.h"
#include "util/clock.h"
#include "util/fault_point.h"

namespace kavro {
namespace {

constexpr int kCallers = 8;
constexpr int32_t kStartMinutes = 1000;
constexpr int32_t kStartBytes = 100000;

int EnvOr(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

std::string CallerName(int caller) { return "Soak Caller " + std::to_string(caller); }

struct Net {
  int64_t minutes = 0;  // the BBS's change: withdrawals minus deposits
  int64_t bytes = 0;
};

// Shortfalls and undecided legs that recovery reported, as one line each in
// a file every visit appends to, as the door's activity log gets them:
// before the journal they put right is removed. Lines reach the log at
// least once (a recovery killed between the log and its mark gives them
// again), so each is keyed by the journal and transaction it belongs to,
// which the lines before it in the same delivery name, and counted once.
void Report(const std::string& fpath, const std::vector<RecoveryLine>& lines) {
  std::string journal, transaction;
  for (const RecoveryLine& line : lines) {
    const std::string& text = line.text;
    if (std::size_t at = text.find("(journal "); at != std::string::npos) journal = text.substr(at + 9, 16);
    if (text.rfind("RC: Transaction ", 0) == 0) transaction = text.substr(16, text.find(' ', 16) - 16);
    if (text.find("Could not tell") != std::string::npos || text.find("Shortfall") != std::string::npos) {
      std::ofstream(fpath + "REPORTED", std::ios::app) << journal << " " << transaction << " " << text << "\n";
    }
  }
}

// The amounts in a reported line: "<n> minute(s) and <m> byte(s)".
int64_t ReportedAmount(const std::string& line) {
  std::size_t at = line.find(" minute(s) and ");
  if (at == std::string::npos) return 0;
  std::size_t start = line.rfind(' ', at - 1);
  std::size_t end = line.find(" byte(s)", at);
  int64_t minutes = std::llabs(std::atoll(line.c_str() + start + 1));
  int64_t bytes = std::llabs(std::atoll(line.c_str() + at + 15));
  return end == std::string::npos ? minutes : minutes + bytes;
}

// One visit, in a process of its own; its door file names the visit and
// carries what it moved onto the BBS.
int Visit(const std::string& fpath, const std::string& node_dir, int node, int caller, long visit_id,
          unsigned seed) {
  std::mt19937 random(seed);
  SystemClock clock;
  const RecordFiles records = RecordFiles::In(fpath, clock);
  const std::string name = CallerName(caller);
  // What recovery reported as not put right, for the count afterwards.
  const RecoveryLog report = [&fpath](const std::vector<RecoveryLine>& lines) { Report(fpath, lines); };
  VisitJournalStart start = StartVisitJournal(fpath, node, name, node_dir, records, clock, report);
  if (start.rc != 0) return 3;
  Net net;
  const int transactions = 1 + static_cast<int>(random() % 5);
  for (int i = 0; i < transactions; ++i) {
    const bool deposit = random() % 2 == 0;
    const int64_t want_minutes = random() % 60;
    const int64_t want_bytes = random() % 6000;
    int64_t moved_minutes = 0, moved_bytes = 0;
    const TransactionResult r = Transact(
        records, *start.journal, {.account = RecordKey{caller, name, RecordSearch::kAtIndex}},
        [&](TransactionContents& now) {
          // Checked against the record as it is now, under its lock.
          moved_minutes = deposit ? -want_minutes : std::min<int64_t>(want_minutes, now.account.Minutes);
          moved_bytes = deposit ? -want_bytes : std::min<int64_t>(want_bytes, now.account.Bytes);
          if (moved_minutes == 0 && moved_bytes == 0) return false;
          now.account.Minutes = static_cast<int32_t>(now.account.Minutes - moved_minutes);
          now.account.Bytes = static_cast<int32_t>(now.account.Bytes - moved_bytes);
          now.account.WithdrawnToday = AddWithdrawn(now.account.WithdrawnToday,
                                                    static_cast<int32_t>(moved_minutes));
          now.bbs.push_back({Pot::kBbs, -1, moved_minutes, moved_bytes});
          return true;
        });
    if (r.status != TransactionStatus::kDone) continue;
    net.minutes += moved_minutes;
    net.bytes += moved_bytes;
  }
  std::ostringstream door;
  door << visit_id << " " << caller << " " << net.minutes << " " << net.bytes << "\n";
  VisitJournalEnd end =
      EndVisitJournal(start.journal.get(), {{node_dir + "DOOR.SYS", door.str()}}, records, report);
  return end.rc == 0 ? 0 : 4;
}

// One node: the BBS's side, visit after visit until the time is up. Returns
// how many visits ran; *credited holds what the BBS took over per caller.
int RunNode(const std::string& fpath, int node, std::chrono::steady_clock::time_point until,
            std::vector<Net>* credited, int* killed) {
  const std::string node_dir = fpath + "NODE" + std::to_string(node) + "/";
  std::filesystem::create_directories(node_dir);
  std::mt19937 random(static_cast<unsigned>(node * 7919 + 1));
  const bool shared = EnvOr("KAVRO_SOAK_SHARED", 1) == 1;  // 2: each node its own caller
  const int kill_quarters = EnvOr("KAVRO_SOAK_KILLS", 1) % 5;  // in quarters of the visits; 4 or 0 for none
  int visits = 0;
  for (long visit_id = node * 1000000L + 1; std::chrono::steady_clock::now() < until; ++visit_id) {
    const int caller = shared ? static_cast<int>(random() % kCallers) : (node - 1) % kCallers;
    std::ofstream(node_dir + "DOOR.SYS") << visit_id << " start\n";
    const bool kill = static_cast<int>(random() % 4) < kill_quarters;
    const int step = 1 + static_cast<int>(random() % 24);
    const unsigned seed = static_cast<unsigned>(random());
    pid_t pid = fork();
    if (pid == 0) {
      if (kill) SetFaultPlan(std::to_string(step), "");
      _exit(Visit(fpath, node_dir, node, caller, visit_id, seed));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) ++*killed;
    ++visits;
    // The BBS takes over the figures of a door file that was handed over.
    std::ifstream in(node_dir + "DOOR.SYS");
    long id = 0;
    int who = -1;
    Net net;
    if (in >> id >> who >> net.minutes >> net.bytes && id == visit_id && who >= 0 && who < kCallers) {
      (*credited)[who].minutes += net.minutes;
      (*credited)[who].bytes += net.bytes;
    }
  }
  return visits;
}

void BM_SoakVisits(benchmark::State& state) {
  const int nodes = EnvOr("KAVRO_SOAK_NODES", 8);
  const int seconds = EnvOr("KAVRO_SOAK_SECONDS", 10);
  for (auto _ : state) {
    char pattern[] = "/tmp/kavro-soak-XXXXXX";
    const std::string fpath = std::string(mkdtemp(pattern)) + "/";
    {
      std::ofstream usr(fpath + "KAVRO.USR", std::ios::binary);
      for (int c = 0; c < kCallers; ++c) {
        AccountRecord record;
        record.Name = CallerName(c);
        record.Minutes = kStartMinutes;
        record.Bytes = kStartBytes;
        uint8_t bytes[kAccountRecordSize];
        EncodeAccount(record, bytes);
        usr.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
      }
    }
    const auto started = std::chrono::steady_clock::now();
    const auto until = started + std::chrono::seconds(seconds);
    std::vector<pid_t> children;
    for (int node = 1; node <= nodes; ++node) {
      pid_t pid = fork();
      if (pid == 0) {
        std::vector<Net> credited(kCallers);
        int killed = 0;
        int visits = RunNode(fpath, node, until, &credited, &killed);
        {
          std::ofstream tally(fpath + "TALLY." + std::to_string(node));
          tally << visits << " " << killed << "\n";
          for (const Net& net : credited) tally << net.minutes << " " << net.bytes << "\n";
        }
        _exit(0);
      }
      children.push_back(pid);
    }
    for (pid_t pid : children) waitpid(pid, nullptr, 0);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    // Every visit is over: whatever is still journaled is put right now.
    SystemClock clock;
    RecoveryResult last = RecoverDeadJournals(
        fpath, RecordFiles::In(fpath, clock), [&fpath](const std::vector<RecoveryLine>& lines) { Report(fpath, lines); });
    // What recovery said it could not put right: a shortfall where another
    // node had spent the amount first, a leg it could not decide.
    long undecided = 0, shortfalls = 0;
    int64_t reported = 0, short_by = 0;
    {
      std::ifstream in(fpath + "REPORTED");
      std::set<std::string> seen;
      for (std::string line; std::getline(in, line);) {
        if (!seen.insert(line).second) continue;  // given again after a recovery cut short
        reported += ReportedAmount(line);
        if (line.find("Shortfall") != std::string::npos) {
          ++shortfalls;
          short_by += ReportedAmount(line);
        } else {
          ++undecided;
        }
      }
    }

    std::vector<Net> credited(kCallers);
    long visits = 0, killed = 0;
    for (int node = 1; node <= nodes; ++node) {
      std::ifstream tally(fpath + "TALLY." + std::to_string(node));
      long v = 0, k = 0;
      tally >> v >> k;
      visits += v;
      killed += k;
      for (Net& net : credited) {
        Net n;
        tally >> n.minutes >> n.bytes;
        net.minutes += n.minutes;
        net.bytes += n.bytes;
      }
    }
    std::ifstream usr(fpath + "KAVRO.USR", std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(usr)), std::istreambuf_iterator<char>());
    int64_t discrepancy = 0;
    for (int c = 0; c < kCallers; ++c) {
      AccountRecord record = DecodeAccount(reinterpret_cast<const uint8_t*>(file.data()) + c * kAccountRecordSize);
      discrepancy += std::llabs(int64_t{record.Minutes} + credited[c].minutes - kStartMinutes);
      discrepancy += std::llabs(int64_t{record.Bytes} + credited[c].bytes - kStartBytes);
    }
    state.counters["nodes"] = nodes;
    state.counters["visits"] = static_cast<double>(visits);
    state.counters["killed"] = static_cast<double>(killed);
    state.counters["visits_per_s"] = visits / elapsed;
    state.counters["left_journals"] = last.left;
    state.counters["discrepancy"] = static_cast<double>(discrepancy);
    state.counters["undecided_legs"] = static_cast<double>(undecided);
    state.counters["shortfalls"] = static_cast<double>(shortfalls);
    state.counters["unreported"] = static_cast<double>(std::max<int64_t>(0, discrepancy - reported));
    std::printf("soak: %d nodes, %ld visits (%ld killed) in %.1f s, %.1f visits/s, discrepancy %lld; "
                "recovery reported %ld shortfall(s) and %ld undecided leg(s) worth %lld\n",
                nodes, visits, killed, elapsed, visits / elapsed, static_cast<long long>(discrepancy), shortfalls,
                undecided, static_cast<long long>(reported));
    // A shortfall is the rule's own outcome (a dead visit's deposit spent
    // on another node before it could be reversed); anything beyond the
    // shortfalls, or a leg recovery could not decide, is a fault.
    state.counters["beyond_shortfalls"] = static_cast<double>(std::llabs(discrepancy - short_by));
    if (undecided != 0 || discrepancy != short_by)
      state.SkipWithError("the records do not match the confirmed transactions and the shortfalls");
    std::filesystem::remove_all(fpath);
  }
}

BENCHMARK(BM_SoakVisits)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace kavro
