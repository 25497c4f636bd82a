// The character-set probe decides from the cursor report, or its absence,
// and never lets the report reach the keys.
#include "term/line/charset_probe.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kavro {
namespace {

using namespace std::string_literals;

// Bytes that reach the probe together, at a time counted in milliseconds from its start at 0. List
// arrivals in rising time order, since the clock in RunProbe only moves forward.
struct Arrival {
  int64_t at_ms;
  std::string bytes;
};

// What can be seen of the probe after the last tick. charset reads code page 437 both when that
// was decided and when nothing has been yet, so it means something only together with decided.
struct Outcome {
  bool decided;
  Charset charset;
  std::string keys;
  std::optional<Charset> report;
};

// Runs the probe started at 0 over bytes arriving at given times, ticking
// at every due time before each arrival and up to `until_ms`.
Outcome RunProbe(const std::vector<Arrival>& arrivals, int64_t until_ms) {
  CharsetProbe probe;
  probe.Start(0);
  std::string keys;
  // Each tick happens exactly at its due time, as a caller sleeping until Due would do it. The
  // loop ends because a due Tick always changes the state Due reads: it sets the result, hands
  // back the held bytes or stops listening.
  const auto tick_to = [&](int64_t now) {
    while (probe.Due() && *probe.Due() <= now) probe.Tick(*probe.Due(), keys);
  };
  for (const Arrival& a : arrivals) {
    // A tick due in the same millisecond as an arrival runs before its bytes. With a line end
    // already seen, a report arriving at exactly kLateMs therefore finds the probe finished and
    // goes to the keys.
    tick_to(a.at_ms);
    for (char c : a.bytes) probe.Feed(static_cast<uint8_t>(c), a.at_ms, keys);
  }
  tick_to(until_ms);
  return {probe.Decided(), probe.result(), keys, probe.report()};
}

TEST(CharsetProbeTest, AsksFromTheStartOfTheLineWithOneTwoByteCharacter) {
  CharsetProbe probe;
  // Code page byte 87h goes out as C3 A7. The carriage return must come first, because the answer
  // is judged as a column counted from 1: column 2 means one glyph was drawn.
  EXPECT_EQ(probe.Start(0), "\r\xC3\xA7\x1b[6n"s);
  EXPECT_TRUE(probe.Listening());
  EXPECT_FALSE(probe.Decided());
  EXPECT_EQ(probe.Due(), CharsetProbe::kAnswerMs);
}

// Each case stops the clock at its own until_ms, so it can look at the probe before the answer
// time: at 499 nothing is decided, at 500 the silence has decided. A lone ESC at 100 is due back
// at 250, ahead of the answer time, and leaves the probe undecided.
TEST(CharsetProbeTest, DecidesFromTheColumnOrTheSilence) {
  // The overlong report shows the size limit at work. ESC [ 123456 ; is 9 bytes and four more
  // digits make 13; the next digit no longer fits, so all 13 are handed back and the rest passes
  // byte by byte. The report without a row fails sooner, since a semicolon needs more than ESC [
  // before it.
  const struct {
    const char* name;
    std::vector<Arrival> arrivals;
    int64_t until_ms;
    bool decided;
    Charset charset;
    std::string keys;
  } cases[] = {
      {.name = "one column moved: UTF-8",
       .arrivals = {{40, "\x1b[24;2R"}},
       .until_ms = 40, .decided = true, .charset = Charset::kUtf8, .keys = ""},
      {.name = "two columns moved: code page 437",
       .arrivals = {{40, "\x1b[1;3R"}},
       .until_ms = 40, .decided = true, .charset = Charset::kCp437, .keys = ""},
      {.name = "not moved at all: code page 437",
       .arrivals = {{40, "\x1b[1;1R"}},
       .until_ms = 40, .decided = true, .charset = Charset::kCp437, .keys = ""},
      {.name = "no answer yet",
       .arrivals = {},
       .until_ms = 499, .decided = false, .charset = Charset::kCp437, .keys = ""},
      {.name = "no answer in half a second",
       .arrivals = {},
       .until_ms = 500, .decided = true, .charset = Charset::kCp437, .keys = ""},
      {.name = "an answer after half a second changes nothing and is still eaten",
       .arrivals = {{800, "\x1b[5;2R"}},
       .until_ms = 800, .decided = true, .charset = Charset::kCp437, .keys = ""},
      {.name = "a report split over two reads",
       .arrivals = {{40, "\x1b[12"}, {60, ";2R"}},
       .until_ms = 60, .decided = true, .charset = Charset::kUtf8, .keys = ""},
      {.name = "keys typed before and after the report pass in order",
       .arrivals = {{10, "ab"}, {40, "\x1b[3;2Rc\r"}},
       .until_ms = 40, .decided = true, .charset = Charset::kUtf8, .keys = "ab" "c\r"},
      {.name = "a cursor key during the probe stays whole",
       .arrivals = {{10, "\x1b[A"}, {40, "\x1b[3;3R"}},
       .until_ms = 40, .decided = true, .charset = Charset::kCp437, .keys = "\x1b[A"},
      {.name = "a report missing its row is keys",
       .arrivals = {{10, "\x1b[;2R"}},
       .until_ms = 10, .decided = false, .charset = Charset::kCp437, .keys = "\x1b[;2R"},
      {.name = "an ESC starting another ESC",
       .arrivals = {{10, "\x1b\x1b[9;2R"}},
       .until_ms = 10, .decided = true, .charset = Charset::kUtf8, .keys = "\x1b"},
      {.name = "the caller's lone ESC comes back after a short hold",
       .arrivals = {{100, "\x1b"}},
       .until_ms = 100 + CharsetProbe::kHoldMs, .decided = false, .charset = Charset::kCp437,
       .keys = "\x1b"},
      {.name = "a report too long to be one",
       .arrivals = {{10, "\x1b[123456;123456R"}},
       .until_ms = 10, .decided = false, .charset = Charset::kCp437,
       .keys = "\x1b[123456;123456R"},
      {.name = "after the late bound and a line end, reports are keys again",
       .arrivals = {{10, "\r"}, {CharsetProbe::kLateMs, "\x1b[1;2R"}},
       .until_ms = CharsetProbe::kLateMs, .decided = true, .charset = Charset::kCp437,
       .keys = "\r\x1b[1;2R"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome got = RunProbe(c.arrivals, c.until_ms);
    EXPECT_EQ(got.decided, c.decided);
    EXPECT_EQ(got.charset, c.charset);
    EXPECT_EQ(got.keys, c.keys);
  }
}

// A client in line mode holds the report in its line until the caller
// presses Enter, however long that takes: the report is read then, and
// tells what the terminal is, though the choice at the answer time stands.
TEST(CharsetProbeTest, AReportThatComesWithTheFirstLineIsStillRead) {
  // In the third case the CR at 11'000 is already past the late bound, so it ends the listening at
  // once and the report at 12'000 becomes keys. In the fourth the line end at 2'000 only arms the
  // bound at 10'000, and the report at 3'000 is still taken out.
  const struct {
    const char* name;
    std::vector<Arrival> arrivals;
    std::string keys;
    std::optional<Charset> report;
  } cases[] = {
      {"with the first line, a minute on", {{60'000, "\x1b[5;2Rtd5\r\n"}}, "td5\r\n",
       Charset::kUtf8},
      {"alone before the Enter", {{20'000, "\x1b[5;3R\r\n"}}, "\r\n", Charset::kCp437},
      {"a line without a report ends the listening once the late bound has passed",
       {{11'000, "n\r\n"}, {12'000, "\x1b[5;2R"}}, "n\r\n\x1b[5;2R", std::nullopt},
      {"a line before the late bound does not", {{2'000, "n\r\n"}, {3'000, "\x1b[5;2R"}},
       "n\r\n", Charset::kUtf8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome got = RunProbe(c.arrivals, 100'000);
    EXPECT_TRUE(got.decided);
    // Every arrival here is later than 500 ms, so silence has already chosen code page 437. A
    // later report fills report() but never replaces result(), even when it says UTF-8.
    EXPECT_EQ(got.charset, Charset::kCp437);
    EXPECT_EQ(got.keys, c.keys);
    EXPECT_EQ(got.report, c.report);
  }
}

// While the probe waits for a line end, nothing is due on time alone, so a
// wait is never cut short for it.
TEST(CharsetProbeTest, AfterTheAnswerTimeNothingIsDueUntilALineEnd) {
  CharsetProbe probe;
  probe.Start(0);
  std::string keys;
  // No report has come, so this tick settles the result without ending the listening.
  probe.Tick(CharsetProbe::kAnswerMs, keys);
  EXPECT_TRUE(probe.Decided());
  EXPECT_TRUE(probe.Listening());
  EXPECT_FALSE(probe.Due().has_value());
  // At 600 the line end is too early to finish the probe. It is passed on as a key and makes the
  // late bound due.
  probe.Feed('\n', 600, keys);
  EXPECT_EQ(probe.Due(), CharsetProbe::kLateMs);
  probe.Tick(CharsetProbe::kLateMs, keys);
  EXPECT_FALSE(probe.Listening());
  EXPECT_EQ(keys, "\n");
}

TEST(CharsetProbeTest, OnceAReportIsEatenEverythingPassesAndNothingIsDue) {
  CharsetProbe probe;
  // A start other than 0 shows that times are measured from Start and not from zero.
  probe.Start(1000);
  std::string keys;
  // The s suffix matters: a range-for over a plain literal would also feed its terminating NUL,
  // which would end up in the keys.
  for (char c : "\x1b[1;2R"s) probe.Feed(static_cast<uint8_t>(c), 1010, keys);
  EXPECT_FALSE(probe.Listening());
  EXPECT_FALSE(probe.Due().has_value());
  // Column 3 would mean code page 437, so the result staying UTF-8 shows that this second report
  // was not read.
  for (char c : "\x1b[1;3R"s) probe.Feed(static_cast<uint8_t>(c), 1020, keys);
  EXPECT_EQ(keys, "\x1b[1;3R");
  EXPECT_EQ(probe.result(), Charset::kUtf8);
}

// Listening needs Start to have been called. Until then even a well-formed report is passed on
// byte by byte, with nothing held.
TEST(CharsetProbeTest, BeforeStartingEveryBytePasses) {
  CharsetProbe probe;
  std::string keys;
  for (char c : "\x1b[1;2R"s) probe.Feed(static_cast<uint8_t>(c), 0, keys);
  EXPECT_EQ(keys, "\x1b[1;2R");
  EXPECT_FALSE(probe.Decided());
  EXPECT_FALSE(probe.Due().has_value());
}

// The order counts: ESC [K erases from the cursor onwards, so the carriage return has to come
// before it for the probe's glyphs to go too.
TEST(CharsetProbeTest, CleanupReturnsToTheStartOfAnEmptyLine) {
  EXPECT_EQ(CharsetProbe::Cleanup(), "\r\x1b[K");
}

}  // namespace
}  // namespace kavro
