// A sysop's terminal for the end-to-end tests: a detached tmux session of
// one 80 x 25 pane on a private server, whose keys are sent with send-keys
// and whose screen is read with capture-pane.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kavro_e2e {

using ScreenRows = std::vector<std::string>;

class TmuxSession {
 public:
  static bool Available();
  // Starts the server (socket, configuration and bookkeeping files in
  // `dir`, a directory of the test's own) with one pane whose shell runs
  // `command` (a /bin/sh command list) in `dir` and notes its process id
  // and exit status in files: tmux itself may leave an ended pane's
  // process unreaped for a long while, so its own record of the exit is
  // not waited for.
  TmuxSession(const std::string& dir, const std::string& command, int cols = 80, int rows = 25);
  // Ends the server and waits for the pane's program to be gone.
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool started() const { return pid_ > 0; }
  // The command's process (a command that ends in exec becomes the program).
  int pid() const { return pid_; }
  // Keys by tmux name ("F7", "Home", "M-s", "C-x"), each its own key press.
  void SendKeys(const std::vector<std::string>& keys);
  // Text typed as it is.
  void SendLiteral(const std::string& text);
  // The pane's rows as they are now (trailing blanks dropped).
  ScreenRows Capture();
  // The lines of the pane, those that scrolled off the top first, each
  // line that wrapped at the pane's edge joined into one.
  ScreenRows CaptureWithHistory();
  std::string CaptureText();
  // Polls the pane until `ready` holds for its rows (true) or the timeout
  // passes (false).
  bool WaitForScreen(const std::function<bool(const ScreenRows&)>& ready,
                     std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // The command's exit status once it has ended.
  std::optional<int> ExitStatus();
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(15));

 private:
  // Runs one tmux client command; its standard output, or nothing when
  // tmux failed or did not answer in time.
  std::optional<std::string> Tmux(const std::vector<std::string>& args);
  std::string socket_;
  std::string config_;
  std::string dir_;
  std::string pid_file_;
  std::string status_file_;
  int pid_ = -1;
};

// One row of a screen, empty past its end.
std::string Row(const ScreenRows& rows, size_t index);
// A text as one word for /bin/sh.
std::string ShellQuote(const std::string& text);

}  // namespace kavro_e2e
