// The KAVRO.CFG lines the check reports, and the ones it leaves alone.
#include "core/config_check.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<ConfigProblem> problems =
        FindConfigProblems({"; first line", c.line}, KnownConfigKeys());
    if (c.why.empty()) {
      EXPECT_TRUE(problems.empty()) << problems[0].why;
      continue;
    }
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].line, 2);
    EXPECT_EQ(problems[0].text, c.line);
    EXPECT_EQ(problems[0].why, c.why);
  }
}

TEST(FindConfigProblems, KnowsEveryKeyOfTheGuide) {
  std::vector<std::string> lines;
  for (const ConfigKeySpec& spec : KnownConfigKeys()) {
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
  EXPECT_TRUE(FindConfigProblems(lines, KnownConfigKeys()).empty());
}

}  // namespace
}  // namespace kavro
