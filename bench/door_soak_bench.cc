// The soak through the real door: N node processes each run visits of the
// kavro binary one after another, as a BBS would, for a few shared callers
// making random time deposits and withdrawals; some visits are killed with
// SIGKILL or stopped with SIGTERM at a random moment. Afterwards one more
// visit puts right whatever the killed ones left, and every caller's
// account must equal, negated, what the BBS took over from the door files.
// The door file is SFDOORS.DAT in a directory of the node's own, as
// Synchronet writes it, so the BBS's side is what Synchronet reads back:
// line 9 of MODUSER.DAT beside it, taken (and deleted) after each visit,
// never the drop file, which Synchronet does not read back. It also reads
// the usage log, into which every visit's activity log is moved under
// KAVRO.LCK: each finished visit must stand there as one block, its
// "entered" line, only continuation lines, its "exited" line. It prints
// visits per second, the discrepancy and the broken blocks, all of which
// must be 0 but the first. A door still running 90 s after its caller's
// last key is counted as exit code -1, traced (SLOW.* in its directory) and
// killed; what it handed back is read only then.
//
// KAVRO_DOOR_SOAK_NODES (default 8) and KAVRO_DOOR_SOAK_SECONDS (default 10)
// scale it; KAVRO_BINARY names the door (default: kavro beside this bench);
// KAVRO_DOOR_SOAK_MIN_CUT_MS delays every kill and stop by that much;
// KAVRO_DOOR_SOAK_OWN_CALLERS=1 gives every node its own caller (below);
// KAVRO_DOOR_SOAK_CUTS=0 kills and stops no visit (the nodes' interleaving
// alone), =2 only kills and =3 only stops them;
// KAVRO_DOOR_SOAK_KEEP=1 keeps its directory afterwards.
//
// KAVRO_DOOR_SOAK_DIR names the directory to run in instead of a new one
// under /tmp (it is left in place), and KAVRO_DOOR_SOAK_DIR2 the same
// directory as another mount of a shared file system shows it: the
// even-numbered nodes then run there, as nodes on a second machine would
// (door directory, FPATH and usage log all reached through that mount).
// The last visit and the counting read through the first.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSharedCallers = 4;
constexpr int kUsrRecord = 61;
constexpr int kMinutesAt = 41;
// MODUSER.DAT's line of the minutes added to or taken from the caller's
// minute bank on the BBS (from 0).
constexpr int kModUserMinutesLine = 8;
constexpr int kPatienceMs = 90000;

int EnvOr(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoi(value) : fallback;
}

std::string DoorBinary() {
  if (const char* path = std::getenv("KAVRO_BINARY")) return path;
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kavro").string();
}

// KAVRO_DOOR_SOAK_OWN_CALLERS=1 gives each node a caller of its own: no
// caller is then on two nodes at once, no dead visit's deposit can be spent
// elsewhere before its reversal, and the discrepancy must be 0 outright.
bool OwnCallers() { return EnvOr("KAVRO_DOOR_SOAK_OWN_CALLERS", 0) != 0; }
int Callers(int nodes) { return OwnCallers() ? nodes : kSharedCallers; }

std::string CallerName(int c) { return "CALLER " + std::to_string(c + 1); }

int SecondsOfDay() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

// Each node's door files in a directory of its own, as a host's node
// directories are: MODUSER.DAT, read back beside the drop file, is one
// node's only.
std::string DropDir(const std::string& dir, int node) { return dir + "/NODE" + std::to_string(node); }
std::string DropFile(const std::string& drop_dir) { return drop_dir + "/SFDOORS.DAT"; }
std::string ModUserDat(const std::string& drop_dir) { return drop_dir + "/MODUSER.DAT"; }

