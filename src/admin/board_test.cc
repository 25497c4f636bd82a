#include "admin/board.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace kavro {
namespace {

// KAVRO.CFG read by the door's rules for the keys the tool uses.
TEST(Board, KavroCfgIsReadAsTheDoorReadsIt) {
  const struct {
    const char* cfg;
    const char* fpath;  // after the door directory
    const char* usage;  // "" for none
    int mdays;
  } cases[] = {
      {"", "", "", 30},
      {"FPATH=DATA\r\nUSAGE=LOGS/CALLERS.LOG\r\nMDAYS=14\r\n", "DATA/", "LOGS/CALLERS.LOG", 14},
      {"FPATH=/var/lib/kavro\r\nUSAGE=/bbs/CALLERS.TMP ; the BBS's\r\n", "/var/lib/kavro/", "/bbs/CALLERS.TMP", 30},
      {"  FPATH=A\r\nFPATH=B\r\n", "B/", "", 30},
      {"fpath=A\r\nFPATH =B\r\nUSAGE=ABC\r\nMDAYS=x\r\n", "", "", 30},
      {"MDAYS=286\r\n", "", "", 30},  // the low byte of 286
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cfg);
    TempDir dir;
    dir.Write("kavro.cfg", c.cfg);  // found whatever the letter case
    const Board board = LoadBoard(dir.path(), "");
    const std::string expected = c.fpath[0] == '/' ? c.fpath : dir.prefix() + c.fpath;
    EXPECT_EQ(board.fpath, expected);
    EXPECT_EQ(board.usage, *c.usage ? (c.usage[0] == '/' ? c.usage : dir.prefix() + c.usage) : "");
    EXPECT_EQ(board.MDAYS, c.mdays);
  }
}

TEST(Board, AFileTooBigForAnyConfigurationCountsAsNone) {
  TempDir dir;
  dir.Write("KAVRO.CFG", "FPATH=DATA\r\n" + std::string(2u << 20, ';'));
  const Board board = LoadBoard(dir.path(), "/x/LOG");
  EXPECT_FALSE(board.config_found);
  EXPECT_EQ(board.fpath, dir.prefix());
  EXPECT_EQ(board.usage, "/x/LOG");
}

}  // namespace
}  // namespace kavro
