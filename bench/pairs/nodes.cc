// The figures of many nodes and of the lock waits:
//
//   nodes-end [N]  N nodes (default 64) at the main menu all given Q at
//                  once, from the Q until the last has exited, against one
//                  node alone the same way; every node's lines must be in
//                  the usage log as one block, and no activity log left.
//   stop-waits     a SIGTERM while the door waits for each lock another
//                  process holds (KAVRO.LCK, the usage log's region, the
//                  caller's record, the jackpot), from the signal until the
//                  door has exited, against the 2 s promised; and a SIGTERM
//                  and a Q at the menu with a KAVRO.LCK left by a dead node,
//                  against the same without one.
//   slots [N] [P]  N nodes (default 32) pulling the slots P times each
//                  (default 5), from the first pull until the last node
//                  has exited, against one node; then one run of each under
//                  strace, counting the lock tries that found the lock held.
#include "nodes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace kavro_pairs {
namespace {

constexpr int kTimeoutMs = 60000;

std::string Name(int node) {
  char name[32];
  std::snprintf(name, sizeof name, "CALLER %02d", node);
  return name;
}

struct Node {
  int number = 0;
  Spawned s;
  Link link;
  std::unique_ptr<CallerReader> reader;
  std::string stderr_path;
};

std::unique_ptr<Node> StartNode(const BbsDir& bbs, int number, const std::string& door_file,
                                const std::vector<std::string>& wrap = {}) {
  auto n = std::make_unique<Node>();
  n->number = number;
  n->link = PipeLink();
  n->stderr_path = bbs.File("stderr." + std::to_string(number));
  std::vector<std::string> argv = wrap;
  argv.push_back(DoorBinary());
  argv.push_back(bbs.File(door_file));
  n->s = Spawn(argv, bbs.path(), n->link.door_in, n->link.door_out, -1, n->stderr_path);
  n->link.CloseDoorSide();
  n->reader = std::make_unique<CallerReader>(n->link.caller_read);
  return n;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Step(Node& n, const std::string& wait_for, const std::string& type) {
  if (!wait_for.empty() && !n.reader->Expect(wait_for, kTimeoutMs)) {
    Fail("node " + std::to_string(n.number) + " waiting for \"" + wait_for +
         "\" (" + std::to_string(n.reader->received()) + " bytes came, ending \"" + n.reader->kept() +
         "\"); its error output: " + ReadFile(n.stderr_path));
  }
  if (!type.empty()) WriteAll(n.link.caller_write, type);
}

// Reads the node's line to its end and reaps it: exit code 0 or a failure.
void Finish(Node& n) {
  if (!n.reader->ToEnd(kTimeoutMs)) Fail("node " + std::to_string(n.number) + " stayed open");
  Reaped reaped;
  if (!Reap(n.s.pid, kTimeoutMs, reaped)) Fail("node " + std::to_string(n.number) + " did not end");
  n.link.CloseAll();
  if (!WIFEXITED(reaped.status) || WEXITSTATUS(reaped.status) != 0) {
    Fail("node " + std::to_string(n.number) + " ended with status " +
         std::to_string(reaped.status) + ": " + ReadFile(n.stderr_path));
  }
}

// A board of `nodes` callers, each with its door file NODEn.DAT and a
// record holding `minutes`.
void WriteBoard(const BbsDir& bbs, int nodes, int32_t minutes) {
  bbs.WriteVisit(Config({"PORT1=STDIO", "HOSTB=OTHER", "XFERS=ON"}));
  std::string records;
  for (int i = 1; i <= nodes; ++i) {
    bbs.WriteDoorFile("NODE" + std::to_string(i) + ".DAT", Name(i), i);
    records += RecordFromYesterday(Name(i), minutes);
  }
  bbs.Write("KAVRO.USR", records);
}

// Every node's visit is in the usage log once, its lines one block from
// its entry to its exit, and no activity log or KAVRO.LCK is left.
void CheckUsageLog(const BbsDir& bbs, int nodes) {
  const std::vector<std::string> lines = bbs.Lines("CALLERS.TMP");
  for (int i = 1; i <= nodes; ++i) {
    const std::string entered = "User " + Name(i) + " entered KAVRO!";
    const std::string exited = "User " + Name(i) + " exited KAVRO.";
    int found = 0;
    for (size_t at = 0; at < lines.size(); ++at) {
      if (lines[at].find(entered) == std::string::npos) continue;
      ++found;
      size_t end = at + 1;
      while (end < lines.size() && lines[end].find("    KAVRO [") != 0) ++end;
      if (end == lines.size() || lines[end].find(exited) == std::string::npos) {
        Fail("the usage log does not hold " + Name(i) + "'s visit as one block");
      }
    }
    if (found != 1) Fail("the usage log holds " + Name(i) + "'s visit " + std::to_string(found) + " times");
    if (access(bbs.File("KVRLOG." + std::to_string(i)).c_str(), F_OK) == 0) {
      Fail("node " + std::to_string(i) + "'s activity log was left");
    }
  }
  if (access(bbs.File("KAVRO.LCK").c_str(), F_OK) == 0) Fail("KAVRO.LCK was left");
}

// N whole visits started at once (greeting, the two questions, Q), each
// caller typing on its own: ms from the first exec until all exited.
double VisitTogether(int nodes) {
  BbsDir bbs;
  WriteBoard(bbs, nodes, 0);
  const Clock::time_point start = Clock::now();
  std::vector<std::unique_ptr<Node>> all;
  for (int i = 1; i <= nodes; ++i) all.push_back(StartNode(bbs, i, "NODE" + std::to_string(i) + ".DAT"));
  std::vector<std::thread> callers;
  for (auto& n : all) {
    callers.emplace_back([&n] {
      Step(*n, "[y/N]", "n");
      Step(*n, "Daily Lotto? ", "n");
      Step(*n, "MAIN MENU >", "q");
      Finish(*n);
    });
  }
  for (auto& t : callers) t.join();
  const double ms = MsSince(start);
  CheckUsageLog(bbs, nodes);
  return ms;
}

// N nodes brought to the main menu, then all given Q: ms until all exited.
double EndTogether(int nodes) {
  BbsDir bbs;
  WriteBoard(bbs, nodes, 0);
  std::vector<std::unique_ptr<Node>> all;
  for (int i = 1; i <= nodes; ++i) all.push_back(StartNode(bbs, i, "NODE" + std::to_string(i) + ".DAT"));
  for (auto& n : all) {
    Step(*n, "[y/N]", "n");
    Step(*n, "Daily Lotto? ", "n");
    Step(*n, "MAIN MENU >", "");
  }
  const Clock::time_point quit = Clock::now();
  for (auto& n : all) WriteAll(n->link.caller_write, "q");
  for (auto& n : all) Finish(*n);
  const double ms = MsSince(quit);
  CheckUsageLog(bbs, nodes);
  return ms;
}

// This process as another node holding a lock on a range of a file
// (length 0: all of it); KAVRO.LCK's holder deletes it before letting go.
class OtherNode {
 public:
  OtherNode(const std::string& path, off_t start, off_t length)
      : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = length;
    if (fd_ < 0 || fcntl(fd_, F_OFD_SETLK, &fl) != 0) Fail("cannot hold a lock on " + path);
  }
  ~OtherNode() { close(fd_); }
  OtherNode(const OtherNode&) = delete;
  OtherNode& operator=(const OtherNode&) = delete;

 private:
  int fd_;
};

struct StopCase {
  const char* name;
  const char* file;  // nullptr: no lock held
  off_t start;
  off_t length;
  std::vector<std::pair<std::string, std::string>> steps;  // from the menu into the wait
  bool log_kept;
};

int32_t MinutesOf(const std::string& record) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(record[41 + i])) << (8 * i);
  return static_cast<int32_t>(v);
}

