// What the sysop console's tests share: a caller on a fake line before the
// sysop's screen, rows compared as text, and a console that records what the
// sysop saw each time it was brought up to date.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "seams/screen.h"
#include "term/terminal.h"
#include "testing/test_terminal.h"

namespace kavro {

inline const std::string kEsc = "\x1b";
inline const std::string kWhite = kEsc + "[1;37m";
inline const std::string kLightCyan = kEsc + "[1;36m";
inline const std::string kLightGreen = kEsc + "[1;32m";

// An 80-column row with each text placed at its 1-based column, trailing
// blanks dropped.
inline std::string Row(std::vector<std::pair<int, std::string>> items) {
  std::string row(Screen::kCols, ' ');
  for (const auto& [col, text] : items) row.replace(col - 1, text.size(), text);
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

// A screen row without its trailing blanks.
inline std::string RowOf(const Screen& screen, int row) {
  std::string text = screen.RowText(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The caller's bytes without the colour sequences.
inline std::string WithoutColours(const std::string& sent) {
  std::string plain;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    if (sent[i] == '\x1b') {
      i = sent.find('m', i);
      if (i == std::string::npos) break;
      continue;
    }
    plain += sent[i];
  }
  return plain;
}

inline int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class SysopConsoleTest : public ::testing::Test {
 protected:
  explicit SysopConsoleTest(bool remote = true) : t(remote) {}

  void SetUp() override {
    CallerInfo& c = v.caller;
    c.RecordNumber = 41;
    c.FromText = "SPRINGFIELD, IL";
    c.SecurityLevel = 100;
    c.Uploads = 12;
    c.Downloads = 345;
    c.Line31Text = "12-22-26";
    c.CallerRate = false;
    c.LockedBps = 19200;
  }

  Screen& screen() { return v.term.console.screen(); }
  // The minutes shown after a label at column 75 of a status row.
  int MinutesAt(int row) { return std::stoi(RowOf(screen(), row).substr(74)); }

  TestTerminal t;
  TerminalParts& v = t.visit;
};

// Keeps what the sysop saw at each moment the console was brought up to date.
class RecordingConsole : public FakeConsole {
 public:
  void Present() override {
    FakeConsole::Present();
    seen.push_back({RowOf(screen(), 1), RowOf(screen(), 2), RowOf(screen(), 3)});
  }
  void Suspend() override {
    ++suspends;
    suspended_rows.clear();
    for (int row = 1; row <= Screen::kRows; ++row) suspended_rows.push_back(RowOf(screen(), row));
  }
  void Resume() override { ++resumes; }

  std::vector<std::vector<std::string>> seen;
  std::vector<std::string> suspended_rows;
  int suspends = 0;
  int resumes = 0;
};

struct RecordingVisit {
  FakeClock clock;
  RecordingConsole console;
  ScriptedRandom random;
  TerminalParts visit{clock, console, random};
  FakeLine* line = nullptr;

  RecordingVisit() {
    clock.Set(2026, 12, 22, 12, 0, 0);
    visit.caller.UserName = "JOHN DOE";
    visit.caller.TimeLimitMinutes = 60;
    visit.caller.LogonSeconds = 12 * 3600;
    visit.caller.CallerBps = 14400;
    ResetTimeWindow(visit.term);
    auto fake = std::make_unique<FakeLine>();
    line = fake.get();
    visit.term.line = std::move(fake);
  }
};

}  // namespace kavro
