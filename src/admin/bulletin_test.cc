/*
 * Checks the bulletin's bytes and the way its file is replaced on disk. The text tests feed one
 * fixed set of facts to BulletinText, comparing the plain form in full and the coloured form by
 * its ends and its control bytes. The file tests run WriteFileBeside in a temporary directory,
 * looking at content, mode, owner and what is left behind. The ownership test needs root and skips
 * itself otherwise.
 */
#include "admin/bulletin.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "testing/temp_dir.h"

namespace kavro {
namespace {

BulletinFacts Facts() {
  BulletinFacts facts;
  facts.today = 20261222;
  AccountRow saver;
  saver.name = "ANN\x1b[2J";  // a name is shown, never obeyed
  saver.minutes = 1200;
  // 1200 and 34 make the 1,234 the plain text expects, which also exercises the comma.
  saver.market_minutes = 34;
  facts.savers = {saver};
  facts.jackpot = 5000;
  facts.winner = "BOB";
  facts.win = {250, 20261220101500, "CY", false, Game::kSuperLotto};
  return facts;
}

TEST(Bulletin, PlainTextForAsciiCallers) {
  const std::string rule(60, '\xC4');
  // ESC is shown as "^[", so the name takes 8 columns and 32 spaces fill it to 40; the space after
  // them is the separator before the number.
  EXPECT_EQ(BulletinText(Facts(), false),
            "KAVRO Bank Bulletin  2026-12-22\r\n" + rule + "\r\n"
            "The richest savers\r\n"
            "  1. ANN^[[2J" + std::string(32, ' ') + " 1,234 minute(s)\r\n"
            "\r\n"
            "The jackpot: 5,000 minute(s)\r\n"
            "Its last winner: BOB\r\n"
            "\r\n"
            "The week's biggest win: CY won 250 minute(s) at Super Lotto, 2026-12-20\r\n" +
                rule + "\r\n");
}

TEST(Bulletin, ColoursAreTheDoorsSequences) {
  const std::string text = BulletinText(Facts(), true);
  // 33 bytes are a 7-byte sequence, the 19 letters and spaces of the title, and another 7-byte
  // sequence.
  EXPECT_EQ(text.substr(0, 33), "\x1b[1;33mKAVRO Bank Bulletin\x1b[0;37m");
  EXPECT_EQ(text.substr(text.size() - 9), "\x1b[0;37m\r\n");
  // No control byte but ESC in the colour sequences, CR and LF.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 32 && b != '\r' && b != '\n') {
      // A colour sequence is ESC, "[", one digit, ";", so offsets 1 and 3 tell it from an ESC that
      // came in with a name.
      EXPECT_TRUE(b == 27 && text[i + 1] == '[' && text[i + 3] == ';') << i;
    }
  }
}

TEST(Bulletin, WrittenBesideKeepingTheModeAndNeverThroughALink) {
  TempDir dir;
  dir.Write("B.ANS", "old");
  // 0640 differs from the 0600 that mkstemp gives, so the check below passes only if the old mode
  // was carried over.
  ASSERT_EQ(chmod(dir.File("B.ANS").c_str(), 0640), 0);
  std::string why;
  ASSERT_EQ(WriteFileBeside(dir.File("B.ANS"), "new", &why), 0) << why;
  EXPECT_EQ(dir.Read("B.ANS"), "new");
  struct stat st;
  ASSERT_EQ(stat(dir.File("B.ANS").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  dir.Write("target", "kept");
  ASSERT_EQ(symlink(dir.File("target").c_str(), dir.File("L.ANS").c_str()), 0);
  EXPECT_NE(WriteFileBeside(dir.File("L.ANS"), "new", &why), 0);
  EXPECT_NE(why.find("symbolic link"), std::string::npos);
  EXPECT_EQ(dir.Read("target"), "kept");
  // Nothing is left beside it.
  int files = 0;
  // is_regular_file() follows links, so L.ANS would be counted through its target without the
  // second test. A leftover temporary file would make the sum 3.
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file() && !e.is_symlink() ? 1 : 0;
  EXPECT_EQ(files, 2);  // B.ANS and target
}

}  // namespace
}  // namespace kavro

namespace kavro {
namespace {

// Root writing the bulletin of a board another user owns leaves the file
// that user's.
TEST(Bulletin, RootKeepsTheOwnerOfTheFileItReplaces) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
  TempDir dir;
  dir.Write("B.ANS", "old");
  // The ids need no matching user or group on the machine, as chown takes bare numbers.
  ASSERT_EQ(chown(dir.File("B.ANS").c_str(), 12345, 23456), 0);
  ASSERT_EQ(chmod(dir.File("B.ANS").c_str(), 0604), 0);
  std::string why;
  ASSERT_EQ(WriteFileBeside(dir.File("B.ANS"), "new", &why), 0) << why;
  struct stat st;
  ASSERT_EQ(stat(dir.File("B.ANS").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 12345u);
  EXPECT_EQ(st.st_gid, 23456u);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_EQ(dir.Read("B.ANS"), "new");
}

}  // namespace
}  // namespace kavro
