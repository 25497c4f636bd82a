// A local console for tests: the screen model without a terminal, local
// keys scripted by the test (extended keys as 0 then the scan code), and the
// local-only lines kept.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "seams/local_console.h"

namespace kavro {

class FakeConsole : public LocalConsole {
 public:
  bool KeyReady() override { return !keys_.empty(); }
  int ReadKey() override {
    if (keys_.empty()) return 0;
    int key = keys_.front();
    keys_.pop_front();
    return key;
  }
  int WaitFd() const override { return -1; }
  void Present() override { ++presents_; }
  void LocalOnlyLine(std::string_view line, LocalKind kind) override {
    local_lines_.emplace_back(line);
    local_kinds_.push_back(kind);
  }
  int TerminalFd() const override { return terminal_fd; }
  bool SysopKeys() const override { return sysop_keys; }
  bool ScreenWatched() const override { return screen_watched; }

  void PressKeys(std::string_view keys) { keys_.insert(keys_.end(), keys.begin(), keys.end()); }
  void PressExtended(uint8_t scan_code) {
    keys_.push_back(0);
    keys_.push_back(scan_code);
  }
  const std::vector<std::string>& local_lines() const { return local_lines_; }
  const std::vector<LocalKind>& local_kinds() const { return local_kinds_; }

  // The sysop's terminal a shell would run on (-1: none), and whether the
  // keys that change figures are the sysop's; a test of the features is
  // the sysop's own.
  int terminal_fd = -1;
  bool sysop_keys = true;
  // False: the console says nothing will read its screen model again.
  bool screen_watched = true;
  int presents() const { return presents_; }

 private:
  std::deque<int> keys_;
  std::vector<std::string> local_lines_;
  std::vector<LocalKind> local_kinds_;
  int presents_ = 0;
};

}  // namespace kavro