// One visit of JOHN DOE to the menu; the other node's lock taken, the
// steps typed, a pause in the wait, then SIGTERM (or Q): ms until exited.
double StopIn(const StopCase& c, bool left_lock_file, bool quit_instead) {
  BbsDir bbs;
  bbs.WriteVisit(Config({"PORT1=STDIO", "HOSTB=OTHER", "XFERS=ON"}));
  bbs.Write("KAVRO.USR", RecordFromYesterday("JOHN DOE", 20));
  bbs.Write("CALLERS.TMP", "");
  if (left_lock_file) bbs.Write("KAVRO.LCK", "");
  auto n = StartNode(bbs, 1, "SFDOORS.DAT");
  Step(*n, "[y/N]", "n");
  Step(*n, "Daily Lotto? ", "n");
  Step(*n, "MAIN MENU >", "");
  std::unique_ptr<OtherNode> other;
  if (c.file) other = std::make_unique<OtherNode>(bbs.File(c.file), c.start, c.length);
  for (const auto& [wait_for, type] : c.steps) Step(*n, wait_for, type);
  if (c.file) std::this_thread::sleep_for(std::chrono::milliseconds(200));  // in the wait
  const Clock::time_point stopped = Clock::now();
  if (quit_instead) {
    WriteAll(n->link.caller_write, "q");
  } else {
    kill(n->s.pid, SIGTERM);
  }
  Finish(*n);
  const double ms = MsSince(stopped);
  other.reset();
  const bool kept = access(bbs.File("KVRLOG.1").c_str(), F_OK) == 0;
  if (kept != c.log_kept) Fail(std::string(c.name) + ": the activity log was " + (kept ? "kept" : "moved"));
  if (MinutesOf(bbs.Read("KAVRO.USR")) != 20) Fail(std::string(c.name) + ": the account changed");
  if (access(bbs.File("KAVRO.LCK").c_str(), F_OK) == 0 && !(c.file && std::string(c.file) == "KAVRO.LCK")) {
    Fail(std::string(c.name) + ": KAVRO.LCK was left");
  }
  return ms;
}

