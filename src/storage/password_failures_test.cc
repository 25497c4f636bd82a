// KAVRO.PWF on real files: the record laid out byte for byte, one count per
// group and caller, the reset, another node's lock, a record cut short by a
// crash, and many nodes counting for one caller at once.
#include "storage/password_failures.h"

#include <gtest/gtest.h>

#include <string>

#include "storage/record_file.h"
#include "testing/fake_clock.h"
#include "testing/held_lock.h"
#include "testing/nodes.h"
#include "testing/temp_dir.h"
#include "util/clock.h"
#include "util/dos_error.h"

namespace kavro {
namespace {

// A record built by hand from the documented layout.
std::string Record(const std::string& group, const std::string& caller, uint32_t count,
                   int64_t last_ms) {
  std::string bytes(64, '\0');
  bytes[0] = static_cast<char>(group.size());
  bytes.replace(1, group.size(), group);
  bytes[15] = static_cast<char>(caller.size());
  bytes.replace(16, caller.size(), caller);
  for (int i = 0; i < 4; ++i) bytes[52 + i] = static_cast<char>(count >> (8 * i));
  for (int i = 0; i < 8; ++i)
    bytes[56 + i] = static_cast<char>(static_cast<uint64_t>(last_ms) >> (8 * i));
  return bytes;
}

class PasswordFailuresTest : public ::testing::Test {
 protected:
  TempDir dir;
  FakeClock clock;
  std::string pwf = dir.File("KAVRO.PWF");