// The drop file for a visit; MODUSER.DAT goes first, as the host deletes
// it before it starts the door.
void WriteDoorFile(const std::string& drop_dir, const std::string& caller, int node) {
  std::filesystem::remove(ModUserDat(drop_dir));
  const std::vector<std::string> lines = {"41",      caller,        "SECRET",
                                          "Soak",    "14400",       "1",
                                          "0",       "0",           drop_dir + "/",
                                          "TRUE",    "20",          "3",
                                          "5",       "60",          std::to_string(SecondsOfDay()),
                                          "0",       "FALSE",       "FALSE",
                                          "TRUE",    "19200",       "FALSE",
                                          "0",       "0",           std::to_string(node),
                                          "0",       "0",           "1000000",
                                          "2500",    "0",           "0",
                                          "Regular", "Springfield", "0"};
  std::ofstream out(DropFile(drop_dir), std::ios::binary | std::ios::trunc);
  for (const std::string& line : lines) out << line << "\r\n";
}

// The minutes the BBS takes over from a visit as Synchronet does: MODUSER.DAT's
// signed minute adjustment (none without the file), read after the door has
// ended and the file then deleted. The door renames MODUSER.DAT last, after
// the drop file: a visit killed between the two has rewritten a drop file
// the host never reads, and recovery rightly reverses its transfers.
long TakeModUserMinutes(const std::string& drop_dir) {
  std::ifstream in(ModUserDat(drop_dir), std::ios::binary);
  if (!in) return 0;
  std::string line;
  for (int i = 0; i <= kModUserMinutesLine && std::getline(in, line); ++i) {
  }
  in.close();
  std::filesystem::remove(ModUserDat(drop_dir));
  return std::atol(line.c_str());
}

// One run of the door with its caller's end of two pipes.
class Door {
 public:
  Door(const std::string& binary, const std::string& dir, const std::string& path) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      if (chdir(dir.c_str()) != 0) _exit(126);
      dup2(in[0], 0);
      dup2(out[1], 1);
      int null_fd = open("/dev/null", O_WRONLY);
      dup2(null_fd, 2);
      for (int fd : {in[0], in[1], out[0], out[1], null_fd}) close(fd);
      execl(binary.c_str(), binary.c_str(), path.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~Door() {
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      Wait(5000);
    }
  }
  // An Enter of its own comes a hand's pause after the key before it, as
  // a person's does: the door takes a line end within 50 ms of a one-key
  // answer for the line end a line-mode client sends with that answer.
  void Type(const std::string& keys) {
    if (!keys.empty() && keys.front() == '\r') {
      const auto ready = last_typed_ + std::chrono::milliseconds(80);
      if (Clock::now() < ready) std::this_thread::sleep_until(ready);
    }
    if (to_ >= 0 && write(to_, keys.data(), keys.size()) < 0) {
    }
    last_typed_ = Clock::now();
  }
  // The index of the first of texts to arrive after the cursor, -1 on end
  // of output or when `until` passes.
  int WaitAny(const std::vector<std::string>& texts, Clock::time_point until) {
    for (;;) {
      std::size_t best = std::string::npos;
      int which = -1;
      for (std::size_t i = 0; i < texts.size(); ++i) {
        std::size_t at = got_.find(texts[i], cursor_);
        if (at < best) {
          best = at;
          which = static_cast<int>(i);
        }
      }
      if (which >= 0) {
        cursor_ = best + texts[which].size();
        return which;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      if (left <= 0 || from_ < 0) return -1;
      pollfd p{from_, POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(std::min<long>(left, 100))) <= 0) continue;
      char buffer[4096];
      ssize_t n = read(from_, buffer, sizeof buffer);
      if (n <= 0) {
        close(from_);
        from_ = -1;
        continue;
      }
      got_.append(buffer, static_cast<std::size_t>(n));
    }
  }
  void Signal(int number) { kill(pid_, number); }
  // What a door that outlived the soak's patience had sent, and where its
  // threads wait (when gdb is there), as SLOW.<node>.<pid>.out and .bt.
  void Trace(const std::string& dir, int node) {
    const std::string out = dir + "/SLOW." + std::to_string(node) + "." + std::to_string(pid_);
    std::ofstream(out + ".out", std::ios::binary) << got_;
    const std::string gdb = "command -v gdb > /dev/null && gdb -batch -p " + std::to_string(pid_) +
                            " -ex 'thread apply all bt' > " + out + ".bt 2>&1";
    if (std::system(gdb.c_str()) != 0) {
    }
  }
  // The exit code (128 + n for signal n), -1 when it did not end in time.
  int Wait(int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (Clock::now() > until) return -1;
      usleep(2000);
    }
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  bool exited_ = false;
  std::string got_;
  std::size_t cursor_ = 0;
  Clock::time_point last_typed_{};
};

