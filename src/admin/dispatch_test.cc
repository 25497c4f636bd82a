/*
 * Runs RunAdmin on a small table of its own and checks what the command is handed, what is printed
 * and which exit code comes back. RunLine clears g_seen, feeds the typed answer in and collects
 * both output streams; Record, the function behind both table entries, copies its Invocation into
 * g_seen. A test can thus read what the frame parsed, or see from a null command that nothing ran.
 * The last test calls NumberFlag directly, without a table.
 */
#include "admin/dispatch.h"

#include <gtest/gtest.h>

#include <sstream>

#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

namespace kavro {
namespace {

// What the test commands were given.
Invocation g_seen;
int Record(Invocation& inv) {
  g_seen = inv;
  // RunAdmin returns no 7 of its own, so this code in a test shows that the command ran.
  return 7;
}

constexpr FlagSpec kFlags[] = {{"--top", "N", "how many"}, {"--all", "", "a switch"}};
const AdminCommand kShow = {"things show", "NAME", 1, 1, "one thing", kFlags, Effect::kReads, Record};
// The entry has no flags of its own; --dry-run and --yes are accepted here only because of
// Effect::kChanges.
const AdminCommand kSet = {"things set", "NAME", 1, 1, "changes a thing", {}, Effect::kChanges, Record};
const AdminCommand* const kTable[] = {&kShow, &kSet};

struct Outcome {
  int code;
  std::string out, err;
};

Outcome RunLine(std::vector<std::string> args, const std::string& typed = "", bool can_ask = false) {
  FakeClock clock;
  std::istringstream in(typed);
  std::ostringstream out, err;
  g_seen = Invocation{};
  const int code = RunAdmin(kTable, args, clock, {&in, &out, &err, can_ask});
  return {code, out.str(), err.str()};
}

TEST(Dispatch, ACommandGetsItsArgumentsFlagsAndTheSharedOptions) {
  TempDir dir;
  dir.Write("KAVRO.CFG", "FPATH=DATA\r\n");
  // The shared options stand on both sides of the command's words, and "X Y" must arrive as one
  // argument.
  const Outcome r = RunLine({"--json", "things", "show", "--top", "3", "-d", dir.path(), "X Y", "--all"});
  EXPECT_EQ(r.code, 7) << r.err;
  ASSERT_EQ(g_seen.command, &kShow);
  EXPECT_TRUE(g_seen.json);
  EXPECT_EQ(g_seen.args, std::vector<std::string>{"X Y"});
  ASSERT_NE(g_seen.Value("--top"), nullptr);
  EXPECT_EQ(*g_seen.Value("--top"), "3");
  EXPECT_TRUE(g_seen.Has("--all"));
  EXPECT_EQ(g_seen.board.fpath, dir.path() + "/DATA/");
  // After "--" the word --all is an argument, though it names a flag of this command.
  EXPECT_EQ(RunLine({"things", "show", "--top=4", "--", "--all"}).code, 7);
  EXPECT_EQ(*g_seen.Value("--top"), "4");
  EXPECT_EQ(g_seen.args, std::vector<std::string>{"--all"});
}

TEST(Dispatch, AWrongCommandLineIsAUsageErrorThatSaysWhy) {
  const struct {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"things", "show"}, "too few arguments"},
      {{"things", "show", "a", "b"}, "too many arguments"},
      {{"things", "show", "a", "--sort", "x"}, "no flag --sort"},
      {{"things", "show", "a", "--top"}, "--top needs N"},
      {{"things", "show", "a", "--all=1"}, "--all takes no value"},
      {{"things", "show", "a", "--dry-run"}, "no flag --dry-run"},
      {{"thing"}, "no command \"thing\""},
      {{"things", "show", "a", "-d"}, "-d needs a value"},
      {{}, "usage: kavro-admin"},
  };
  for (const auto& c : cases) {
    const Outcome r = RunLine(c.args);
    EXPECT_EQ(r.code, kExitUsage) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(g_seen.command, nullptr);
  }
}

// A changing command runs only with --dry-run, --yes or the sysop's "yes"
// at a terminal.
TEST(Dispatch, AChangingCommandAsksFirst) {
  // The first case has nobody to ask and is refused without reading an answer; the last two pass
  // without a question.
  const struct {
    std::vector<std::string> args;
    std::string typed;
    bool can_ask;
    int code;
    bool dry_run;
  } cases[] = {
      {{"things", "set", "a"}, "", false, kExitNotConfirmed, false},
      {{"things", "set", "a"}, "no\n", true, kExitNotConfirmed, false},
      {{"things", "set", "a"}, "yes\n", true, 7, false},
      {{"things", "set", "a", "--yes"}, "", false, 7, false},
      {{"things", "set", "a", "--dry-run"}, "", false, 7, true},
  };
  for (const auto& c : cases) {
    const Outcome r = RunLine(c.args, c.typed, c.can_ask);
    EXPECT_EQ(r.code, c.code) << c.typed << r.err;
    if (c.code == 7) {
      EXPECT_EQ(g_seen.dry_run, c.dry_run);
    } else {
      EXPECT_EQ(g_seen.command, nullptr);
    }
  }
  EXPECT_NE(RunLine({"help", "things", "set"}).out.find("--dry-run"), std::string::npos);
  EXPECT_EQ(RunLine({"help", "things", "show"}).out.find("--dry-run"), std::string::npos);
}

TEST(Dispatch, NumberFlagsAreCheckedAgainstTheirRange) {
  Invocation inv;
  std::ostringstream err;
  // UsageError writes through err, so it must be set. No command is, so the message comes without
  // a usage line.
  inv.err = &err;
  inv.flags.emplace("--top", "12");
  EXPECT_EQ(NumberFlag(inv, "--top", 5, 0, 100), 12);
  EXPECT_EQ(NumberFlag(inv, "--other", 5, 0, 100), 5);
  // One value above the range, one below it, one with a character left over and one with no digits
  // at all.
  for (const char* bad : {"101", "-1", "1x", ""}) {
    inv.flags.clear();
    inv.flags.emplace("--top", bad);
    EXPECT_FALSE(NumberFlag(inv, "--top", 5, 0, 100)) << bad;
  }
}

}  // namespace
}  // namespace kavro