// N nodes pulling the slots P times: ms from the first pull until the
// last has exited, and the lock tries that failed (under strace).
struct SlotRun {
  double ms = 0;
  long failed_tries = 0;
};

SlotRun PullTogether(int nodes, int pulls, bool traced) {
  BbsDir bbs;
  WriteBoard(bbs, nodes, 1000);
  std::vector<std::unique_ptr<Node>> all;
  for (int i = 1; i <= nodes; ++i) {
    std::vector<std::string> wrap;
    if (traced) {
      wrap = {"/usr/bin/strace", "-f", "-qq", "-e", "trace=fcntl", "-e", "status=failed", "-o",
              bbs.File("trace." + std::to_string(i))};
    }
    all.push_back(StartNode(bbs, i, "NODE" + std::to_string(i) + ".DAT", wrap));
  }
  for (auto& n : all) {
    Step(*n, "[y/N]", "n");
    Step(*n, "Daily Lotto? ", "n");
    Step(*n, "MAIN MENU >", "s");
    Step(*n, "[**] SLOTS >", "");
  }
  const Clock::time_point start = Clock::now();
  std::vector<std::thread> callers;
  for (auto& n : all) {
    callers.emplace_back([&n, pulls] {
      WriteAll(n->link.caller_write, "p");
      for (int k = 1; k <= pulls; ++k) Step(*n, "Do you wish to play again? ", k < pulls ? "y" : "n");
      Step(*n, "[**] SLOTS >", "q");
      Step(*n, "MAIN MENU >", "q");
      Finish(*n);
    });
  }
  for (auto& t : callers) t.join();
  SlotRun run;
  run.ms = MsSince(start);
  CheckUsageLog(bbs, nodes);
  if (traced) {
    for (int i = 1; i <= nodes; ++i) {
      std::ifstream in(bbs.File("trace." + std::to_string(i)));
      std::string line;
      while (std::getline(in, line)) {
        if (line.find("F_OFD_SETLK,") != std::string::npos && line.find("EAGAIN") != std::string::npos)
          ++run.failed_tries;
      }
    }
  }
  return run;
}

}  // namespace

int NodesEnd(int rounds, int nodes) {
  const std::string many_name = std::to_string(nodes) + " nodes";
  std::vector<Series> whole = {{many_name + " started at once, until all exited", "ms", {}},
                               {"one node, exec until it exited", "ms", {}}};
  std::vector<Series> ends = {{many_name + " given Q at once, until all exited", "ms", {}},
                              {"one node given Q, until it exited", "ms", {}}};
  for (int round = 0; round <= rounds; ++round) {
    const double many = VisitTogether(nodes);
    const double one = VisitTogether(1);
    const double many_end = EndTogether(nodes);
    const double one_end = EndTogether(1);
    if (round == 0) continue;
    whole[0].samples.push_back(many);
    whole[1].samples.push_back(one);
    ends[0].samples.push_back(many_end);
    ends[1].samples.push_back(one_end);
  }
  PrintFigure(many_name + "' whole visits at once (every block in the usage log, checked) against one",
              whole, {{0, 1}});
  std::printf("\n");
  PrintFigure("The end alone: " + many_name + " at the main menu given Q at once, against one",
              ends, {{0, 1}});
  return 0;
}