// The greeting's questions (special effects, the daily lotto on a first
// visit of the day) each answered no; true once the main menu's prompt is
// read.
bool PastQuestions(Door& door, Clock::time_point until) {
  for (;;) {
    const int at = door.WaitAny({"[y/N]", "MAIN MENU >"}, until);
    if (at != 0) return at == 1;
    door.Type("n");
  }
}

struct Tally {
  std::map<int, long> bbs_minutes;  // caller -> minutes the BBS took over
  // caller -> visits that reached the main menu (so logged their entry)
  // and ended with exit 0 (so logged their exit and moved the log)
  std::map<int, long> finished;
  std::map<int, long> other_codes;  // exit code -> visits
  long visits = 0, killed = 0, stopped = 0, failed = 0;
};

// The directory node runs in: the second mount's for the even-numbered
// nodes when there is one.
std::string NodeDir(const std::string& dir, int node) {
  const char* second = std::getenv("KAVRO_DOOR_SOAK_DIR2");
  return second && *second && node % 2 == 0 ? std::string(second) : dir;
}

// One visit of random transactions; a kill or stop may cut it anywhere.
void OneVisit(const std::string& binary, const std::string& dir, int node, std::mt19937& random,
              Tally& tally) {
  const int caller = OwnCallers() ? node - 1 : static_cast<int>(random() % kSharedCallers);
  const std::string drop_dir = DropDir(dir, node);
  WriteDoorFile(drop_dir, CallerName(caller), node);
  const int fate = static_cast<int>(random() % 8);  // 0, 1: SIGKILL; 2: SIGTERM
  // KAVRO_DOOR_SOAK_MIN_CUT_MS keeps signals off the first moments, before
  // the door's main has installed its handlers (the default action of
  // SIGTERM then ends the process with 143, as for any program).
  static const int min_cut_ms = EnvOr("KAVRO_DOOR_SOAK_MIN_CUT_MS", 0);
  const auto cut_at = Clock::now() + std::chrono::milliseconds(min_cut_ms + random() % 150);
  static const int cuts = EnvOr("KAVRO_DOOR_SOAK_CUTS", 1);
  const bool cut = fate <= 2 && (cuts == 1 || (cuts == 2 && fate <= 1) || (cuts == 3 && fate == 2));
  Door door(binary, dir, DropFile(drop_dir));
  const auto limit = Clock::now() + std::chrono::seconds(20);
  auto until = [&] { return cut ? std::min(limit, cut_at) : limit; };
  bool at_menu = PastQuestions(door, until());  // the menu's prompt already read
  bool ok = at_menu;
  const int transactions = 1 + static_cast<int>(random() % 4);
  bool reached_menu = at_menu;
  for (int t = 0; ok && t < transactions; ++t) {
    if (!at_menu) ok = door.WaitAny({"MAIN MENU >"}, until()) == 0;
    at_menu = false;
    if (!ok) break;
    reached_menu = true;
    door.Type("t");
    ok = door.WaitAny({"(D)eposit or (W)ithdraw: "}, until()) == 0;
    if (!ok) break;
    door.Type(random() % 2 ? "d" : "w");
    // Nothing to withdraw: no amount is asked for.
    const int at = door.WaitAny({"Amount: ", "< ENTER >", "MAIN MENU >"}, until());
    ok = at >= 0;
    if (at == 2) at_menu = true;
    if (at == 1) door.Type("\r");
    if (at != 0) continue;
    door.Type(std::to_string(1 + random() % 10) + "\r");
    const int after = door.WaitAny({"< ENTER >", "MAIN MENU >"}, until());
    ok = after >= 0;
    if (after == 0) door.Type("\r");
    if (after == 1) at_menu = true;
  }
  if (ok && (at_menu || door.WaitAny({"MAIN MENU >"}, until()) == 0)) {
    reached_menu = true;
    door.Type("q");
  }
  if (cut) {
    while (Clock::now() < cut_at) usleep(1000);
    door.Signal(fate <= 1 ? SIGKILL : SIGTERM);
  }
  // Beyond the longest bound of the door's own waits at its end: KAVRO.LCK
  // left by a killed node (about 23 s), the usage log's opening (10 s) and
  // its region lock (30 s).
  int code = door.Wait(kPatienceMs);
  if (code < 0) {
    door.Trace(dir, node);
    // Still running: what it hands back is read only once it can no longer
    // change, so the door is killed like any other and waited for.
    door.Signal(SIGKILL);
    door.Wait(20000);
  }
  ++tally.visits;
  if (code == 128 + SIGKILL) {
    ++tally.killed;
  } else if (cut && fate == 2 && code == 0) {
    ++tally.stopped;
  } else if (code != 0) {
    ++tally.failed;
    ++tally.other_codes[code];
  }
  if (code == 0 && reached_menu) ++tally.finished[caller];
  tally.bbs_minutes[caller] += TakeModUserMinutes(drop_dir);
}

