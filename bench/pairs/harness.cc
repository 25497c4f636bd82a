// The paired benchmarks' plumbing: directories, processes, reads, tables.
#include "harness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace kavro_pairs {
namespace {

// The directories of the runs under way, removed by Fail too.
std::vector<std::string>& LiveDirs() {
  static std::vector<std::string> dirs;
  return dirs;
}

}  // namespace

// std::exit does not unwind the stack, so no BbsDir destructor on it runs; the directories have to
// be removed here. The error_code overload keeps a failed removal from throwing on the way out.
void Fail(const std::string& why) {
  std::fprintf(stderr, "kavro_pairs: %s\n", why.c_str());
  for (const std::string& dir : LiveDirs()) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::exit(1);
}

std::string DoorBinary() {
  // An empty KAVRO_BINARY counts as unset.
  if (const char* path = std::getenv("KAVRO_BINARY"); path && *path) return path;
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "kavro").string();
}

namespace {

// Splits on ";" and drops empty pieces: "TELNT=ON;;CHSET=UTF8" gives two lines. An unset variable
// gives none.
std::vector<std::string> ExtraConfig() {
  std::vector<std::string> lines;
  const char* extra = std::getenv("KAVRO_PAIRS_CFG");
  if (!extra) return lines;
  std::string all = extra;
  size_t at = 0;
  while (at <= all.size()) {
    size_t end = all.find(';', at);
    if (end == std::string::npos) end = all.size();
    if (end > at) lines.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

}  // namespace

std::vector<std::string> Config(std::vector<std::string> lines) {
  for (const std::string& extra : ExtraConfig()) {
    // The "=" is kept in the key, so "TELNT=ON" removes lines that begin with "TELNT=" but not
    // those of a longer key that merely starts the same. Of two extra lines with one key, the
    // later wins.
    const std::string key = extra.substr(0, extra.find('=') + 1);
    std::erase_if(lines, [&](const std::string& l) { return l.compare(0, key.size(), key) == 0; });
    lines.push_back(extra);
  }
  return lines;
}

// To be called in the parent once the program is spawned: while the parent holds its own copy of
// the door's output, the reader never sees the end of the data. Setting -1 makes a second call
// harmless.
void Link::CloseDoorSide() {
  for (int* fd : {&door_in, &door_out, &door_fd3}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

void Link::CloseAll() {
  CloseDoorSide();
  // On a TCP link both caller descriptors are the same socket, which must be closed only once.
  if (caller_write >= 0 && caller_write != caller_read) close(caller_write);
  if (caller_read >= 0) close(caller_read);
  caller_read = caller_write = -1;
}

Link PipeLink() {
  // Close-on-exec keeps these ends out of other programs started meanwhile, where a stray copy of
  // a write end would hold back the end of the data.
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) Fail("pipe");
  Link l;
  l.door_in = in[0];
  l.caller_write = in[1];
  l.door_out = out[1];
  l.caller_read = out[0];
  return l;
}

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

BbsDir::BbsDir() {
  // TMPDIR puts the board on another file system (tmpfs, to take the
  // disk's flushes out of a figure).
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/kavro-pairs-XXXXXX";
  // mkdtemp writes the generated name into `tmpl` itself, so the path is taken from it only
  // afterwards, and only a directory that exists gets registered for Fail.
  if (mkdtemp(tmpl.data()) == nullptr) Fail("mkdtemp: " + std::string(std::strerror(errno)));
  path_ = tmpl;
  LiveDirs().push_back(path_);
}

BbsDir::~BbsDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  std::erase(LiveDirs(), path_);
}

void BbsDir::Write(const std::string& name, std::string_view bytes) const {
  std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail("cannot write " + File(name));
}

// A file that is missing gives an empty string, not a failure, so callers check the contents or
// size themselves.
std::string BbsDir::Read(const std::string& name) const {
  std::ifstream in(File(name), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A final CR LF adds no empty line: "a\r\nb\r\n" gives "a" and "b". Text after the last CR LF
// still counts as a line.
std::vector<std::string> BbsDir::Lines(const std::string& name) const {
  std::vector<std::string> lines;
  const std::string text = Read(name);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

void BbsDir::WriteDoorFile(const std::string& file, const std::string& name, int node) const {
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  // Seconds since local midnight: 13:05:09 gives 46800 + 300 + 9 = 47109.
  const int logon = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  // Position is meaning here, so entries must not be added or moved: the visit check in main.cc
  // reads entry 15, counted from 0, the "0" right after the logon time, and expects -300 there
  // after a five-minute deposit.
  const std::vector<std::string> door = {
      "41",    name,       "SECRET", "John",  "14400", "1",     "0",       "0",    path_ + "/",
      "TRUE",  "20",       "3",      "5",     "60",    std::to_string(logon), "0", "FALSE",
      "FALSE", "TRUE",     "19200",  "FALSE", "0",     "0",     std::to_string(node), "0", "0",
      "1000000", "2500",   "0",      "0",     "Regular", "Springfield", "0"};
  std::string text;
  for (const std::string& line : door) text += line + "\r\n";
  Write(file, text);
}

void BbsDir::WriteVisit(const std::vector<std::string>& config_lines) const {
  WriteDoorFile("SFDOORS.DAT", "JOHN DOE", 1);
  std::string config;
  for (const std::string& line : config_lines) config += line + "\r\n";
  Write("KAVRO.CFG", config);
}

// Builds the record by offset: name length at 0, name from 1, day number at 37 and minutes at 41.
// The name must be at most 36 characters, or it runs into the day.
std::string RecordFromYesterday(const std::string& name, int32_t minutes) {
  std::string r(61, '\0');
  // Least significant byte first: 300 (0x012C) is stored as 2C 01 00 00. The unsigned cast gives a
  // negative balance its two's complement bytes.
  for (int i = 0; i < 4; ++i) r[41 + i] = static_cast<char>((static_cast<uint32_t>(minutes) >> (8 * i)) & 0xFF);
  r[0] = static_cast<char>(name.size());
  r.replace(1, name.size(), name);
  time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  // The door's day number: the days before the month in a common year,
  // and the day of the month.
  static constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  // 5 March gives 59 + 5 = 64.
  const int today = kDaysBefore[local.tm_mon] + local.tm_mday;
  // On 1 January today is 1, and 2 is used instead of 0; it still differs from today, which is
  // what makes the visit the first of the day.
  const int yesterday = today > 1 ? today - 1 : 2;
  r[37] = static_cast<char>(yesterday & 0xFF);
  r[38] = static_cast<char>(yesterday >> 8);
  return r;
}

std::string MakeDisplayFile(size_t bytes) {
  std::string block;
  char line[128];
  for (int i = 1; i <= 64; ++i) {
    const int n = std::snprintf(line, sizeof line,
                                "\x1b[1;3%dm\xCD\xCD\xCD Line %05d of the display file, with text "
                                "enough to fill a row \xBA\r\n",
                                i % 8, i);
    block.append(line, static_cast<size_t>(n));
  }
  // The last line is the only one of its kind, so that its arrival can be
  // told.
  const std::string last = "\x1b[1;37mEnd of the display file\r\n";
  std::string file;
  file.reserve(bytes + block.size());
  while (file.size() < bytes) file += block;
  // Makes room for the 32-byte last line: for 1,048,576 bytes the repeated block is cut at
  // 1,048,544. The cut may fall inside a line, but the last line stays whole.
  file.resize(bytes > last.size() ? bytes - last.size() : 0);
  file += last;
  // Changes something only when fewer bytes are asked for than the last line has; 0 gives an empty
  // file.
  file.resize(bytes);
  return file;
}

Spawned Spawn(const std::vector<std::string>& argv, const std::string& cwd, int in_fd, int out_fd,
              int fd3, const std::string& stderr_path) {
  // The argument and environment arrays are built before the fork, so the child allocates nothing.
  // They point into `argv` and `tz`, which stay alive until execve.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // A clean environment: the door's behaviour depends on nothing inherited.
  std::string tz = std::getenv("TZ") ? std::string("TZ=") + std::getenv("TZ") : "";
  std::vector<char*> env = {const_cast<char*>("PATH=/usr/bin:/bin"),
                            const_cast<char*>("LC_ALL=C")};
  // The time zone is passed on because the logon time and day number written for the door are
  // local times of this process; the door has to reckon in the same zone.
  if (!tz.empty()) env.push_back(tz.data());
  env.push_back(nullptr);
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  const int err_fd = open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (null_fd < 0 || err_fd < 0) Fail("open /dev/null or " + stderr_path);
  Spawned s;
  // Taken before the fork, so times measured from it include process creation and exec.
  s.started = Clock::now();
  s.pid = fork();
  if (s.pid < 0) Fail("fork");
  if (s.pid == 0) {
    // Move the chosen descriptors out of the way before placing them.
    int fds[4] = {in_fd < 0 ? null_fd : in_fd, out_fd < 0 ? null_fd : out_fd, err_fd, fd3};
    // Copies go to 10 or above because a source may itself be a number from 0 to 3: were `out_fd`
    // 0, placing the input on 0 first would destroy it.
    for (int& fd : fds) {
      if (fd >= 0) fd = fcntl(fd, F_DUPFD, 10);
    }
    for (int target = 0; target < 4; ++target) {
      // dup2 leaves close-on-exec off on the target, so the placed descriptors survive execve. An
      // `fd3` of -1 skips the last placement.
      if (fds[target] >= 0) dup2(fds[target], target);
    }
    closefrom(4);
    // _exit, not exit, so that the child does not run the parent's exit handlers or flush its
    // copied stdio buffers. A status of 126 means the directory could not be entered, 127 that the
    // program could not be started.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    execve(args[0], args.data(), env.data());
    _exit(127);
  }
  // Only the descriptors opened here are closed; `in_fd`, `out_fd` and `fd3` remain the caller's
  // to close.
  close(null_fd);
  close(err_fd);
  return s;
}

bool Reap(pid_t pid, int timeout_ms, Reaped& out) {
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    rusage usage{};
    // wait4 rather than waitpid, as it also returns this one child's resource usage. WNOHANG lets
    // the loop watch its deadline.
    const pid_t r = wait4(pid, &status, WNOHANG, &usage);
    if (r == pid) {
      out.status = status;
      out.max_rss_kib = usage.ru_maxrss;
      return true;
    }
    if (r < 0 && errno != EINTR) Fail("wait4: " + std::string(std::strerror(errno)));
    if (Clock::now() >= until) {
      // The killed child is still waited for, so no zombie remains; `out` is left untouched.
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return false;
    }
    // The pause bounds how finely an exit can be timed: it may be noticed some 200 microseconds
    // late.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

bool CallerReader::ReadMore(Clock::time_point until) {
  thread_local std::vector<char> buffer(64 * 1024);  // callers may read on threads of their own
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    // The cast drops fractions, so less than a millisecond left already counts as a timeout.
    if (left <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t n = read(fd_, buffer.data(), buffer.size());
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    // Counts every byte ever read, unlike `kept_`, which Expect and ToEnd keep trimming; callers
    // compare it with the file's size.
    received_ += static_cast<uint64_t>(n);
    kept_.append(buffer.data(), static_cast<size_t>(n));
    return true;
  }
}

bool CallerReader::Expect(std::string_view marker, int timeout_ms) {
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // Searched before reading, since one block may have brought several markers at once.
    const size_t at = kept_.find(marker);
    if (at != std::string::npos) {
      kept_.erase(0, at + marker.size());
      return true;
    }
    // Only the tail that may begin the marker is kept for the next look.
    const size_t keep = std::min(kept_.size(), marker.size() - 1);
    // For the 9-character "< ENTER >" the last 8 bytes stay, so a block ending in "< ENT" still
    // matches when "ER >" follows.
    kept_.erase(0, kept_.size() - keep);
    if (!ReadMore(until)) return false;
  }
}

bool CallerReader::ToEnd(int timeout_ms) {
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    kept_.clear();
    // ReadMore returns false both at the end and on timeout; the clock tells them apart. A read
    // error before the deadline counts as the end.
    if (!ReadMore(until)) return Clock::now() < until;
  }
}

// Expects a blocking descriptor: only EINTR is retried, so EAGAIN would end the program.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail("write: " + std::string(std::strerror(errno)));
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// Port 0 lets the kernel choose and getsockname reports the choice. The connect succeeds before
// accept4 because the backlog holds the connection, so no second thread is needed.
TcpPair MakeTcpPair() {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    Fail("listen on loopback: " + std::string(std::strerror(errno)));
  }
  TcpPair pair;
  pair.caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (pair.caller < 0 ||
      connect(pair.caller, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    Fail("connect: " + std::string(std::strerror(errno)));
  }
  pair.door = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (pair.door < 0) Fail("accept: " + std::string(std::strerror(errno)));
  close(listener);
  return pair;
}

namespace {

struct Spread {
  double median = 0, min = 0, max = 0;
};

// Takes a copy so that sorting leaves the caller's samples in round order, which the pairwise
// ratios rely on. For an even count the middle two are averaged: 1, 2, 3, 10 gives 2.5; no samples
// give zeros.
Spread SpreadOf(std::vector<double> v) {
  Spread s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  s.min = v.front();
  s.max = v.back();
  return s;
}

}  // namespace

void PrintFigure(const std::string& title, const std::vector<Series>& series,
                 const std::vector<std::pair<size_t, size_t>>& ratios) {
  // Taken from the first series alone, so each series named in `ratios` needs at least as many
  // samples.
  const size_t rounds = series.empty() ? 0 : series.front().samples.size();
  std::printf("%s\n  %zu rounds, interleaved           median        [min - max]\n", title.c_str(),
              rounds);
  for (size_t i = 0; i < series.size(); ++i) {
    const Series& s = series[i];
    const Spread sp = SpreadOf(s.samples);
    std::printf("  (%zu) %-40s %9.2f %-4s [%.2f - %.2f]\n", i + 1, s.name.c_str(), sp.median,
                s.unit.c_str(), sp.min, sp.max);
  }
  for (const auto& [a, b] : ratios) {
    std::vector<double> r;
    for (size_t i = 0; i < rounds; ++i) {
      // Rounds with a zero divisor are left out. The result is the median of the ratios, not the
      // ratio of the medians: 2, 9, 4 over 1, 3, 4 gives 2, 3, 1 and so 2, where the medians would
      // give 4 / 3.
      if (series[b].samples[i] > 0) r.push_back(series[a].samples[i] / series[b].samples[i]);
    }
    const Spread sp = SpreadOf(r);
    std::printf("  ratio %-38s %9.2f x    [%.2f - %.2f]\n",
                ("(" + std::to_string(a + 1) + ") / (" + std::to_string(b + 1) + "), pair by pair").c_str(),
                sp.median, sp.min, sp.max);
  }
  std::printf("\n");
  std::fflush(stdout);
}

}  // namespace kavro_pairs
