// Synchronet's user file, as the real board wrote it: the caller's figures
// read under the record's lock, and every record that is not of the known
// layout refused with the reason.
#include "host/sbbs_user.h"

#include <gtest/gtest.h>

#include "testing/fake_clock.h"
#include "testing/board_files.h"
#include "testing/held_lock.h"
#include "testing/temp_dir.h"

namespace kavro {
namespace {

class SbbsUserTest : public testing::Test {
 protected:
  // Writes the file anew on each call, so a test can read one changed copy after another.
  SbbsUserRead Read(const std::string& bytes, int64_t number) {
    dir_.Write("user.tab", bytes);
    return ReadSbbsUser(dir_.File("user.tab"), number, clock_);
  }

  TempDir dir_;
  // Waiting for a lock is counted in slept_ms, which the lock test measures.
  FakeClock clock_;
  const std::string board_ = BoardFile("user.tab");
};

TEST_F(SbbsUserTest, ReadsTheBoardsRecords) {
  // Two whole records: number 1 at offset 0 and number 2 at offset 1000.
  ASSERT_EQ(board_.size(), 2 * kSbbsUserRecord);
  SbbsUserRead caller = Read(board_, 2);
  ASSERT_TRUE(caller.user) << caller.why;
  EXPECT_EQ(caller.user->number, 2);
  EXPECT_EQ(caller.user->alias, "Johnny");
  EXPECT_EQ(caller.user->name, "John Doe");
  EXPECT_EQ(caller.user->minute_bank, 30u);
  // Fields 56 and 57 added, 20725760 in all, the allowance the drop file tests expect.
  EXPECT_EQ(caller.user->credits, 10485760u + 10240000u) << "credits and free credits";
  EXPECT_EQ(caller.user->bytes_today, 5000u);
  SbbsUserRead sysop = Read(board_, 1);
  ASSERT_TRUE(sysop.user) << sysop.why;
  EXPECT_EQ(sysop.user->alias, "Sysop");
  EXPECT_EQ(sysop.user->minute_bank, 0u);
  EXPECT_EQ(SbbsUserFile("/sbbs/data/"), "/sbbs/data/user/user.tab");
  EXPECT_EQ(SbbsUserFile("/sbbs/data"), "/sbbs/data/user/user.tab");
}

TEST_F(SbbsUserTest, FiguresOfAnyWidthTheHostWrites) {
  // Field 58 is the minute bank and 56 the credits. The credits are already UINT64_MAX, so adding
  // the 10240000 free credits would wrap round to 10239999; the parser holds the sum at UINT64_MAX
  // instead.
  std::string file = WithUserField(WithUserField(board_, 2, 58, "4294967295"), 2, 56, "18446744073709551615");
  SbbsUserRead read = Read(file, 2);
  ASSERT_TRUE(read.user) << read.why;
  EXPECT_EQ(read.user->minute_bank, 4294967295u);
  EXPECT_EQ(read.user->credits, UINT64_MAX) << "added up as the host adds them, held at the top";
}

TEST_F(SbbsUserTest, ARecordOfAnotherLayoutIsRefusedWithTheReason) {
  std::string no_line_feed = board_;
  // Byte 1999, the last of record 2.
  no_line_feed[2 * kSbbsUserRecord - 1] = '\t';
  // Right in size and line feed, so it passes the first check, but without a tab Fields finds no
  // field at all.
  std::string few_fields = board_.substr(0, kSbbsUserRecord) + std::string(kSbbsUserRecord - 1, ' ') + "\n";
  // Each file breaks one rule and the reason names it. The number past 64 bits has 21 digits and
  // Count stops at 20; the deleted user's 20026917 is hexadecimal and its last digit, 7, has bit 1
  // set; 1,500 bytes leave only half of record 2; number 0 is turned away before the file is
  // opened.
  const struct {
    std::string label;
    std::string file;
    int64_t number;
    std::string why;
  } cases[] = {
      {"another user's record", WithUserField(board_, 2, 0, "3"), 2, "record 2 holds user \"3\""},
      {"a bank in hexadecimal", WithUserField(board_, 2, 58, "0x1e"), 2,
       "record 2 holds a figure that is not a number"},
      {"a negative count", WithUserField(board_, 2, 66, "-5000"), 2, "record 2 holds a figure that is not a number"},
      {"a figure past 64 bits", WithUserField(board_, 2, 57, "184467440737095516160"), 2,
       "record 2 holds a figure that is not a number"},
      {"a deleted user", WithUserField(board_, 2, 16, "20026917"), 2, "user 2 is deleted"},
      {"no line feed at the record's end", no_line_feed, 2, "record 2 is not 1,000 bytes ended by a line feed"},
      {"fewer fields than the layout", few_fields, 2, "record 2 has too few fields"},
      {"a record cut short", board_.substr(0, 1500), 2, "the user file has no whole record 2"},
      {"no such record", board_, 3, "the user file has no whole record 3"},
      {"no user number", board_, 0, "the drop file gives no user number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SbbsUserRead read = Read(c.file, c.number);
    EXPECT_FALSE(read.user);
    EXPECT_EQ(read.why, c.why);
  }
  // Read would create the file, so ReadSbbsUser is called directly on a name that is not there.
  SbbsUserRead missing = ReadSbbsUser(dir_.File("none.tab"), 2, clock_);
  EXPECT_FALSE(missing.user);
  EXPECT_EQ(missing.why, "the user file cannot be opened");
}

// Synchronet writes a record under an exclusive lock on its 1,000 bytes:
// the door waits for it at most the record locks' bound, and another
// record's lock holds nothing up.
TEST_F(SbbsUserTest, ARecordIsReadOnlyOutsideTheHostsWriteLock) {
  dir_.Write("user.tab", board_);
  {
    // Covers bytes 1000 to 1999, record 2 exactly, until the end of this block.
    LockHeldElsewhere writer(dir_.File("user.tab"), kSbbsUserRecord, kSbbsUserRecord);
    // Without the lock in force the read below would succeed and show nothing about waiting.
    ASSERT_TRUE(writer.held());
    SbbsUserRead read = ReadSbbsUser(dir_.File("user.tab"), 2, clock_);
    EXPECT_FALSE(read.user);
    EXPECT_EQ(read.why, "record 2 cannot be read (DOS error 33)");
    // The read keeps trying for about three seconds before it gives up; the upper limit catches a
    // wait that runs past its bound.
    EXPECT_GE(clock_.slept_ms(), 3000);
    EXPECT_LE(clock_.slept_ms(), 3010);
  }
  // Bytes 0 to 999 are record 1, which does not overlap the range read for user 2.
  LockHeldElsewhere other(dir_.File("user.tab"), 0, kSbbsUserRecord);
  ASSERT_TRUE(other.held());
  SbbsUserRead read = ReadSbbsUser(dir_.File("user.tab"), 2, clock_);
  ASSERT_TRUE(read.user) << read.why;
  EXPECT_EQ(read.user->minute_bank, 30u);
}

}  // namespace
}  // namespace kavro