struct Blocks {
  std::map<std::string, long> whole;  // caller -> finished visits standing as one block
  long broken = 0;                    // "exited" lines whose block another visit cut into
  long untold = 0;                    // recovery's "Could not tell" lines
  // Minutes recovery could not take back because the account no longer held
  // them (the caller spent a dead visit's deposit on another node): the
  // rule takes what the account holds and logs the rest.
  long shortfall_minutes = 0;
};

// The visits in the usage log. A killed visit leaves its lines in its
// node's activity log without an "exited" line, and the next visit on the
// node moves them along with its own, so only the stamped line just before
// an "exited" line must be that caller's "entered" line; recovery lines in
// between are continuation lines of the same node's log. A visit killed in
// the middle of a move leaves a part of a line, to which the next move's
// first line is joined, so a line's kind is read from its end.
Blocks UsageLogBlocks(const std::string& path) {
  static const std::string kEntered = " entered KAVRO!";
  static const std::string kExited = " exited KAVRO.";
  Blocks blocks;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  std::string open_by;  // the caller of the last stamped line when it was an entry
  auto caller_of = [](const std::string& line, std::size_t end) {
    const std::size_t user = line.rfind("User ", end);
    return user == std::string::npos ? std::string() : line.substr(user + 5, end - user - 5);
  };
  // Recovery's lines reach the log at least once: a recovery killed after
  // logging but before marking its journal has them given again by the
  // next. A shortfall counts once per journal and transaction, which the
  // lines before it name (in one node's log, in order).
  std::string journal, transaction;
  std::set<std::string> shortfalls;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find("RC: Could not tell") != std::string::npos) ++blocks.untold;
    if (const std::size_t at = line.find("(journal "); at != std::string::npos)
      journal = line.substr(at + 9, 16);
    static const std::string kTransaction = "RC: Transaction ";
    if (const std::size_t at = line.find(kTransaction); at != std::string::npos) {
      const std::size_t from = at + kTransaction.size();
      transaction = line.substr(from, line.find(' ', from) - from);
    }
    static const std::string kShortfall = "RC: Shortfall of ";
    if (const std::size_t at = line.find(kShortfall); at != std::string::npos &&
        shortfalls.insert(journal + " " + transaction + " " + line.substr(at)).second)
      blocks.shortfall_minutes += std::atol(line.c_str() + at + kShortfall.size());
    const std::size_t entered = line.rfind(kEntered);
    const std::size_t exited = line.rfind(kExited);
    if (entered != std::string::npos && entered + kEntered.size() == line.size()) {
      open_by = caller_of(line, entered);
    } else if (exited != std::string::npos && exited + kExited.size() == line.size()) {
      const std::string caller = caller_of(line, exited);
      if (!caller.empty() && caller == open_by) {
        ++blocks.whole[caller];
      } else {
        ++blocks.broken;
      }
      open_by.clear();
    }
  }
  return blocks;
}

