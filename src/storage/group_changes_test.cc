// The group menu's own changes of a record: the day's interest once per day
// whichever node comes first, the last caller's name, the password's new
// digest, and passes and deposits from many nodes at once losing nothing.
#include "storage/group_changes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "storage/group_transfer.h"
#include "storage/password.h"
#include "testing/fake_clock.h"
#include "testing/group_records.h"
#include "testing/nodes.h"
#include "testing/temp_dir.h"
#include "util/clock.h"

namespace kavro {
namespace {

// Checks the changes a group record goes through by storing encoded records in a temporary file,
// making a change through a GroupPlace and reading the file back. The single-node tests play
// another node by storing the file again, or making a second change, between two steps of the
// caller. The last two tests run sixteen nodes against one file and judge the final record
// together with the code each node returns. Expected balances come from Grown, which computes the
// interest separately, so its rate and rounding have to agree with CreditGroupDay.
constexpr double kRate = 0.05;

// The rate is per week and compounds continuously, so a day adds kRate / 7 to the exponent: 10000
// over 10 days is 10000 * e^0.0714 = 10740.4, rounded to 10740. Zero days give the balance back
// unchanged.
int32_t Grown(int32_t balance, int days) {
  return static_cast<int32_t>(std::llround(balance * std::exp(kRate / 7.0 * days)));
}

// The year-end case wraps at 365 days: from day 360 to day 5 is 365 - 360 + 5 = 10. The undated
// record must count 0 days, not 150, and still take today's date.
TEST(CreditGroupDayTest, CountsTheDaysSinceTheLastAccessAndCreditsBothBalances) {
  struct Case {
    const char* what;
    uint16_t last, today;
    uint16_t days;
  } cases[] = {
      {.what = "across the year end", .last = 360, .today = 5, .days = 10},
      {.what = "the same day", .last = 200, .today = 200, .days = 0},
      {.what = "a week", .last = 100, .today = 107, .days = 7},
      {.what = "no date yet", .last = 0, .today = 150, .days = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GroupRecord group = Group("ALPHA", 10000, 20000);
    group.LastAccessDay = c.last;
    EXPECT_EQ(CreditGroupDay(group, c.today, kRate), c.days);
    EXPECT_EQ(group.Minutes, Grown(10000, c.days));
    EXPECT_EQ(group.Bytes, Grown(20000, c.days));
    EXPECT_EQ(group.LastAccessDay, c.today);
  }
}

// ALPHA is the second record, behind OTHER with its 7 minutes, so a write at the wrong offset
// would show up in OTHER.
class GroupChangesTest : public ::testing::Test {
 protected:
  TempDir dir;
  FakeClock clock;
  // Initialized from dir, so it must stay declared after it.
  GroupPlace place{dir.File("KAVRO.GRP"), 1, "ALPHA"};

  void Store(GroupRecord alpha) {
    dir.Write("KAVRO.GRP", Encoded(Group("OTHER", 7)) + Encoded(alpha));
  }
  GroupRecord Alpha() const { return GroupIn(dir.Read("KAVRO.GRP"), 1); }
};

TEST_F(GroupChangesTest, TheFirstPassOfADayCreditsItAndLaterPassesFromAnyNodeDoNot) {
  GroupRecord alpha = Group("ALPHA", 10000, 500);
  alpha.LastAccessDay = 360;
  alpha.LastAccessedBy = "ANN";
  Store(alpha);
  GroupPass first = PassGroupMenu(place, 5, kRate, clock);
  EXPECT_TRUE(first.updated.written);
  EXPECT_EQ(first.days, 10);
  EXPECT_EQ(first.updated.record.Minutes, Grown(10000, 10));
  EXPECT_EQ(first.updated.record.LastAccessedBy, "ANN");
  EXPECT_EQ(Alpha().Minutes, Grown(10000, 10));
  EXPECT_EQ(Alpha().Bytes, Grown(500, 10));
  EXPECT_EQ(Alpha().LastAccessDay, 5);

  const std::string after_first = dir.Read("KAVRO.GRP");
  GroupPass second = PassGroupMenu(place, 5, kRate, clock);
  // A declined change is reported as found but not written, which tells a repeated pass apart from
  // a group that is gone.
  EXPECT_FALSE(second.updated.written);
  EXPECT_TRUE(second.updated.found);
  EXPECT_EQ(second.days, 0);
  EXPECT_EQ(second.updated.record.Minutes, Grown(10000, 10));
  EXPECT_EQ(dir.Read("KAVRO.GRP"), after_first);
  EXPECT_EQ(GroupIn(after_first, 0).Minutes, 7);
}

TEST_F(GroupChangesTest, APassOverAnotherNodesDepositKeepsTheDeposit) {
  GroupRecord alpha = Group("ALPHA", 100);
  alpha.LastAccessDay = 10;
  Store(alpha);
  // GroupPlace carries no balance, so the pass can credit interest only on what the file holds:
  // 700 over 7 days becomes 736, not 100 grown to 105.
  alpha.Minutes = 700;  // another node's deposit since this caller's last look
  Store(alpha);
  GroupPass pass = PassGroupMenu(place, 17, kRate, clock);
  EXPECT_EQ(pass.updated.record.Minutes, Grown(700, 7));
  EXPECT_EQ(Alpha().Minutes, Grown(700, 7));
}

TEST_F(GroupChangesTest, LeavingRecordsTheCallerCutTo30AndKeepsTheBalancesOfTheFile) {
  Store(Group("ALPHA", 100, 200));
  // Read back from the file, not built by hand, so that its password bytes are those the caller
  // really entered with.
  GroupRecord entered = Alpha();
  Store(Group("ALPHA", 150, 200));  // a deposit from another node meanwhile
  GroupUpdated left = LeaveGroup(place, "A CALLER WITH A NAME OF FORTY LETTERS..", nullptr,
                                 entered, clock);
  EXPECT_TRUE(left.written);
  // The cut falls after the blank that follows FORTY: 29 characters and the blank make 30.
  EXPECT_EQ(Alpha().LastAccessedBy, "A CALLER WITH A NAME OF FORTY ");
  EXPECT_EQ(Alpha().Minutes, 150);
}

TEST_F(GroupChangesTest, AClearTextPasswordCarriesADigestAfterLeaving) {
  GroupRecord alpha = Group("ALPHA", 5);
  const std::string clear = "OPENUP";
  // A clear-text password is stored with its length, here 6, in byte 0 and its characters from
  // byte 1 on.
  alpha.Password[0] = static_cast<uint8_t>(clear.size());
  std::copy(clear.begin(), clear.end(), alpha.Password.begin() + 1);
  Store(alpha);
  GroupRecord entered = Alpha();
  ASSERT_TRUE(PasswordMatches(entered, "OPENUP"));
  ASSERT_TRUE(NeedsRehash(entered, kMinimumPasswordCost));
  // Starts as a copy of the entered record, so the two differ in what SetPassword changes and
  // nothing else.
  GroupRecord rehashed = entered;
  ASSERT_TRUE(SetPassword(rehashed, "OPENUP", kMinimumPasswordCost));
  EXPECT_TRUE(LeaveGroup(place, "JOHN DOE", &rehashed, entered, clock).written);
  const std::string file = dir.Read("KAVRO.GRP");
  EXPECT_EQ(file.find("OPENUP"), std::string::npos);
  EXPECT_EQ(FormOf(Alpha()), PasswordForm::kDigest);
  EXPECT_TRUE(PasswordMatches(Alpha(), "OPENUP"));
  EXPECT_EQ(Alpha().Minutes, 5);
}

TEST_F(GroupChangesTest, AnotherNodesNewPasswordIsNotUndoneByAnOldOnesDigest) {
  GroupRecord alpha = Group("ALPHA");
  ASSERT_TRUE(SetPassword(alpha, "OLD", kMinimumPasswordCost));
  Store(alpha);
  GroupRecord entered = Alpha();
  GroupRecord rehashed = entered;
  ASSERT_TRUE(SetPassword(rehashed, "OLD", kMinimumPasswordCost));
  GroupRecord changed = Alpha();
  ASSERT_TRUE(SetPassword(changed, "NEW", kMinimumPasswordCost));
  EXPECT_TRUE(StoreGroupPassword(place, changed, clock).written);  // the other node's CP
  // The record no longer holds the password in `entered`, so the new digest of OLD must be
  // dropped, while the caller's name is still written.
  EXPECT_TRUE(LeaveGroup(place, "JOHN DOE", &rehashed, entered, clock).written);
  EXPECT_TRUE(PasswordMatches(Alpha(), "NEW"));
  EXPECT_FALSE(PasswordMatches(Alpha(), "OLD"));
  EXPECT_EQ(Alpha().LastAccessedBy, "JOHN DOE");
}

TEST_F(GroupChangesTest, AGroupNoLongerInTheFileIsNotWrittenAnywhere) {
  Store(Group("ALPHA"));
  const std::string before = dir.Read("KAVRO.GRP");
  // Index 1 exists but belongs to ALPHA. The name decides, so neither that record nor any other
  // may be changed.
  GroupPlace gone{place.path, 1, "DELTA"};
  EXPECT_FALSE(PassGroupMenu(gone, 9, kRate, clock).updated.found);
  EXPECT_FALSE(LeaveGroup(gone, "JOHN", nullptr, Group("DELTA"), clock).found);
  EXPECT_FALSE(StoreGroupPassword(gone, Group("DELTA"), clock).found);
  EXPECT_EQ(dir.Read("KAVRO.GRP"), before);
}

TEST(GroupChangesNodesTest, MenuPassesOnEveryNodeLoseNoDeposit) {
  // Each node passes the menu on a day of its own and deposits, over and
  // over; with no interest every pass rewrites the record's day, and not
  // one deposit may be lost to it.
  TempDir dir;
  std::string accounts;
  for (int node = 0; node < 16; ++node) {
    accounts += Encoded(CallerRecord("CALLER " + std::to_string(node), 1000));
  }
  dir.Write("KAVRO.USR", accounts);
  GroupRecord team = Group("TEAM", 100);
  // The nodes use days 2 to 17, so day 1 matches none of them and the first pass is sure to write.
  team.LastAccessDay = 1;
  dir.Write("KAVRO.GRP", Encoded(team));
  constexpr int kRounds = 20;
  auto codes = RunNodes(16, [&](int node) {
    SystemClock clock;
    NullJournal journal;
    GroupPlace place{dir.File("KAVRO.GRP"), 0, "TEAM"};
    for (int round = 0; round < kRounds; ++round) {
      // At rate 0 the growth factor is e^0 = 1, so the balance can move through deposits alone.
      if (!PassGroupMenu(place, static_cast<uint16_t>(2 + node), 0.0, clock).updated.found) {
        return 1;
      }
      GroupTransferRequest deposit{.account_path = dir.File("KAVRO.USR"),
                                   .account_index = node,
                                   .account_name = "CALLER " + std::to_string(node),
                                   .group_path = place.path,
                                   .group_index = 0,
                                   .group_name = "TEAM",
                                   .amount = 1};
      if (TransferWithGroup(deposit, journal, clock).outcome != TransferOutcome::kMoved) return 2;
    }
    return 0;
  });
  EXPECT_EQ(codes, std::vector<int>(16, 0));
  // Each node deposits 1 minute in 20 rounds: 100 + 16 * 20 = 420. One overwritten deposit would
  // leave less.
  EXPECT_EQ(GroupIn(dir.Read("KAVRO.GRP"), 0).Minutes, 100 + 16 * kRounds);
}

TEST(GroupChangesNodesTest, SixteenNodesEnteringOnOneDayCreditItOnce) {
  TempDir dir;
  GroupRecord team = Group("TEAM", 10000, 10000);
  team.LastAccessDay = 300;
  dir.Write("KAVRO.GRP", Encoded(Group("OTHER", 1)) + Encoded(team));
  auto codes = RunNodes(16, [&](int) {
    SystemClock clock;
    GroupPass pass = PassGroupMenu({dir.File("KAVRO.GRP"), 1, "TEAM"}, 307, kRate, clock);
    // The node that credited the week saw 7 days; every other saw none.
    return pass.updated.found ? pass.days : 100;
  });
  int crediting = 0;
  for (int days : codes) {
    EXPECT_TRUE(days == 0 || days == 7) << days;
    crediting += days == 7;
  }
  EXPECT_EQ(crediting, 1);
  GroupRecord after = GroupIn(dir.Read("KAVRO.GRP"), 1);
  // One credit gives 10513; a second credit of the same week would give 11052.
  EXPECT_EQ(after.Minutes, Grown(10000, 7));
  EXPECT_EQ(after.Bytes, Grown(10000, 7));
  EXPECT_EQ(after.LastAccessDay, 307);
}

}  // namespace
}  // namespace kavro
