// Runs the real kavro binary as a BBS would: in a BBS directory, in a new
// session, with the caller on its standard input and output (pipes or a
// pseudo-terminal) or on an inherited socket, and a scripted caller at the
// other end.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavro_e2e {

enum class CallerLink {
  kPipes,       // standard input and output are pipes; no controlling terminal
  kPty,         // standard input and output are a pty in cooked mode, its controlling terminal
  kSocketFd3,   // the caller on descriptor 3 (a socket); standard I/O are pipes
  kSocketStdio, // standard input and output are one socket, as inetd hands it over
  kNoCaller,    // standard input is /dev/null, standard output a pipe
};

struct DoorOptions {
  std::string cwd;
  std::vector<std::string> args;              // after the program name
  std::map<std::string, std::string> env;     // added to a clean environment
  CallerLink link = CallerLink::kPipes;
  std::optional<std::string> faketime;        // FAKETIME value; preloads libfaketime
  std::optional<unsigned> uid;                // run as this user (and group), when root,
                                              // from a copy of the binary that user can reach
  // Standard error on the caller's pty or socket too, as some hosts leave
  // it; stderr_text() then has nothing.
  bool stderr_on_line = false;
  // Another build of the door in place of the one under test (an older
  // release, for the files an upgrade finds).
  std::optional<std::string> binary;
};

class DoorProcess {
 public:
  explicit DoorProcess(const DoorOptions& options);
  ~DoorProcess();
  DoorProcess(const DoorProcess&) = delete;
  DoorProcess& operator=(const DoorProcess&) = delete;

  // What the caller types. A line end typed on its own comes no sooner
  // than kEnterPause after the caller's last keys, as from a hand: the door
  // takes one that follows a one-key answer within 50 ms for that answer's
  // own (a client in line mode sends one with every key).
  void Type(std::string_view bytes);
  // The caller hangs up: their end of the connection is closed.
  void HangUp();
  // Reads what the door sends until `text` has arrived at or after offset
  // `from` of what was received (true) or the timeout passes (false).
  bool WaitFor(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(10),
               size_t from = 0);
  // A scripted caller's read: waits for `text` after the end of what the
  // previous Expect matched, and moves past it.
  bool Expect(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Waits for the door to exit and gives its exit code (-1 on timeout, then
  // the door is killed; 128+n for signal n). What the door sends meanwhile
  // is read, unless `reading` is false: a caller who has stopped reading.
  // A caller told that the bank cannot open its records reads the line and
  // presses Enter at the pause that follows it.
  int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(20), bool reading = true);
  // Everything the caller has received so far.
  const std::string& received() const { return received_; }
  // The door's own peak resident memory so far (VmHWM, which exec starts
  // afresh, unlike ru_maxrss); -1 once it has exited.
  long PeakRssKb() const;
  std::string stderr_text();
  int pid() const { return pid_; }

 private:
  void Pump(int timeout_ms);
  void DrainStderr();
  int pid_ = -1;
  int caller_fd_ = -1;  // the caller's end: what the caller types goes here
  int output_fd_ = -1;  // what the door sends the caller arrives here
  int stderr_fd_ = -1;
  std::string received_;
  size_t cursor_ = 0;
  std::string stderr_;
  std::optional<int> exit_code_;
  std::chrono::steady_clock::time_point last_typed_{};
  bool failure_answered_ = false;
  void AnswerFailurePause();
};

// The shortest time a scripted caller leaves before an Enter of its own.
constexpr std::chrono::milliseconds kEnterPause{80};

// Sleeps, when `bytes` starts with a line end, until kEnterPause has passed
// since `last`; then notes now in `last`.
void PaceEnter(std::string_view bytes, std::chrono::steady_clock::time_point& last);

// The caller's line of a visit that ends on a failure of its own.
inline constexpr char kFailureLine[] =
    "The bank cannot open its records just now; please tell the sysop.";

// Where libfaketime lives on this machine.
std::string FakeTimeLibrary();

// The door binary, or for a run as another user a copy of it that any
// user can reach.
const std::string& DoorBinary(bool other_user);

// The name of the user a door started with `uid` (the test's own user
// without one) runs as, as its failure lines name it.
std::string DoorUser(std::optional<unsigned> uid = std::nullopt);

}  // namespace kavro_e2e