std::map<std::string, long> AccountMinutes(const std::string& dir) {
  std::map<std::string, long> minutes;
  std::ifstream in(dir + "/KAVRO.USR", std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (std::size_t at = 0; at + kUsrRecord <= data.size(); at += kUsrRecord) {
    const std::size_t length = static_cast<unsigned char>(data[at]);
    const std::string name = data.substr(at + 1, std::min<std::size_t>(length, 35));
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
      value = value << 8 | static_cast<unsigned char>(data[at + kMinutesAt + i]);
    minutes[name] += static_cast<int32_t>(value);
  }
  return minutes;
}

void BM_DoorSoak(benchmark::State& state) {
  const int nodes = EnvOr("KAVRO_DOOR_SOAK_NODES", 8);
  const int seconds = EnvOr("KAVRO_DOOR_SOAK_SECONDS", 10);
  const int callers = Callers(nodes);
  const std::string binary = DoorBinary();
  char tmpl[] = "/tmp/kavro-door-soak-XXXXXX";
  const char* given = std::getenv("KAVRO_DOOR_SOAK_DIR");
  const bool own_dir = !(given && *given);
  const std::string dir = own_dir ? mkdtemp(tmpl) : given;
  // XFERS=ON: Synchronet's minute bank, which bounds what may go into the
  // bank, is in its user file, which the soak does not write. USAGE: one
  // usage log for every node (its default is each drop file's directory),
  // in the door's directory, so through the node's own mount.
  {
    std::ofstream(dir + "/KAVRO.CFG", std::ios::binary)
        << "PORT1=STDIO\r\nXFERS=ON\r\nUSAGE=CALLERS.TMP\r\n";
  }
  for (int node = 1; node <= nodes; ++node) std::filesystem::create_directories(DropDir(dir, node));
  for (auto _ : state) {
    const auto start = Clock::now();
    std::vector<pid_t> workers;
    for (int node = 1; node <= nodes; ++node) {
      pid_t pid = fork();
      if (pid == 0) {
        std::mt19937 random(static_cast<unsigned>(node * 7919 + time(nullptr)));
        Tally tally;
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < end) OneVisit(binary, NodeDir(dir, node), node, random, tally);
        {
          std::ofstream out(dir + "/TALLY." + std::to_string(node));
          out << tally.visits << " " << tally.killed << " " << tally.stopped << " " << tally.failed;
          for (int c = 0; c < callers; ++c) out << " " << tally.finished[c];
          for (const auto& [caller, minutes] : tally.bbs_minutes)
            out << " " << caller << " " << minutes;
          out << " -1";
          for (const auto& [code, count] : tally.other_codes) out << " " << code << " " << count;
          out << "\n";
        }
        _exit(0);
      }
      workers.push_back(pid);
    }
    for (pid_t pid : workers) waitpid(pid, nullptr, 0);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

    Tally total;
    for (int node = 1; node <= nodes; ++node) {
      std::ifstream in(dir + "/TALLY." + std::to_string(node));
      long visits = 0, killed = 0, stopped = 0, failed = 0;
      in >> visits >> killed >> stopped >> failed;
      for (int c = 0; c < callers; ++c) {
        long finished = 0;
        in >> finished;
        total.finished[c] += finished;
      }
      total.visits += visits;
      total.killed += killed;
      total.stopped += stopped;
      total.failed += failed;
      int caller;
      long minutes;
      while (in >> caller && caller >= 0 && in >> minutes) total.bbs_minutes[caller] += minutes;
      int code;
      long count;
      while (in >> code >> count) total.other_codes[code] += count;
    }
    // One more visit puts right every journal the killed visits left.
    {
      WriteDoorFile(DropDir(dir, 1), CallerName(0), 1);
      Door door(binary, dir, DropFile(DropDir(dir, 1)));
      const auto until = Clock::now() + std::chrono::seconds(20);
      const bool at_menu = PastQuestions(door, until);
      if (at_menu) door.Type("q");
      if (door.Wait(20000) == 0 && at_menu) ++total.finished[0];
    }
    total.bbs_minutes[0] += TakeModUserMinutes(DropDir(dir, 1));
    int journals_left = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.path().filename().string().rfind("KVRJRNL", 0) == 0) ++journals_left;
    }
    const std::map<std::string, long> accounts = AccountMinutes(dir);
    // Every finished visit as one block: a visit missing from the usage
    // log, or one another visit cut into, is a broken block. A visit
    // killed after its "exited" line may stand there too, so a caller can
    // have more whole blocks than finished visits, never fewer.
    const Blocks blocks = UsageLogBlocks(dir + "/CALLERS.TMP");
    long broken_blocks = blocks.broken;
    long finished_visits = 0;
    for (int c = 0; c < callers; ++c) {
      auto whole = blocks.whole.find(CallerName(c));
      const long have = whole == blocks.whole.end() ? 0 : whole->second;
      broken_blocks += std::max(0L, total.finished[c] - have);
      finished_visits += total.finished[c];
    }
    long discrepancy = 0;
    for (int c = 0; c < callers; ++c) {
      auto found = accounts.find(CallerName(c));
      const long account = found == accounts.end() ? 0 : found->second;
      discrepancy += std::labs(account + total.bbs_minutes[c]);
      std::printf("%s: account %ld, BBS took %ld\n", CallerName(c).c_str(), account,
                  total.bbs_minutes[c]);
    }
    if (const char* second = std::getenv("KAVRO_DOOR_SOAK_DIR2"); second && *second)
      std::printf("nodes %d of %d in %s, the others in %s\n", nodes / 2, nodes, second,
                  dir.c_str());
    std::printf(
        "door soak: %d nodes, %ld visits in %.1f s = %.1f visits/s; %ld killed, %ld stopped "
        "with SIGTERM (or ended first) with exit 0, %ld other exit codes; journals left %d; "
        "discrepancy %ld minute(s); broken blocks %ld of %ld finished visit(s) in the usage log\n",
        nodes, total.visits, elapsed, total.visits / elapsed, total.killed, total.stopped,
        total.failed, journals_left, discrepancy, broken_blocks, finished_visits);
    for (const auto& [code, count] : total.other_codes)
      std::printf("exit code %d: %ld visit(s)\n", code, count);
    std::printf("recovery could not tell %ld cut-off write(s)\n", blocks.untold);
    std::printf("recovery logged shortfalls of %ld minute(s); discrepancy beyond them %ld\n",
                blocks.shortfall_minutes, std::labs(discrepancy - blocks.shortfall_minutes));
    state.counters["visits_per_s"] = total.visits / elapsed;
    state.counters["discrepancy"] = static_cast<double>(discrepancy);
    state.counters["beyond_shortfalls"] =
        static_cast<double>(std::labs(discrepancy - blocks.shortfall_minutes));
    state.counters["broken_blocks"] = static_cast<double>(broken_blocks);
  }
  // KAVRO_DOOR_SOAK_KEEP=1 keeps the files for a look at what went wrong.
  if (EnvOr("KAVRO_DOOR_SOAK_KEEP", 0) || !own_dir) {
    std::printf("files kept in %s\n", dir.c_str());
  } else {
    std::filesystem::remove_all(dir);
  }
}

}  // namespace

BENCHMARK(BM_DoorSoak)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
