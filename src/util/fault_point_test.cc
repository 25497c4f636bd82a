// The fault points: inert by default, counted or named stops, the trace of
// every pass, and a failure in place of a stop.
#include "util/fault_point.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace kavro {
namespace {

// Installs plans with SetFaultPlan and checks what successive FaultPoint calls return, trace or do
// to the process. The plan and its pass counts are shared by the whole process, so each test sets
// its own plan before its first pass.
class FaultPointTest : public ::testing::Test {
 protected:
  void TearDown() override { SetFaultPlan("", ""); }
};

// Setting an empty plan also overrides whatever the environment asked for.
TEST_F(FaultPointTest, InertWithoutAPlan) {
  SetFaultPlan("", "");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(FaultPoint("journal.append"), 0);
}

TEST_F(FaultPointTest, FailsAtTheCountedOrNamedPass) {
  const struct {
    const char* spec;
    // Counted over all points: in a, b, a, b, a the second "a" is pass 3 and the second "b" is
    // pass 4.
    int failing_pass;  // 1-based pass of the sequence below that fails
    int error;
    // With a@2+ passes 3 and 5 fail, while the "b" at pass 4 still returns 0.
    bool onward;       // every later pass of the same point fails too
  } cases[] = {
      {.spec = "3:enospc", .failing_pass = 3, .error = ENOSPC, .onward = false},
      {.spec = "b:enospc", .failing_pass = 2, .error = ENOSPC, .onward = false},
      {.spec = "a@2:enospc", .failing_pass = 3, .error = ENOSPC, .onward = false},
      {.spec = "b@2:eio", .failing_pass = 4, .error = EIO, .onward = false},
      {.spec = "a@2+:eio", .failing_pass = 3, .error = EIO, .onward = true},
      {.spec = "a@1+:eio", .failing_pass = 1, .error = EIO, .onward = true},
  };
  const char* sequence[] = {"a", "b", "a", "b", "a"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    // Replacing the plan resets its counts, so each case starts again at pass 1.
    SetFaultPlan(c.spec, "");
    for (int pass = 1; pass <= 5; ++pass) {
      const bool same_point = std::string(sequence[pass - 1]) == sequence[c.failing_pass - 1];
      const bool fails = pass == c.failing_pass || (c.onward && pass > c.failing_pass && same_point);
      EXPECT_EQ(FaultPoint(sequence[pass - 1]), fails ? c.error : 0) << pass;
    }
  }
}

TEST_F(FaultPointTest, SeveralRulesEachCountTheirOwnPasses) {
  // A rule counts a pass even when another rule decides it: the "a" failed by a:eio is the first
  // of the three that a@3 waits for, so ENOSPC comes on the fifth call.
  SetFaultPlan("a:eio,b@2:enospc,a@3:enospc", "");
  const struct {
    const char* point;
    int error;
  } passes[] = {{"a", EIO}, {"b", 0}, {"a", 0}, {"b", ENOSPC}, {"a", ENOSPC}, {"b", 0}};
  for (const auto& p : passes) EXPECT_EQ(FaultPoint(p.point), p.error) << p.point;
}

TEST_F(FaultPointTest, TraceNamesEveryPassInOrder) {
  char path[] = "/tmp/kavro-trace-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  // A trace without rules is still an active plan; its passes are recorded and return 0.
  SetFaultPlan("", path);
  FaultPoint("journal.append");
  FaultPoint("handover.rename");
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "1 journal.append\n2 handover.rename\n");
  std::remove(path);
}

TEST_F(FaultPointTest, AStopKillsTheProcessAtOnce) {
  // The statement runs in a child process, so the kill spares the test runner. Should the second
  // pass return, exit(0) ends the child normally and the check fails.
  EXPECT_EXIT(
      {
        SetFaultPlan("2", "");
        FaultPoint("x");
        FaultPoint("x");
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGKILL), "");
}

}  // namespace
}  // namespace kavro
