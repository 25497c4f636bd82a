// The caller's line under the visit's rules, with a hand-set clock: how
// long output the caller does not read may wait, why it stops, and the
// line's notes in the activity log.
#include "term/screen/line_rules.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "term/line/caller_line.h"
#include "testing/temp_dir.h"
#include "testing/test_terminal.h"

namespace kavro {
namespace {

const std::string kContinuation = std::string(10, ' ') + "\xDD";

class LineRulesTest : public ::testing::Test {
 protected:
  TempDir dir;
  TestTerminal t;
  TerminalParts& v = t.visit;

  void SetUp() override {
    v.settings.FPATH = dir.prefix();
    v.caller.NodeNumber = 3;
  }
  std::string Log() { return dir.Read("KVRLOG.3"); }
};

// A minute and more left: the wait goes on until no byte has left for the
// inactivity limit of a prompt, then the caller is taken for gone.
TEST_F(LineRulesTest, OutputWaitsForACallerWhoReadsNothingAsLongAsAPromptWould) {
  EXPECT_TRUE(OutputMayWait(v.term, 1'000));
  EXPECT_TRUE(OutputMayWait(v.term, 120'000));
  EXPECT_EQ(Log(), "");
  EXPECT_FALSE(OutputMayWait(v.term, 120'001));
  EXPECT_EQ(Log(), kContinuation + "CL: Taken for gone (the caller read nothing for 120 seconds).\r\n");
}

// The caller's time: the hour started at noon, so at 12:58:59 61 seconds
// are left and at 12:59:00 the last minute has come.
TEST_F(LineRulesTest, TheCallersLastMinuteEndsTheWait) {
  t.clock.SetTimeOfDay(12, 58, 59);
  EXPECT_TRUE(OutputMayWait(v.term, 5'000));
  t.clock.SetTimeOfDay(12, 59, 0);
  EXPECT_FALSE(OutputMayWait(v.term, 5'000));
  EXPECT_EQ(Log(), kContinuation +
                       "CL: Taken for gone (the caller's time ran out while the door's output "
                       "waited for them to read it).\r\n");
}

// The rules reach the raw line through the caller's line, and the line's
// notes, made before the rules were there, reach the log.
TEST_F(LineRulesTest, TheLineGetsTheRulesAndItsNotesGoToTheLog) {
  struct WatchedLine : FakeLine {
    void SetOutputWait(OutputWait wait) override { given = std::move(wait); }
    OutputWait given;
  };
  auto raw = std::make_unique<WatchedLine>();
  WatchedLine* watched = raw.get();
  auto line = std::make_unique<CallerLine>(std::move(raw), TelnetUse::kNone, [] { return int64_t{0}; });
  line->SetTelnetWhy("no telnet (TELNT=OFF)");
  line->NoteLine("code page 437 (CHSET=CP437)");
  v.term.line = std::move(line);
  ApplyLineRules(v.term);
  ASSERT_TRUE(watched->given);
  EXPECT_TRUE(watched->given(1'000));
  EXPECT_FALSE(watched->given(121'000));
  EXPECT_EQ(dir.ReadLines("KVRLOG.3").front(),
            kContinuation + "CL: No telnet (TELNT=OFF); code page 437 (CHSET=CP437).");
}

}  // namespace
}  // namespace kavro
