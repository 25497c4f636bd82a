// Whole records under byte-range locks: the lock's bounded wait, the reads
// that stop at the end of the file, a full disk, and a partial tail record.
#include "storage/record_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "storage/record_file.h"
#include "testing/scripted_clock.h"
#include "testing/temp_dir.h"
#include "util/dos_error.h"
#include "util/unique_fd.h"

namespace kavro {
namespace {

class RecordFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  ScriptedClock clock;
  UniqueFd Open() const {
    return UniqueFd(open(dir.File("R.DAT").c_str(), O_RDWR | O_CREAT, 0644));
  }
};

TEST_F(RecordFileTest, ALockHeldElsewhereIsWaitedForUpToTheBound) {
  UniqueFd mine = Open();
  UniqueFd other = Open();
  ASSERT_EQ(TryLockRegion(other.get(), RangeLock::kExclusive, 0, 10), 0);
  {
    ScopedRangeLock lock(mine.get(), RangeLock::kExclusive, 5, 10, clock);
    EXPECT_EQ(lock.result(), kDosLockViolation);
    EXPECT_EQ(clock.slept_ms(), kLockWaitMs);
  }
  // A range beside the held one is taken at once, and released at the end
  // of its guard so the other descriptor can take it.
  {
    ScopedRangeLock lock(mine.get(), RangeLock::kExclusive, 10, 10, clock);
    EXPECT_EQ(lock.result(), 0);
    EXPECT_EQ(TryLockRegion(other.get(), RangeLock::kExclusive, 10, 10), kDosLockViolation);
  }
  EXPECT_EQ(TryLockRegion(other.get(), RangeLock::kExclusive, 10, 10), 0);
}

// The test clock does not really wait: the wait tries again after each of
// its pauses and finds the range let go.
TEST_F(RecordFileTest, TheWaitEndsAtTheFirstLookAfterTheOtherNodeLetsGo) {
  UniqueFd mine = Open();
  UniqueFd other = Open();
  ASSERT_EQ(TryLockRegion(other.get(), RangeLock::kExclusive, 0, 10), 0);
  int pauses = 0;
  clock.on_sleep = [&](int) {
    if (++pauses == 2) {
      EXPECT_EQ(UnlockRegion(other.get(), 0, 10), 0);
    }
  };
  ScopedRangeLock lock(mine.get(), RangeLock::kShared, 0, 10, clock);
  EXPECT_EQ(lock.result(), 0);
  EXPECT_EQ(pauses, 2);
  EXPECT_EQ(TryLockRegion(other.get(), RangeLock::kExclusive, 0, 10), kDosLockViolation);
}

TEST_F(RecordFileTest, ReadsStopAtTheEndAndCountOnlyWholeRecords) {
  UniqueFd fd = Open();
  ASSERT_EQ(WriteAt(fd.get(), "ABCDEFGHIJ", 10, 0), 0);
  char bytes[8] = {};
  std::size_t got = 99;
  ASSERT_EQ(ReadAt(fd.get(), bytes, sizeof bytes, 4, &got), 0);
  EXPECT_EQ(got, 6u);
  EXPECT_EQ(std::string(bytes, got), "EFGHIJ");
  ASSERT_EQ(ReadAt(fd.get(), bytes, sizeof bytes, 10, &got), 0);
  EXPECT_EQ(got, 0u);

  int64_t count = -1;
  ASSERT_EQ(CountRecords(fd.get(), 4, &count), 0);
  EXPECT_EQ(count, 2);  // the last two bytes are half a record
}

TEST_F(RecordFileTest, FailuresComeBackAsDosCodes) {
  UniqueFd full(open("/dev/full", O_WRONLY));
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(WriteAt(full.get(), "x", 1, 0), kDosDiskWriteError);

  UniqueFd write_only(open(dir.File("W.DAT").c_str(), O_WRONLY | O_CREAT, 0644));
  char byte;
  std::size_t got = 0;
  EXPECT_EQ(ReadAt(write_only.get(), &byte, 1, 0, &got), kDosDiskReadError);
  int64_t count = 0;
  EXPECT_EQ(CountRecords(-1, 4, &count), kDosDiskReadError);
}

}  // namespace
}  // namespace kavro
