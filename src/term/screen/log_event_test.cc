// The activity log as the features write it: the node's file named by the
// settings and the caller's node, and the USLOG switch.
#include "term/screen/log_event.h"

#include <gtest/gtest.h>

#include <string>

#include "testing/temp_dir.h"
#include "testing/test_terminal.h"

namespace kavro {
namespace {

const std::string kContinuation = std::string(10, ' ') + "\xDD";

class LogEventTest : public ::testing::Test {
 protected:
  TempDir dir;
  TestTerminal t{/*remote=*/false};
  TerminalParts& v = t.visit;

  void SetUp() override {
    v.settings.FPATH = dir.prefix();
    v.caller.NodeNumber = 7;
  }
};

TEST_F(LogEventTest, TheNodesLogIsNamedByFpathAndTheNode) {
  EXPECT_EQ(ActivityLogPath(v.term), dir.prefix() + "KVRLOG.7");
}

TEST_F(LogEventTest, FollowsUslog) {
  v.settings.USLOG = false;
  LogEvent(v.term, false, "EM: Emergency Time Issued.");
  EXPECT_FALSE(dir.Exists("KVRLOG.7"));
  v.settings.USLOG = true;
  LogEvent(v.term, false, "EM: Emergency Time Issued.");
  EXPECT_EQ(dir.Read("KVRLOG.7"), kContinuation + "EM: Emergency Time Issued.\r\n");
}

}  // namespace
}  // namespace kavro
