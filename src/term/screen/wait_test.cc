// The one wait and the prompts over it with a scripted caller and a
// hand-set clock: answers, echoes, and the ends of a wait.
#include "term/screen/wait.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "term/line/caller_line.h"
#include "term/screen/prompts.h"
#include "testing/test_terminal.h"
#include "util/stop_signals.h"
#include "util/wait_tick.h"

namespace kavro {
namespace {

using namespace std::string_literals;

class InputTest : public ::testing::Test {
 protected:
  TestTerminal t;
  TerminalParts& v = t.visit;
  // What the caller saw, colours left out.
  std::string Seen() {
    std::string out, sent = t.line->sent();
    for (size_t i = 0; i < sent.size(); ++i) {
      if (sent[i] == '\x1b') {
        i = sent.find('m', i);
        continue;
      }
      out += sent[i];
    }
    return out;
  }
};

TEST_F(InputTest, CheckCarrierCountsAcrossMidnight) {
  SetTimeWindow(v.term, 86340, 600);  // 23:59:00, ten minutes
  t.clock.Set(2026, 12, 23, 0, 2, 0);
  TimeFigures f = CheckCarrier(v.term);
  EXPECT_EQ(f.used, 180);
  EXPECT_EQ(f.left, 420);
}

TEST_F(InputTest, LostCarrierEndsTheVisitWithANoteOnTheLocalScreenOnly) {
  t.line->HangUp();
  CheckCarrier(v.term);
  EXPECT_TRUE(v.term.ExitNow);
  EXPECT_EQ(t.console.local_lines(), std::vector<std::string>{"[USER HUNG-UP]"});
  EXPECT_EQ(t.line->sent(), "");
}

struct YesNoCase {
  bool default_yes;
  const char* keys;
  bool answer;
  const char* shown;
};

class AskYesNoTest : public InputTest, public ::testing::WithParamInterface<YesNoCase> {};

TEST_P(AskYesNoTest, Answers) {
  const YesNoCase& c = GetParam();
  t.line->Type(c.keys);
  EXPECT_EQ(AskYesNo(v.term, c.default_yes), c.answer);
  EXPECT_EQ(Seen(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AskYesNoTest,
    ::testing::Values(YesNoCase{.default_yes = false,
                                .keys = "\r",
                                .answer = false,
                                .shown = "[y/N]\b \b\b \b\b \b\b \b\b \bNo! \n\r"},
                      YesNoCase{.default_yes = false,
                                .keys = "y",
                                .answer = true,
                                .shown = "[y/N]\b \b\b \b\b \b\b \b\b \bYes!\n\r"},
                      YesNoCase{.default_yes = false,
                                .keys = "x\r",
                                .answer = false,
                                .shown = "[y/N]\b \b\b \b\b \b\b \b\b \bNo! \n\r"},
                      YesNoCase{.default_yes = true,
                                .keys = "\r",
                                .answer = true,
                                .shown = "[Y/n]\b \b\b \b\b \b\b \b\b \bYes!\n\r"},
                      YesNoCase{.default_yes = true,
                                .keys = "n",
                                .answer = false,
                                .shown = "[Y/n]\b \b\b \b\b \b\b \b\b \bNo! \n\r"}));

TEST_F(InputTest, EditFieldMasksAndUpperCases) {
  t.line->Type("ab1\r");
  EXPECT_EQ(EditField(v.term, 5, true), "AB1");
  EXPECT_EQ(Seen(), ">      \b\b\b\b\b\bXXX\n\r");
}

TEST_F(InputTest, EditFieldStopsAtItsLengthAndTakesOnlyCharacters32To95) {
  t.line->Type("a{b_cd\b\r");
  EXPECT_EQ(EditField(v.term, 4, false), "AB_");
  EXPECT_EQ(Seen(), ">     \b\b\b\b\bAB_C\b \b\n\r");
}

TEST_F(InputTest, EditTextEndsWhenFullWithoutEnter) {
  t.line->Type("a1bc");
  EXPECT_EQ(EditText(v.term, 3, true), "ABC");
  EXPECT_EQ(Seen(), ">>   \b\b\b\bABC\n\r");
  t.line->TakeSent();
  t.line->Type("x7");
  EXPECT_EQ(EditText(v.term, 1, false), "7");
}

TEST_F(InputTest, EditTextWithEffectsDrawsARedSpinnerThatTurnsEachSecond) {
  v.term.SpecialEffects = true;
  t.clock.Advance(0, 999);    // the next second is 10 ms away
  EditText(v.term, 1, true);  // no key: runs until inactivity ends it
  const std::string& sent = t.line->sent();
  const std::string start = "\x1b[1;37m>> \b\x1b[0;31m\b-";
  EXPECT_EQ(sent.substr(0, start.size()), start);
  EXPECT_NE(sent.find("\x1b[0;31m\b+\x1b[0;31m\b*\x1b[0;31m\b+\x1b[0;31m\b-"), std::string::npos);
  EXPECT_TRUE(v.term.ExitNow);
}

TEST_F(InputTest, WithExitNowEditorsReturnAtOnceAndQuestionsAnswerNo) {
  v.term.ExitNow = true;
  EXPECT_EQ(EditField(v.term, 5, false), "");
  EXPECT_EQ(EditText(v.term, 3, true), "");
  EXPECT_EQ(t.line->sent(), "");
  EXPECT_FALSE(AskYesNo(v.term, true));
  PressEnter(v.term);
  EXPECT_EQ(Seen(), "[Y/n]\b \b\b \b\b \b\b \b\b \bNo! \n\r< ENTER >" + std::string() +
                        "\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b");
}

TEST_F(InputTest, InactivityEndsAWaitAfterMoreThan120Seconds) {
  PressEnter(v.term);
  EXPECT_TRUE(v.term.ExitNow);
  // 12:00:00 plus the wait: more than 120 s and no more than 122 s.
  int32_t waited = SecondsOfDay(t.clock) - 12 * 3600;
  EXPECT_GT(waited, 120);
  EXPECT_LE(waited, 122);
}

TEST_F(InputTest, SixtySecondsLeftEndsAWait) {
  SetTimeWindow(v.term, 12 * 3600, 90);
  WaitForInput(v.term);
  EXPECT_TRUE(v.term.ExitNow);
  EXPECT_EQ(SecondsOfDay(t.clock) - 12 * 3600, 30);
}

TEST_F(InputTest, APauseLastsItsTimeAndDropsWhatIsTypedMeanwhile) {
  t.clock.Set(2026, 12, 22, 23, 59, 59);  // across midnight
  SetTimeWindow(v.term, 23 * 3600, 7200);
  t.line->Type("SECRET\r");
  t.console.PressKeys("y");
  PauseUnlessEnding(v.term, 2500);
  EXPECT_FALSE(v.term.ExitNow);
  EXPECT_EQ(t.clock.slept_ms(), 2500);
  EXPECT_FALSE(t.line->HasInput());
  EXPECT_FALSE(t.console.KeyReady());
  EXPECT_EQ(t.line->sent(), "");
}

// What the visit keeps up while it waits (its journal's lease) is given
// its turn at every look, at least once a second of the wait.
TEST_F(InputTest, AWaitGivesTheVisitsTickItsTurnEverySecond) {
  SetTimeWindow(v.term, 12 * 3600, 7200);
  t.clock.SetTimeOfDay(12, 0, 0);
  int ticks = 0;
  const WaitTickHook hook([&ticks] {
    ++ticks;
    return 0;
  });
  PauseUnlessEnding(v.term, 10000);
  EXPECT_EQ(t.clock.slept_ms(), 10000);
  EXPECT_GE(ticks, 10);
  EXPECT_LE(ticks, 12) << "no busier than the wait's own looks";
}

// A tick that finds the visit must end (its journal's lease lost) ends
// it from the wait as a record that cannot be written: the caller's line,
// then the run-time error.
TEST_F(InputTest, ATickThatFailsEndsTheVisitFromItsWait) {
  EXPECT_EXIT(
      {
        const WaitTickHook hook([] { return 101; });
        WaitForInput(v.term);
      },
      ::testing::ExitedWithCode(101), "");
}

TEST_F(InputTest, APauseEndsAtOnceWhenTheVisitMustEnd) {
  struct Case {
    const char* what;
    void (*ends)(TestTerminal&);
    long slept_ms;
  } cases[] = {
      {"lost carrier", [](TestTerminal& t) { t.line->HangUp(); }, 0},
      {"the sysop's quick exit", [](TestTerminal& t) { t.visit.term.ExitNow = true; }, 0},
      // 90 s left: the wait ends as the minute left is reached.
      {"time running out", [](TestTerminal& t) { SetTimeWindow(t.visit.term, 12 * 3600, 90); },
       30000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestTerminal t;
    c.ends(t);
    PauseUnlessEnding(t.visit.term, 300000);
    EXPECT_TRUE(t.visit.term.ExitNow);
    EXPECT_EQ(t.clock.slept_ms(), c.slept_ms);
  }
}

TEST_F(InputTest, LocalKeysComeFirstAndTheLineIsNotReadInLocalMode) {
  t.console.PressKeys("n");
  t.line->Type("y");
  EXPECT_FALSE(AskYesNo(v.term, true));
  v.term.out.LocalMode = true;
  t.console.PressKeys("y");
  EXPECT_TRUE(AskYesNo(v.term, false));
  EXPECT_TRUE(t.line->HasInput());
}

// A caller's line that stamps each read with the test's clock, as the
// door's stamps its reads: the raw bytes arrive when the test types them.
class LineEndTest : public InputTest {
 protected:
  void SetUp() override { FreshLine(); }
  void FreshLine() {
    auto raw = std::make_unique<FakeLine>();
    raw_ = raw.get();
    v.term.line = std::make_unique<CallerLine>(std::move(raw), TelnetUse::kNone,
                                               [this] { return MsOfDay(t.clock); });
    v.term.line_keys = {};
  }
  void TypeAfter(int ms, std::string_view bytes) {
    t.clock.Advance(0, ms);
    raw_->Type(bytes);
  }
  FakeLine* raw_ = nullptr;
};

// The line end a client in line mode sends after a one-key answer is that
// answer's: it never answers the next prompt. Any other line end is an
// Enter, as is one that comes later than the bound.
TEST_F(LineEndTest, TheLineEndAfterAOneKeyAnswerIsDropped) {
  const struct {
    const char* name;
    std::vector<std::pair<int, std::string>> typed;  // after ms, bytes
    bool first, second;  // the two answers of AskYesNo (default no)
  } cases[] = {
      {"n CR LF y CR LF in one read each", {{0, "n\r\n"}, {0, "y\r\n"}}, false, true},
      {"LF alone", {{0, "n\n"}, {0, "y\n"}}, false, true},
      {"CR NUL", {{0, "n\r\0y\r\0"s}}, false, true},
      {"the line end in a read of its own within the bound", {{0, "n"}, {40, "\r\ny"}},
       false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FreshLine();
    for (const auto& [ms, bytes] : c.typed) TypeAfter(ms, bytes);
    EXPECT_EQ(AskYesNo(v.term, false), c.first);
    EXPECT_EQ(AskYesNo(v.term, false), c.second);
    EXPECT_FALSE(v.term.ExitNow);
  }
}

TEST_F(LineEndTest, ALineEndLaterThanTheBoundOrAfterAnEnterAnswersTheNextPrompt) {
  raw_->Type("n");
  EXPECT_FALSE(AskYesNo(v.term, true));
  TypeAfter(kAnswerLineEndMs + 10, "\r");
  EXPECT_TRUE(AskYesNo(v.term, true));  // the Enter took the default
  // An Enter that answers is no one-key answer of its own.
  raw_->Type("\r\r");
  EXPECT_TRUE(AskYesNo(v.term, true));
  EXPECT_TRUE(AskYesNo(v.term, true));
  EXPECT_FALSE(v.term.ExitNow);
}

// Typed ahead: a menu key, a one-key choice and an amount with its Enter
// make the deposit's answers, and the pause after it waits.
TEST_F(LineEndTest, TypeAheadStillAnswersEachPromptInTurn) {
  raw_->Type("td5\r\n");
  EXPECT_EQ(TakeKey(v.term), 'T');
  EXPECT_EQ(TakeKey(v.term), 'D');
  EXPECT_EQ(EditField(v.term, 10, false), "5");
  EXPECT_FALSE(InputReady(v.term));
  // A menu key with its line end, then a name and its line end.
  raw_->Type("g\nALPHA\n");
  EXPECT_EQ(TakeKey(v.term), 'G');
  EXPECT_EQ(EditField(v.term, 10, false), "ALPHA");
  // The pause after a one-key refusal waits for a key of its own.
  raw_->Type("d\n");
  EXPECT_EQ(TakeKey(v.term), 'D');
  EXPECT_FALSE(InputReady(v.term));
  PressEnter(v.term);
  EXPECT_TRUE(v.term.ExitNow);  // nothing came: the wait ran to the inactivity limit
}

// An amount read a digit at a time through the key step ends on its own
// Enter, as does one after a Backspace.
TEST_F(LineEndTest, AnAmountReadKeyByKeyKeepsItsEnter) {
  for (const char* typed : {"5\r", "56\b\r\n"}) {
    SCOPED_TRACE(typed);
    FreshLine();
    raw_->Type("d");
    EXPECT_EQ(TakeKey(v.term), 'D');
    EXPECT_FALSE(InputReady(v.term));
    TypeAfter(500, typed);
    std::optional<uint8_t> key;
    do key = TakeKey(v.term);
    while (key && *key != '\r');
    EXPECT_EQ(key, '\r');
  }
}

// A pick ends on its last key, so the line end after it is the pick's.
TEST_F(LineEndTest, ThePickEndsOnItsKeyAndTakesItsLineEnd) {
  raw_->Type("7\r\n");
  EXPECT_EQ(EditText(v.term, 1, false), "7");
  EXPECT_FALSE(InputReady(v.term));
  raw_->Type("x");
  EXPECT_TRUE(InputReady(v.term));
  EXPECT_EQ(TakeKey(v.term), 'X');
}

// The BBS stopping a visit at the console (no line to lose) ends it at the
// next look, as a hang-up ends a caller's.
TEST(InputDeathTest, AStopSignalEndsAVisitAtTheConsole) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  auto visit = [] {
    TestTerminal t(/*remote=*/false);
    WatchStopSignals();
    CheckCarrier(t.visit.term);
    if (t.visit.term.ExitNow) std::_Exit(3);  // not ended before the signal
    std::raise(SIGTERM);
    CheckCarrier(t.visit.term);
    std::_Exit(t.visit.term.ExitNow ? 0 : 4);
  };
  EXPECT_EXIT(visit(), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kavro
