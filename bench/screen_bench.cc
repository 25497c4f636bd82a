// What long output costs the sysop's local screen: 20,000 lines written
// through a window below a status bar, as plain text straight to the screen
// and as ANSI colour lines through the console device, each line and its
// line end written as a display file's lines are, and through a narrow
// window, whose rows cannot be renamed when it scrolls.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "seams/screen.h"
#include "term/screen/ansi.h"

namespace kavro {
namespace {

constexpr int kLines = 20000;

// Lines like a display file's: a colour, code page 437 rules and text.
std::vector<std::string> DisplayLines(bool ansi) {
  std::vector<std::string> lines;
  lines.reserve(kLines);
  char buf[128];
  for (int i = 0; i < kLines; ++i) {
    std::snprintf(buf, sizeof buf, "%s\xcd\xcd\xcd Line %05d of the display file, with text enough to fill a row \xba",
                  ansi ? (i % 2 ? "\x1b[1;31m" : "\x1b[0;36m") : "", i);
    lines.emplace_back(buf);
  }
  return lines;
}

void BM_ScreenPlainLines(benchmark::State& state) {
  const std::vector<std::string> lines = DisplayLines(false);
  Screen screen;
  screen.SetWindow(static_cast<int>(state.range(0)), 5, Screen::kCols, Screen::kRows);
  for (auto _ : state) {
    for (const std::string& line : lines) {
      screen.Write(line);
      screen.Write("\n\r");
    }
    benchmark::DoNotOptimize(screen.Generation());
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ScreenPlainLines)->ArgName("left")->Arg(1)->Arg(41)->Unit(benchmark::kMicrosecond);

void BM_ScreenAnsiLines(benchmark::State& state) {
  const std::vector<std::string> lines = DisplayLines(true);
  Screen screen;
  screen.SetWindow(1, 5, Screen::kCols, Screen::kRows);
  AnsiInterpreter con(screen);
  for (auto _ : state) {
    for (const std::string& line : lines) {
      con.Feed(line);
      screen.Write("\n\r");
    }
    benchmark::DoNotOptimize(screen.Generation());
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ScreenAnsiLines)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kavro
