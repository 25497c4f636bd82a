// The waits after wrong group passwords with a hand-set clock and a real
// KAVRO.PWF: doubling from one second per group and caller, the cap at five
// minutes, the reset by a right password, and what is left of a wait when
// the next password is typed.
#include "bank/password_waits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/password_failures.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

namespace kavro {
namespace {

TEST(WaitAfterWrongPasswords, DoublesFromOneSecondUpToFiveMinutes) {
  const std::vector<std::pair<uint32_t, int64_t>> cases = {
      {0, 0},           {1, 1000},        {2, 2000},        {3, 4000},   {4, 8000},
      {8, 128000},      {9, 256000},      {10, 300000},     {11, 300000}, {1000, 300000},
      {UINT32_MAX, 300000},
  };
  for (const auto& [count, wait] : cases) EXPECT_EQ(WaitAfterWrongPasswords(count), wait) << count;
}

class PasswordWaitsTest : public ::testing::Test {
 protected:
  TempDir dir;
  FakeClock clock;
  std::string pwf = dir.File("KAVRO.PWF");

  PasswordWaits For(const std::string& group, const std::string& caller) {
    return PasswordWaits(pwf, group, caller, clock);
  }
  // One try at the prompt: what was left to wait before the check, then
  // the wrong password's own wait, served at once.
  int64_t WrongTry(const std::string& group, const std::string& caller) {
    PasswordWaits waits = For(group, caller);
    const std::optional<int64_t> left = waits.LeftBeforeCheck();
    EXPECT_EQ(left, 0);
    const int64_t wait = waits.AfterWrong();
    clock.Advance(0, static_cast<int>(wait));
    return wait;
  }
};

TEST_F(PasswordWaitsTest, EachWrongPasswordOfAGroupAndCallerDoublesTheirWait) {
  clock.Set(2026, 12, 22, 23, 59, 0);  // the waits run past midnight
  std::vector<int64_t> waits;
  for (int i = 0; i < 4; ++i) waits.push_back(WrongTry("ALPHA", "JOHN DOE"));
  EXPECT_EQ(waits, (std::vector<int64_t>{1000, 2000, 4000, 8000}));
  // Another caller of the group, and the caller in another group, start
  // from one second.
  EXPECT_EQ(WrongTry("ALPHA", "ANN"), 1000);
  EXPECT_EQ(WrongTry("BETA", "JOHN DOE"), 1000);
  EXPECT_EQ(WrongTry("ALPHA", "JOHN DOE"), 16000);
}

TEST_F(PasswordWaitsTest, TheWaitStopsGrowingAtFiveMinutes) {
  std::vector<int64_t> waits;
  for (int i = 0; i < 12; ++i) waits.push_back(WrongTry("ALPHA", "JOHN DOE"));
  EXPECT_EQ(waits[8], 256000);
  EXPECT_EQ(waits[9], 300000);
  EXPECT_EQ(waits[11], 300000);
}

TEST_F(PasswordWaitsTest, ARightPasswordStartsTheCountAgainForThatGroupAndCallerOnly) {
  for (int i = 0; i < 3; ++i) WrongTry("ALPHA", "JOHN DOE");
  WrongTry("ALPHA", "ANN");
  WrongTry("ALPHA", "ANN");
  PasswordWaits right = For("ALPHA", "JOHN DOE");
  EXPECT_EQ(right.LeftBeforeCheck(), 0);
  EXPECT_EQ(right.AfterRight(), 0);
  EXPECT_EQ(WrongTry("ALPHA", "JOHN DOE"), 1000);
  EXPECT_EQ(WrongTry("ALPHA", "ANN"), 4000);
}

TEST_F(PasswordWaitsTest, AWaitCutShortIsServedBeforeTheNextPasswordIsChecked) {
  WrongTry("ALPHA", "JOHN DOE");
  WrongTry("ALPHA", "JOHN DOE");
  // The third wrong one begins a wait of 4 s; the caller hangs up after
  // 1.5 s and calls again (or types on another node).
  EXPECT_EQ(For("ALPHA", "JOHN DOE").AfterWrong(), 4000);
  clock.Advance(1, 500);
  EXPECT_EQ(For("ALPHA", "JOHN DOE").LeftBeforeCheck(), 2500);
  EXPECT_EQ(For("ANN'S GROUP", "JOHN DOE").LeftBeforeCheck(), 0);
  clock.Advance(2, 500);
  EXPECT_EQ(For("ALPHA", "JOHN DOE").LeftBeforeCheck(), 0);
  // A clock set back an hour, or a time in the file from the future,
  // never makes the wait longer than it is.
  clock.Advance(-3600);
  EXPECT_EQ(For("ALPHA", "JOHN DOE").LeftBeforeCheck(), 4000);
}

TEST_F(PasswordWaitsTest, AFileThatCannotBeReadChecksNoPassword) {
  std::filesystem::create_directory(dir.File("KAVRO.PWF"));
  PasswordWaits waits = For("ALPHA", "JOHN DOE");
  EXPECT_EQ(waits.LeftBeforeCheck(), std::nullopt);
  // Nor written: the wait follows the count read, plus one.
  EXPECT_EQ(waits.AfterWrong(), 1000);
}

}  // namespace
}  // namespace kavro
