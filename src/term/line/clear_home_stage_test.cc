// Every clear screen the caller gets is followed by the cursor home.
#include "term/line/clear_home_stage.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kavro {
namespace {

TEST(ClearHomeStageTest, EveryClearIsFollowedByHome) {
  // ESC [12J matches two bytes and stops at the 1, while ESC [2K matches three and stops at the K;
  // both fall back to no match. A second ESC counts as the first byte of a new clear instead.
  const struct {
    const char* name;
    std::vector<std::string> blocks;
    std::string out;
  } cases[] = {
      {"the door's clear", {"\x1b[2J"}, "\x1b[2J\x1b[H"},
      {"two clears in a display file", {"a\x1b[2Jb\x1b[2J"}, "a\x1b[2J\x1b[Hb\x1b[2J\x1b[H"},
      {"a clear cut by a block boundary", {"xx\x1b[", "2Jyy"}, "xx\x1b[2J\x1b[Hyy"},
      {"cut after the ESC", {"\x1b", "[2J"}, "\x1b[2J\x1b[H"},
      {"other sequences untouched", {"\x1b[1;33m\x1b[K\x1b[J\x1b[12J\x1b[2K"},
       "\x1b[1;33m\x1b[K\x1b[J\x1b[12J\x1b[2K"},
      {"an ESC inside a started clear starts it again", {"\x1b[\x1b[2J"},
       "\x1b[\x1b[2J\x1b[H"},
      {"code page 437 text passes", {"\xC9\xCD\xBB"}, "\xC9\xCD\xBB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new stage for each case keeps a half-matched clear from leaking into the next one, while
    // the blocks of one case share it.
    ClearHomeStage stage;
    std::string out;
    for (const std::string& block : c.blocks) stage.Apply(block, out);
    EXPECT_EQ(out, c.out);
  }
}

TEST(ClearHomeStageTest, WorksInTheGatherBuffer) {
  std::vector<std::string> writes;
  // Each write is kept as a string of its own, so the test can check their number as well as the
  // bytes.
  OutBuffer out([&writes](std::string_view b) {
    writes.emplace_back(b);
    return true;
  }, 8);
  ClearHomeStage stage;
  out.AddStage(&stage);
  out.Append("abcdef\x1b[");  // fills the buffer: the clear straddles its write
  out.Append("2Jmenu");
  out.Flush();
  std::string all;
  for (const std::string& w : writes) all += w;
  EXPECT_EQ(all, "abcdef\x1b[2J\x1b[Hmenu");
  // The output is 17 bytes with the home added, more than two buffers of 8, and still only two
  // writes are expected.
  EXPECT_EQ(writes.size(), 2u);
}

}  // namespace
}  // namespace kavro
