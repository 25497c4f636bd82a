// Nodes that share the usage log but not the door directory, as nodes on
// several machines do: KAVRO.LCK lies in each door directory and keeps none
// of them out of the others' way, so only the usage log's own region lock
// keeps their lines apart, and only if no node ever creates the log by
// truncating it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bbs_dir.h"
#include "door_process.h"
#include "records.h"

namespace kavro_e2e {
namespace {

// The usage log's directory holds this many other names, as a BBS's
// directory does. A name that does not exist as written is looked for in
// any letter case, so each open and create of the missing log reads the
// whole directory first: a node that finds the log missing then creates it
// some milliseconds later, long enough for the other node to have created
// it and written its block in between, which is the moment a create that
// truncated would take that block away.
constexpr int kOtherNames = 20000;
constexpr int kRounds = 20;

struct Node {
  BbsDir door;  // the node's own door directory: KAVRO.CFG, KAVRO.LCK, the door file
  std::string caller;
  std::string door_file;
};

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

TEST(SharedUsageLogTest, NodesInSeparateDoorDirectoriesCreatingTheLogTogetherKeepBothBlocks) {
  BbsDir data;   // FPATH, shared
  BbsDir board;  // the BBS's directory, holding the one usage log
  for (int i = 0; i < kOtherNames; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "MSG%05d.TXT", i);
    board.Write(name, "");
  }
  const std::string usage = board.File("CALLERS.TMP");
  Node nodes[2];
  std::string records;
  for (int n = 0; n < 2; ++n) {
    Node& node = nodes[n];
    node.caller = n == 0 ? "CALLER ONE" : "CALLER TWO";
    node.door.Write("KAVRO.CFG", "PORT1=STDIO\r\nHOSTB=OTHER\r\nXFERS=ON\r\nFPATH=" + data.path() +
                                     "/\r\nUSAGE=" + usage + "\r\n");
    std::vector<std::string> lines = SampleDoorLines();
    lines[1] = node.caller;
    lines[8] = board.path() + "/";
    lines[23] = std::to_string(n + 1);
    node.door_file = "NODE" + std::to_string(n + 1) + ".DAT";
    node.door.WriteDoorFile(lines, node.door_file);
    // Visited earlier today: no daily lotto between the greeting and the menu.
    records += Record(node.caller, TodaysDayNumber(), 0, 10, 0);
  }
  data.Write("KAVRO.USR", records);

  int lost_rounds = 0;
  for (int round = 0; round < kRounds; ++round) {
    ::unlink(usage.c_str());
    std::unique_ptr<DoorProcess> doors[2];
    for (int n = 0; n < 2; ++n) {
      DoorOptions options;
      options.cwd = nodes[n].door.path();
      options.args = {nodes[n].door.File(nodes[n].door_file)};
      doors[n] = std::make_unique<DoorProcess>(options);
    }
    for (auto& door : doors) {
      ASSERT_TRUE(door->Expect("[y/N]")) << door->received() << door->stderr_text();
      door->Type("n");
    }
    for (auto& door : doors) ASSERT_TRUE(door->Expect("MAIN MENU >")) << door->received();
    // Both leave at the same moment, so that both reach the missing log's
    // creation together.
    for (auto& door : doors) door->Type("q");
    for (auto& door : doors) ASSERT_EQ(door->Wait(), 0) << door->stderr_text();
    std::string log = board.Read("CALLERS.TMP");
    bool whole = true;
    for (const Node& node : nodes) {
      SCOPED_TRACE(node.caller + ", round " + std::to_string(round));
      EXPECT_EQ(Count(log, "User " + node.caller + " entered KAVRO!"), 1) << log;
      EXPECT_EQ(Count(log, "User " + node.caller + " exited KAVRO."), 1) << log;
      whole = whole && Count(log, "User " + node.caller + " exited KAVRO.") == 1;
    }
    if (!whole) ++lost_rounds;
  }
  EXPECT_EQ(lost_rounds, 0) << "of " << kRounds << " rounds";
}

}  // namespace
}  // namespace kavro_e2e