int StopWaits(int rounds) {
  const StopCase held_lock_file{"SIGTERM while KAVRO.LCK is held", "KAVRO.LCK", 0, 0, {{"", "q"}}, true};
  const StopCase region{"SIGTERM in the usage log's region wait", "CALLERS.TMP", 1, INT_MAX, {{"", "q"}}, true};
  const StopCase record{"SIGTERM in the caller's record's wait", "KAVRO.USR", 0, 61,
                        {{"", "t"}, {"(D)eposit or (W)ithdraw: ", "d"}, {"Amount: ", "5\r"}}, false};
  const StopCase jackpot{"SIGTERM in the jackpot's wait", "KAVRO.LTO", 0, 35,
                         {{"", "s"}, {"[**] SLOTS >", "p"}}, false};
  const StopCase at_menu{"at the menu", nullptr, 0, 0, {}, false};
  std::vector<Series> waits = {{held_lock_file.name, "ms", {}}, {region.name, "ms", {}},
                               {record.name, "ms", {}},         {jackpot.name, "ms", {}},
                               {"the promise", "ms", {}}};
  std::vector<Series> left = {{"SIGTERM at the menu, KAVRO.LCK left by a dead node", "ms", {}},
                              {"SIGTERM at the menu, no KAVRO.LCK", "ms", {}},
                              {"Q at the menu, KAVRO.LCK left by a dead node", "ms", {}},
                              {"Q at the menu, no KAVRO.LCK", "ms", {}}};
  for (int round = 0; round <= rounds; ++round) {
    const double a = StopIn(held_lock_file, false, false);
    const double b = StopIn(region, false, false);
    const double c = StopIn(record, false, false);
    const double d = StopIn(jackpot, false, false);
    const double e = StopIn(at_menu, true, false);
    const double f = StopIn(at_menu, false, false);
    const double g = StopIn(at_menu, true, true);
    const double h = StopIn(at_menu, false, true);
    if (round == 0) continue;
    for (auto [s, v] : {std::pair{0, a}, {1, b}, {2, c}, {3, d}}) waits[s].samples.push_back(v);
    waits[4].samples.push_back(2000);
    for (auto [s, v] : {std::pair{0, e}, {1, f}, {2, g}, {3, h}}) left[s].samples.push_back(v);
  }
  PrintFigure("A stop signal during each wait for a lock another process holds, until exit, "
              "against the 2 s promised (nothing moved, checked)",
              waits, {{0, 4}, {1, 4}, {2, 4}, {3, 4}});
  std::printf("\n");
  PrintFigure("The end of a visit with a KAVRO.LCK a dead node left, against none (log moved, checked)",
              left, {{0, 1}, {2, 3}});
  return 0;
}

int Slots(int rounds, int nodes, int pulls) {
  std::vector<Series> series = {{std::to_string(nodes) + " nodes, " + std::to_string(pulls) +
                                     " pulls each, first pull to last exit", "ms", {}},
                                {"one node, the same", "ms", {}}};
  for (int round = 0; round <= rounds; ++round) {
    const SlotRun many = PullTogether(nodes, pulls, false);
    const SlotRun one = PullTogether(1, pulls, false);
    if (round == 0) continue;
    series[0].samples.push_back(many.ms);
    series[1].samples.push_back(one.ms);
  }
  PrintFigure("Slot pulls on many nodes at once (every visit in the usage log, checked) against one",
              series, {{0, 1}});
  const SlotRun traced = PullTogether(nodes, pulls, true);
  std::printf("\nUnder strace, one run of %d nodes x %d pulls: %ld lock tries found the lock held "
              "(F_OFD_SETLK = -1 EAGAIN, all nodes together)\n",
              nodes, pulls, traced.failed_tries);
  return 0;
}

}  // namespace kavro_pairs