  uint32_t Count(const std::string& group, const std::string& caller) {
    PasswordFailures read = ReadPasswordFailures(pwf, group, caller, clock);
    EXPECT_EQ(read.error, 0);
    return read.count;
  }
};

TEST_F(PasswordFailuresTest, EachGroupAndCallerIsCountedInARecordOfItsOwn) {
  EXPECT_EQ(Count("ALPHA", "JOHN DOE"), 0u);
  EXPECT_FALSE(dir.Exists("KAVRO.PWF"));  // reading creates nothing

  EXPECT_EQ(AddPasswordFailure(pwf, "ALPHA", "JOHN DOE", 1000, clock).count, 1u);
  EXPECT_EQ(AddPasswordFailure(pwf, "ALPHA", "ANN", 2000, clock).count, 1u);
  EXPECT_EQ(AddPasswordFailure(pwf, "BETA", "JOHN DOE", 3000, clock).count, 1u);
  const PasswordFailures again = AddPasswordFailure(pwf, "ALPHA", "JOHN DOE", 4000, clock);
  EXPECT_EQ(again.error, 0);
  EXPECT_EQ(again.count, 2u);
  EXPECT_EQ(again.last_ms, 4000);
  EXPECT_EQ(dir.Read("KAVRO.PWF"), Record("ALPHA", "JOHN DOE", 2, 4000) +
                                       Record("ALPHA", "ANN", 1, 2000) +
                                       Record("BETA", "JOHN DOE", 1, 3000));
  // Names are compared exactly.
  EXPECT_EQ(Count("ALPHA", "John Doe"), 0u);

  // A right password sets the pair's count back to 0 in its place.
  EXPECT_EQ(ClearPasswordFailures(pwf, "ALPHA", "JOHN DOE", clock), 0);
  EXPECT_EQ(dir.Read("KAVRO.PWF").substr(0, 64), Record("ALPHA", "JOHN DOE", 0, 4000));
  EXPECT_EQ(Count("ALPHA", "ANN"), 1u);
  EXPECT_EQ(AddPasswordFailure(pwf, "ALPHA", "JOHN DOE", 5000, clock).count, 1u);
  EXPECT_EQ(dir.Read("KAVRO.PWF").size(), 3 * 64u);

  // A pair with no record: nothing is written, and no file is made.
  const std::string before = dir.Read("KAVRO.PWF");
  EXPECT_EQ(ClearPasswordFailures(pwf, "GAMMA", "JOHN DOE", clock), 0);
  EXPECT_EQ(dir.Read("KAVRO.PWF"), before);
  EXPECT_EQ(ClearPasswordFailures(dir.File("NONE.PWF"), "ALPHA", "ANN", clock), 0);
  EXPECT_FALSE(dir.Exists("NONE.PWF"));
}

TEST_F(PasswordFailuresTest, NamesLongerThanTheirFieldsAreNeverCut) {
  EXPECT_EQ(AddPasswordFailure(pwf, "ALPHA", std::string(36, 'Q'), 1000, clock).error, 0);
  EXPECT_EQ(AddPasswordFailure(pwf, "ALPHA", std::string(37, 'Q'), 2000, clock).error,
            kDosAccessDenied);
  EXPECT_EQ(AddPasswordFailure(pwf, std::string(15, 'G'), "ANN", 2000, clock).error,
            kDosAccessDenied);
  EXPECT_EQ(Count("ALPHA", std::string(37, 'Q')), 0u);
  EXPECT_EQ(Count("ALPHA", std::string(36, 'Q')), 1u);
}

TEST_F(PasswordFailuresTest, ARecordAnotherNodeKeepsLockedFailsTheChangeAfterTheBound) {
  EXPECT_EQ(AddPasswordFailure(pwf, "ALPHA", "ANN", 1000, clock).error, 0);
  EXPECT_EQ(AddPasswordFailure(pwf, "ALPHA", "JOHN DOE", 1000, clock).error, 0);
  const std::string before = dir.Read("KAVRO.PWF");
  LockHeldElsewhere other(pwf, 64, 64);
  ASSERT_TRUE(other.held());
  EXPECT_EQ(AddPasswordFailure(pwf, "ALPHA", "JOHN DOE", 2000, clock).error, kDosLockViolation);
  EXPECT_EQ(ClearPasswordFailures(pwf, "ALPHA", "JOHN DOE", clock), kDosLockViolation);
  EXPECT_EQ(ReadPasswordFailures(pwf, "ALPHA", "JOHN DOE", clock).error, kDosLockViolation);
  EXPECT_GE(clock.slept_ms(), 3 * kLockWaitMs);
  EXPECT_EQ(dir.Read("KAVRO.PWF"), before);
  // Once the lock is gone the change counts from what the file holds.
  other.Release();
  EXPECT_EQ(AddPasswordFailure(pwf, "ALPHA", "JOHN DOE", 3000, clock).count, 2u);
}

TEST_F(PasswordFailuresTest, APartialRecordLeftByACrashIsNoRecordAndIsWrittenOver) {
  dir.Write("KAVRO.PWF", Record("ALPHA", "ANN", 4, 1000) +
                             Record("ALPHA", "JOHN DOE", 9, 1000).substr(0, 40));
  EXPECT_EQ(Count("ALPHA", "JOHN DOE"), 0u);
  EXPECT_EQ(AddPasswordFailure(pwf, "ALPHA", "JOHN DOE", 2000, clock).count, 1u);
  EXPECT_EQ(dir.Read("KAVRO.PWF"),
            Record("ALPHA", "ANN", 4, 1000) + Record("ALPHA", "JOHN DOE", 1, 2000));
}

TEST_F(PasswordFailuresTest, NodesCountingForOneCallerAtOnceCountEveryWrongPassword) {
  constexpr int kNodes = 8;
  constexpr int kEach = 25;
  const std::vector<int> codes = RunNodes(kNodes, [&](int node) {
    // Real nodes contend for real time: a fake clock's sleeps pass at once,
    // and under load the lock's bound would run out before a holder lets go.
    SystemClock own;
    for (int i = 0; i < kEach; ++i) {
      // Every node makes the pair's record if none is there yet.
      if (AddPasswordFailure(pwf, "ALPHA", "JOHN DOE", node, own).error != 0) return 1;
      if (AddPasswordFailure(pwf, "ALPHA", "NODE " + std::to_string(node), i, own).error != 0)
        return 1;
    }
    return 0;
  });
  EXPECT_EQ(codes, std::vector<int>(kNodes, 0));
  EXPECT_EQ(Count("ALPHA", "JOHN DOE"), uint32_t{kNodes * kEach});
  for (int node = 0; node < kNodes; ++node)
    EXPECT_EQ(Count("ALPHA", "NODE " + std::to_string(node)), uint32_t{kEach});
  EXPECT_EQ(dir.Read("KAVRO.PWF").size(), (kNodes + 1) * 64u);  // one record per pair
}

TEST(LocalCalendarMs, CountsTheClocksDateAndTimeFrom1970) {
  FakeClock clock;
  clock.Set(1970, 1, 1, 0, 0, 0);
  EXPECT_EQ(LocalCalendarMs(clock), 0);
  clock.Set(2026, 12, 22, 12, 0, 1);
  clock.Advance(0, 250);
  // 20809 days from 1970-01-01 to 2026-12-22.
  EXPECT_EQ(LocalCalendarMs(clock), 20809LL * 86400000 + 12 * 3600000 + 1250);
  clock.Set(2024, 2, 29, 23, 59, 59);
  const int64_t leap = LocalCalendarMs(clock);
  clock.Advance(1);
  EXPECT_EQ(LocalCalendarMs(clock) - leap, 1000);  // into 1 March
}

}  // namespace
}  // namespace kavro
