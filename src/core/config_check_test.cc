// The KAVRO.CFG lines the check reports, and the ones it leaves alone.
#include "core/config_check.h"

#include <gtest/gtest.h>

#include "storage/account_record.h"

namespace kavro {
namespace {

// Checks the reported reasons word for word, and the limits worked out for one level. The table
// tests put each line under test second, behind a line that must stay unreported, and expect
// either no problem or exactly one with line number 2, the original text and the exact reason.
// Another test builds an acceptable line for every known key and expects silence. The last one
// replays level lines over prepared settings and checks both the values and the numbers of the
// lines that gave them.
TEST(FindConfigProblems, NamesEveryLineNotReadAsItLooks) {
  struct Case {
    std::string line;
    std::string why;  // empty: no problem
  } cases[] = {
      {.line = "PORT1=STDIO", .why = ""},
      {.line = "PORT2=FD:5", .why = ""},
      {.line = "PORT3=/dev/ttyUSB0", .why = ""},
      {.line = "  JKPOT=75 ; the jackpot", .why = ""},
      {.line = "; only a remark", .why = ""},
      {.line = "", .why = ""},
      {.line = "*20,60,14,0.10,0.03,", .why = ""},
      {.line = "LOTTO=1", .why = ""},
      {.line = "LOTTO=Yes", .why = ""},
      {.line = "MRATE=0.10", .why = ""},
      {.line = "HOSTB=sbbs", .why = ""},
      {.line = "port1=stdio", .why = "keys are upper case (PORT1): the line is ignored"},
      {.line = "PORT1 = STDIO",
       .why = "blanks around \"=\": the line is ignored (write PORT1=value)"},
      {.line = "PORT1=stdio",
       .why = "only \"STDIO\" exactly (upper case, no blanks) means that; this is taken as a "
              "device path"},
      {.line = "PORT1=ttyS0", .why = "not STDIO, FD:n or an absolute device path"},
      {.line = "JKPOT=75   ", .why = "blanks after the number make it unreadable: ignored"},
      {.line = "JKPOT=many", .why = "the value is not a whole number: ignored"},
      {.line = "MRATE=15%", .why = "the value is not a decimal number: ignored"},
      {.line = "LOTTO=No",
       .why = "only a value starting with 0 turns it off; this one turns it on"},
      {.line = "USAGE=A.B", .why = "a path of 3 characters or fewer is ignored"},
      {.line = "FPATH=", .why = "no value: the line is ignored"},
      {.line = "BANKS=1", .why = "unknown key \"BANKS\": ignored"},
      {.line = "just words", .why = "not a KEY=value line: ignored"},
      {.line = "XFERS=maybe", .why = "the value is not AUTO, ON or OFF: ignored"},
      {.line = "HOSTB=PCBOARD", .why = "the value names no host the door knows: ignored"},
      {.line = "UNAME=HANDLE", .why = "the value is not AUTO, REAL or ALIAS: ignored"},
      {.line = "CONSL=/dev/pts/3", .why = ""},
      {.line = "SHELL=/bin/bash ; the sysop's", .why = ""},
      {.line = "SHELL=bash", .why = "not a full path (starting with /): ignored"},
      {.line = "CONSL=tty1", .why = "not a full path (starting with /): ignored"},
      {.line = "  *20,60,", .why = "a level line counts only with \"*\" as its very first character: ignored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The remark in front is skipped but still counted, so the expected number 2 shows that lines
    // are numbered by their place in the file.
    std::vector<ConfigProblem> problems =
        FindConfigProblems({"; first line", c.line}, KnownConfigKeys());
    if (c.why.empty()) {
      // The message after << is evaluated only when the check fails, and then there is a first
      // problem to print.
      EXPECT_TRUE(problems.empty()) << problems[0].why;
      continue;
    }
    // ASSERT rather than EXPECT, because the lines below index the first problem and must not run
    // on an empty list.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].line, 2);
    // The text must be the line before cleaning, so leading blanks and a trailing run such as the
    // one in "JKPOT=75   " are still there.
    EXPECT_EQ(problems[0].text, c.line);
    EXPECT_EQ(problems[0].why, c.why);
  }
}

// Works from the key table itself, so a key added there is covered without a change here, apart
// from the expected count.
TEST(FindConfigProblems, KnowsEveryKeyOfTheGuide) {
  std::vector<std::string> lines;
  for (const ConfigKeySpec& spec : KnownConfigKeys()) {
    // Each kind gets a value it accepts. The final "1" serves numbers, decimals, plain text and
    // flags alike; a usage log needs more than 3 characters and a full path needs its leading "/".
    std::string value = spec.value == ConfigValue::kDevice           ? "STDIO"
                        : spec.value == ConfigValue::kHostChoice     ? "AUTO"
                        : spec.value == ConfigValue::kNameChoice     ? "AUTO"
                        : spec.value == ConfigValue::kTransferChoice ? "AUTO"
                        : spec.value == ConfigValue::kUsageLog       ? "/bbs/CALLERS.TMP"
                        : spec.value == ConfigValue::kFullPath       ? "/bin/sh"
                                                                     : "1";
    lines.push_back(std::string(spec.key) + "=" + value);
  }
  // The reader's 55 keys, the three host keys, the caller line's two, the
  // password cost's two and the sysop's console and shell.
  EXPECT_EQ(KnownConfigKeys().size(), 64u);
  // All the lines are checked in one call, so a single rejected key or value fails the test.
  EXPECT_TRUE(FindConfigProblems(lines, KnownConfigKeys()).empty());
}

}  // namespace
}  // namespace kavro

namespace kavro {
namespace {

// Level lines read as the door reads them: the last field without its ","
// counts as empty, a field that does not convert sets nothing, a level or
// a day count keeps only its bits.
TEST(FindLevelProblems, NamesEveryLevelLineNotReadAsItLooks) {
  // Rows that expect text fix the order and joining of reasons as well: "*20,60,300,0.1x,0.03,"
  // must name the rate first and then the day count, parted by "; ", because fields that do not
  // convert are gathered before the MDAYS range is tested. In "*65556,60," the level is 65536 +
  // 20, hence 20.
  const struct {
    std::string line;
    std::string why;  // empty: no problem
  } cases[] = {
      {.line = "*20,60,14,0.10,0.03,", .why = ""},
      {.line = "*20,45,,,,", .why = ""},
      {.line = "*20,60,14,0.10,0.03,more,fields,", .why = ""},
      {.line = "*20,60,...",
       .why = "\"...\" has no \",\" after it, so it is not read as the money-market days (MDAYS) "
              "(end every field with \",\")"},
      {.line = "*20,60,abc",
       .why = "\"abc\" has no \",\" after it, so it is not read as the money-market days (MDAYS) "
              "(end every field with \",\")"},
      {.line = "*20,60",
       .why = "\"60\" has no \",\" after it, so it is not read as the daily withdraw limit (end "
              "every field with \",\")"},
      {.line = "*20", .why = "no \",\" after the level, so the line is never applied (end every field with \",\")"},
      {.line = "*abc,60,", .why = "the level \"abc\" is not a whole number: the line is never applied"},
      {.line = "*65556,60,", .why = "level 65556 is read as 20 (16 bits)"},
      {.line = "*20,6O,14,",
       .why = "the daily withdraw limit \"6O\" is not a whole number, so the line does not set it"},
      {.line = "*20,60,300,0.1x,0.03,",
       .why = "the money-market rate (MRATE) \"0.1x\" is not a decimal number, so the line does not "
              "set it; MDAYS 300 is read as 44 (its low byte)"},
      {.line = "*20,60 ,", .why = "the daily withdraw limit \"60 \" is not a whole number, so the line does not set it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The KEY=value line in front is no level line, so it yields nothing here but still takes
    // number 1.
    std::vector<ConfigProblem> problems = FindLevelProblems({"USLOG=1", c.line});
    if (c.why.empty()) {
      EXPECT_TRUE(problems.empty()) << problems[0].why;
      continue;
    }
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].line, 2);
    EXPECT_EQ(problems[0].text, c.line);
    EXPECT_EQ(problems[0].why, c.why);
  }
  // KEY=value lines are the other check's.
  EXPECT_TRUE(FindLevelProblems({"JKPOT=many"}).empty());
}

// The limits in force for one level: every line for it applied in file
// order, each value from the last line that gives it, the KEY=value
// settings for the rest.
TEST(LimitsForLevel, AreWhatTheLevelLinesMakeOfTheSettings) {
  Settings settings;
  // Set by hand because LimitsForLevel does not apply KEY=value lines; the "MDAYS=21" among the
  // lines below is passed over and only takes up a line number.
  settings.MDAYS = 21;
  const std::vector<std::string> lines = {"*10,30,30,0.15,0.05,", "*20,60,14,", "MDAYS=21",
                                          "*10,45,,,,", "*10,99", "*65546,,,,0.07,"};
  const LevelLimits ten = LimitsForLevel(lines, 10, settings);
  EXPECT_EQ(ten.lines, 4);
  EXPECT_EQ(ten.limit, 45);
  EXPECT_EQ(ten.limit_line, 4);
  EXPECT_EQ(ten.days, 30);
  EXPECT_EQ(ten.days_line, 1);
  EXPECT_DOUBLE_EQ(ten.market_rate, 0.15);
  EXPECT_DOUBLE_EQ(ten.group_rate, 0.07);
  EXPECT_EQ(ten.group_line, 6);
  const LevelLimits thirty = LimitsForLevel(lines, 30, settings);
  // With no line for level 30, the limit is the MaxBalance start value, the days come from the
  // settings, and the line numbers stay 0.
  EXPECT_EQ(thirty.lines, 0);
  EXPECT_EQ(thirty.limit, MaxBalance);
  EXPECT_EQ(thirty.limit_line, 0);
  EXPECT_EQ(thirty.days, 21);  // KAVRO.CFG's MDAYS
  EXPECT_EQ(thirty.days_line, 0);
}

}  // namespace
}  // namespace kavro
