// The real door on the lines today's hosts hand it, timed as a caller
// meets them:
//   HangUp/pty, HangUp/socket   the caller waits at the main menu and hangs
//                               up (the pty's master closed, the socket
//                               closed); the time until the door has
//                               exited, its hand-over done. The pty is no
//                               controlling terminal of the door, as socat's
//                               pty is not: no SIGHUP, the hang-up alone.
//   FirstLine                   a socket caller whose terminal never
//                               answers the character-set probe: the time
//                               from the door's start to the greeting's
//                               first line, and to the news screen's first
//                               byte of 80h or above, which waits for the
//                               probe's half second (both as counters).
// Each runs five times and reports the median and spread. KAVRO_BINARY
// names the door (default: kavro beside this bench).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string DoorBinary() {
  if (const char* path = std::getenv("KAVRO_BINARY")) return path;
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kavro").string();
}

int SecondsOfDay() {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

// A BBS directory of its own with the sample caller on standard I/O; no
// account yet, so every visit is the first of the day.
class Bbs {
 public:
  Bbs() {
    char dir[] = "/tmp/kavro-line-bench-XXXXXX";
    if (mkdtemp(dir)) dir_ = dir;
    const std::vector<std::string> lines = {
        "41",    "JOHN DOE", "SECRET", "John",  "14400", "1",       "0",       "0",
        dir_ + "/", "TRUE",  "20",     "3",     "5",     "60",      std::to_string(SecondsOfDay()),
        "0",     "FALSE",    "FALSE",  "TRUE",  "19200", "FALSE",   "0",       "0",
        "2",     "0",        "0",      "1000000", "2500", "0",      "0",       "Regular",
        "Springfield", "0"};
    std::ofstream door(dir_ + "/SFDOORS.DAT", std::ios::binary);
    for (const std::string& line : lines) door << line << "\r\n";
    std::ofstream(dir_ + "/KAVRO.CFG", std::ios::binary) << "PORT1=STDIO\r\n";
    std::ofstream(dir_ + "/KAVRO.ANS", std::ios::binary) << "\xC9\xCD\xCD\xBB News\r\n";
  }
  ~Bbs() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void Fresh() const {
    std::error_code ec;
    std::filesystem::remove(dir_ + "/KAVRO.USR", ec);
  }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

// One run of the door with its standard I/O on a pty or on one socket.
class Door {
 public:
  Door(const Bbs& bbs, bool pty) {
    int door_end = -1;
    if (pty) {
      if (openpty(&caller_, &door_end, nullptr, nullptr, nullptr) != 0) return;
    } else {
      int sv[2];
      if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return;
      caller_ = sv[0];
      door_end = sv[1];
    }
    fcntl(caller_, F_SETFD, FD_CLOEXEC);
    start_ = Clock::now();
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      if (chdir(bbs.dir().c_str()) != 0) _exit(126);
      dup2(door_end, 0);
      dup2(door_end, 1);
      const int null_fd = open("/dev/null", O_WRONLY);
      dup2(null_fd, 2);
      const std::string binary = DoorBinary();
      const std::string drop = bbs.dir() + "/SFDOORS.DAT";
      execl(binary.c_str(), binary.c_str(), drop.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(door_end);
  }
  ~Door() {
    if (caller_ >= 0) close(caller_);
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  void Type(const std::string& keys) { (void)!write(caller_, keys.data(), keys.size()); }
  // Milliseconds from the start until `text` has arrived after what the
  // last wait matched; -1 after 20 s.
  double WaitFor(const std::string& text) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (got_.find(text, cursor_) == std::string::npos) {
      if (Clock::now() > deadline) return -1;
      pollfd p{caller_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(caller_, buffer, sizeof buffer);
      if (n <= 0) return -1;
      got_.append(buffer, static_cast<size_t>(n));
    }
    cursor_ = got_.find(text, cursor_) + text.size();
    return std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
  }
  void HangUp() {
    close(caller_);
    caller_ = -1;
  }
  bool Exited(std::chrono::seconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) return exited_ = true;
      usleep(200);
    }
    return false;
  }

 private:
  int caller_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  Clock::time_point start_;
  std::string got_;
  size_t cursor_ = 0;
};

void HangUp(benchmark::State& state, bool pty) {
  Bbs bbs;
  for (auto _ : state) {
    bbs.Fresh();
    Door door(bbs, pty);
    if (door.WaitFor("< ENTER >") < 0) return state.SkipWithError("no news screen");
    door.Type("\r");
    if (door.WaitFor("[y/N]") < 0) return state.SkipWithError("no special-effects question");
    door.Type("n");
    if (door.WaitFor("Daily Lotto? ") < 0) return state.SkipWithError("no daily lotto question");
    door.Type("n");
    if (door.WaitFor("MAIN MENU >") < 0) return state.SkipWithError("no main menu");
    const auto hung_up = Clock::now();
    door.HangUp();
    if (!door.Exited(std::chrono::seconds(20))) return state.SkipWithError("the door went on");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - hung_up).count());
  }
}

void BM_HangUpPty(benchmark::State& state) { HangUp(state, true); }
void BM_HangUpSocket(benchmark::State& state) { HangUp(state, false); }

void BM_FirstLine(benchmark::State& state) {
  Bbs bbs;
  double first_line = 0;
  double first_high = 0;
  for (auto _ : state) {
    bbs.Fresh();
    Door door(bbs, false);
    first_line = door.WaitFor(" on Node 2.\n\r");
    first_high = door.WaitFor("\xC9");
    if (first_line < 0 || first_high < 0) return state.SkipWithError("no greeting");
    state.SetIterationTime(first_line / 1000);
    door.HangUp();
    door.Exited(std::chrono::seconds(20));
  }
  state.counters["first_line_ms"] = first_line;
  state.counters["first_high_byte_ms"] = first_high;
}

BENCHMARK(BM_HangUpPty)->Name("HangUp/pty")->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_HangUpSocket)->Name("HangUp/socket")->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FirstLine)->Name("FirstLine")->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
