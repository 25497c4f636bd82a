// What the paired benchmarks share: a throw-away BBS directory, a process
// started with the caller's descriptors it is given, a reader that times
// the arrival of a text, and the table that prints a figure beside its
// baseline (medians and spread, the ratio taken pair by pair).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavro_pairs {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start);

// A directory under $TMPDIR (/tmp) removed at the end, with the door's files in it.
class BbsDir {
 public:
  BbsDir();
  ~BbsDir();
  BbsDir(const BbsDir&) = delete;
  BbsDir& operator=(const BbsDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, std::string_view bytes) const;
  std::string Read(const std::string& name) const;
  // SFDOORS.DAT for JOHN DOE on node 1, whose allowance started now, and
  // KAVRO.CFG with the lines given (CR LF each).
  void WriteVisit(const std::vector<std::string>& config_lines) const;
  // A door file of that name for `name` on `node`, the allowance started now.
  void WriteDoorFile(const std::string& file, const std::string& name, int node) const;
  // The lines of a file split on CR LF.
  std::vector<std::string> Lines(const std::string& name) const;

 private:
  std::string path_;
};

// A caller's 61-byte KAVRO.USR record holding `minutes` and nothing else,
// last visited yesterday: today is a new day for them.
std::string RecordFromYesterday(const std::string& name, int32_t minutes = 0);

// A display file of exactly `bytes` bytes: ANSI colour lines with code
// page 437 rules, CR LF line ends, and a last line "End of the display
// file" that no other line holds.
std::string MakeDisplayFile(size_t bytes);

// A started program. Descriptors named -1 are /dev/null; standard error
// goes to `stderr_path`. The child's descriptors above 3 are closed.
struct Spawned {
  pid_t pid = -1;
  Clock::time_point started;
};
Spawned Spawn(const std::vector<std::string>& argv, const std::string& cwd, int in_fd, int out_fd,
              int fd3, const std::string& stderr_path);

// Waits for the process (killing it after `timeout_ms`); the exit status
// as waitpid gives it and its peak resident set in KiB. False on timeout.
struct Reaped {
  int status = -1;
  long max_rss_kib = 0;
};
bool Reap(pid_t pid, int timeout_ms, Reaped& out);

// The caller's end of the line: what arrives is read in blocks of 64 KiB,
// as a client would, the same way for every side of a pair.
class CallerReader {
 public:
  explicit CallerReader(int fd) : fd_(fd) {}
  // Reads until `marker` has arrived after the previous Expect's match and
  // moves past it: true, or false at the end of the data or the timeout.
  bool Expect(std::string_view marker, int timeout_ms);
  // Reads to the end of the data: false on timeout.
  bool ToEnd(int timeout_ms);
  uint64_t received() const { return received_; }
  // What arrived after the last match (its tail only, once a look failed).
  const std::string& kept() const { return kept_; }

 private:
  // One read, waiting at most until `until`: false at the end or timeout.
  bool ReadMore(Clock::time_point until);

  int fd_;
  std::string kept_;  // what arrived after the last match
  uint64_t received_ = 0;
};

// Writes all of `bytes` or aborts.
void WriteAll(int fd, std::string_view bytes);

// A connected loopback TCP pair: `door` is handed to the program, `caller`
// is read by the benchmark.
struct TcpPair {
  int door = -1;
  int caller = -1;
};
TcpPair MakeTcpPair();

// One row of a figure: a name and its samples.
struct Series {
  std::string name;
  std::string unit;
  std::vector<double> samples;
};
// Prints each series' median, minimum and maximum, then for each pair of
// indices (a, b) the ratio of series a to series b taken pair by pair
// (sample i of each came from the same round), the same way.
void PrintFigure(const std::string& title, const std::vector<Series>& series,
                 const std::vector<std::pair<size_t, size_t>>& ratios);

[[noreturn]] void Fail(const std::string& why);

// The door under test: KAVRO_BINARY, or kavro beside this program.
std::string DoorBinary();
// The figure's own KAVRO.CFG lines, each replaced by a line of the same
// key from KAVRO_PAIRS_CFG ("KEY=VALUE;...").
std::vector<std::string> Config(std::vector<std::string> lines);

// The caller's descriptors for one run.
struct Link {
  int door_in = -1;   // the door's standard input
  int door_out = -1;  // the door's standard output
  int door_fd3 = -1;
  int caller_read = -1;
  int caller_write = -1;
  void CloseDoorSide();
  void CloseAll();
};
// The door's standard input and output two pipes.
Link PipeLink();

}  // namespace kavro_pairs
