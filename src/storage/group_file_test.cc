// KAVRO.GRP on real files: finding, creating (also over a partial record
// and against another node's creation), updating under the record lock,
// transfers of two legs with the caller's record, and many nodes at once.
#include "storage/group_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "storage/account_codec.h"
#include "storage/group_codec.h"
#include "storage/group_transfer.h"
#include "storage/record_file.h"
#include "testing/fake_clock.h"
#include "testing/group_records.h"
#include "testing/nodes.h"
#include "testing/temp_dir.h"
#include "util/clock.h"
#include "util/dos_error.h"
#include "util/fault_point.h"

namespace kavro {
namespace {

// Runs the group file and the transfers between a caller and a group against real files in a
// temporary directory. GroupFileTest covers single operations, and storing the file again between
// two calls plays the part of another node. GroupTransferTest adds the account file and a
// RecordingJournal, whose hooks look at files and locks in the middle of a transfer. The
// GroupNodesTest cases start sixteen nodes at once and check totals that a lost update or a
// doubled record would upset. Nodes report through return codes, which are compared after all have
// finished.
class GroupFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  FakeClock clock;
  std::string grp = dir.File("KAVRO.GRP");
  std::string usr = dir.File("KAVRO.USR");

  // Replaces the whole file. `tail` adds bytes after the last record, to imitate an append that
  // was broken off.
  void Store(const std::vector<GroupRecord>& groups, const std::string& tail = "") {
    std::string bytes;
    for (const GroupRecord& g : groups) bytes += Encoded(g);
    dir.Write("KAVRO.GRP", bytes + tail);
  }
  GroupRecord At(int index) const { return GroupIn(dir.Read("KAVRO.GRP"), index); }
  AccountRecord AccountAt(int index) const { return AccountIn(dir.Read("KAVRO.USR"), index); }
};

TEST_F(GroupFileTest, MissingFileIsCreatedEmptyAndMatchesNothing) {
  GroupFound found = FindGroup(grp, "ALPHA", clock);
  EXPECT_EQ(found.error, 0);
  EXPECT_EQ(found.index, -1);
  EXPECT_EQ(found.records, 0);
  EXPECT_TRUE(dir.Exists("KAVRO.GRP"));
  EXPECT_EQ(dir.Read("KAVRO.GRP"), "");
}

// The neighbours are near misses: a shorter name, a second ALPHA that must lose to the first, and
// the name in lower case. A search without a match reports all 4 records.
TEST_F(GroupFileTest, FindsTheFirstRecordWithTheExactName) {
  Store({Group("ALPH", 1), Group("ALPHA", 2), Group("ALPHA", 3), Group("alpha", 4)});
  GroupFound found = FindGroup(grp, "ALPHA", clock);
  EXPECT_EQ(found.index, 1);
  EXPECT_EQ(found.record.Minutes, 2);
  EXPECT_EQ(FindGroup(grp, "BETA", clock).index, -1);
  EXPECT_EQ(FindGroup(grp, "BETA", clock).records, 4);
}

TEST_F(GroupFileTest, UnreadableDirectoryReportsItsDosCode) {
  GroupFound found = FindGroup(dir.File("nowhere/KAVRO.GRP"), "ALPHA", clock);
  EXPECT_EQ(found.error, kDosPathNotFound);
}

// The file starts at 2 * 128 + 50 = 306 bytes. The partial record does not count, so GAMMA goes to
// offset 256, covers the 50 stray bytes and ends the file at 384.
TEST_F(GroupFileTest, NewGroupIsAppendedAfterTheLastWholeRecordOverAPartialOne) {
  Store({Group("ALPHA"), Group("BETA")}, std::string(50, 'x'));
  GroupFound found = FindGroup(grp, "GAMMA", clock);
  EXPECT_EQ(found.records, 2);
  GroupCreated created = CreateGroup(grp, Group("GAMMA", 0), found.records, clock);
  EXPECT_EQ(created.error, 0);
  EXPECT_TRUE(created.created);
  EXPECT_EQ(created.index, 2);
  EXPECT_EQ(dir.Read("KAVRO.GRP").size(), 3 * kGroupRecordSize);
  EXPECT_EQ(At(2).Name, "GAMMA");
  EXPECT_EQ(At(1).Name, "BETA");
}

TEST_F(GroupFileTest, AGroupAnotherNodeCreatedMeanwhileIsTakenNotDoubled) {
  Store({Group("ALPHA")});
  GroupFound found = FindGroup(grp, "BETA", clock);
  // Stored after the search, so found.records is out of date. CreateGroup has to notice BETA by
  // itself and return the other node's record with its 77 minutes.
  Store({Group("ALPHA"), Group("BETA", 77)});  // the other node's append
  GroupCreated created = CreateGroup(grp, Group("BETA"), found.records, clock);
  EXPECT_FALSE(created.created);
  EXPECT_EQ(created.index, 1);
  EXPECT_EQ(created.record.Minutes, 77);
  EXPECT_EQ(dir.Read("KAVRO.GRP").size(), 2 * kGroupRecordSize);
}

TEST_F(GroupFileTest, UpdateChangesTheRecordAsTheFileHoldsIt) {
  Store({Group("ALPHA", 5), Group("BETA", 10)});
  // The index is still right but the balance has moved on: 40 + 1 = 41 proves that the change saw
  // the file's value, where the older one would give 11.
  Store({Group("ALPHA", 5), Group("BETA", 40)});  // another node's deposit
  GroupUpdated updated = UpdateGroup(grp, 1, "BETA", clock, [](GroupRecord& g) {
    g.Minutes += 1;
    return true;
  });
  EXPECT_TRUE(updated.written);
  EXPECT_EQ(updated.record.Minutes, 41);
  EXPECT_EQ(At(1).Minutes, 41);
  EXPECT_EQ(At(0).Minutes, 5);
}

TEST_F(GroupFileTest, UpdateFindsAMovedRecordByNameAndNeverWritesAStrangerOne) {
  Store({Group("GAMMA"), Group("ALPHA", 5)});
  auto add = [](GroupRecord& g) {
    g.Minutes += 1;
    return true;
  };
  // Index 0 now belongs to GAMMA, so the name has to lead to record 1, and the result must carry
  // the new index for the caller's next call.
  GroupUpdated moved = UpdateGroup(grp, 0, "ALPHA", clock, add);
  EXPECT_TRUE(moved.written);
  EXPECT_EQ(moved.index, 1);
  EXPECT_EQ(At(1).Minutes, 6);
  EXPECT_EQ(At(0).Minutes, 0);

  const std::string before = dir.Read("KAVRO.GRP");
  GroupUpdated gone = UpdateGroup(grp, 0, "DELTA", clock, add);
  EXPECT_FALSE(gone.found);
  EXPECT_FALSE(gone.written);
  EXPECT_EQ(dir.Read("KAVRO.GRP"), before);
  // Returning false means leave the record as it is: found, not written, and the file the same
  // byte for byte.
  GroupUpdated refused = UpdateGroup(grp, 1, "ALPHA", clock, [](GroupRecord&) { return false; });
  EXPECT_TRUE(refused.found);
  EXPECT_FALSE(refused.written);
  EXPECT_EQ(dir.Read("KAVRO.GRP"), before);
  EXPECT_EQ(ReadGroup(grp, 0, "ALPHA", clock).record.Minutes, 6);
  EXPECT_FALSE(ReadGroup(grp, 0, "DELTA", clock).found);
}

TEST_F(GroupFileTest, UpdateOfARecordHeldByAnotherNodeGivesUpAfterTheBound) {
  Store({Group("ALPHA", 5)});
  UniqueFd other;
  ASSERT_EQ(OpenRecordFile(grp, RecordOpen::kUpdate, &other), 0);
  // The clock keeps a running total, so the wait is measured as a difference from here.
  long slept = clock.slept_ms();
  GroupUpdated updated;
  {
    // Taken through a second descriptor in the same test, yet it shuts out UpdateGroup, which
    // opens its own: the lock belongs to the descriptor.
    ScopedRangeLock held(other.get(), RangeLock::kExclusive, 0, kGroupRecordSize, clock);
    ASSERT_EQ(held.result(), 0);
    updated = UpdateGroup(grp, 0, "ALPHA", clock, [](GroupRecord& g) {
      g.Minutes = 0;
      return true;
    });
  }
  EXPECT_EQ(updated.error, kDosLockViolation);
  EXPECT_FALSE(updated.written);
  // The update must have waited for the full bound before giving up, not failed at the first try.
  EXPECT_GE(clock.slept_ms() - slept, kLockWaitMs);
  EXPECT_EQ(At(0).Minutes, 5);
}

// True when another descriptor can lock the range exclusively at once.
bool Unlocked(const std::string& path, int64_t offset, int64_t length) {
  FakeClock clock;
  UniqueFd fd;
  if (OpenRecordFile(path, RecordOpen::kUpdate, &fd) != 0) return false;
  ScopedRangeLock lock(fd.get(), RangeLock::kExclusive, offset, length, clock);
  return lock.result() == 0;
}

// A journal that keeps what it is told and can fail its Begin. Begin and
// Done also note what the files held then and whether the records were
// already released.
class RecordingJournal : public Journal {
 public:
  int Begin(const std::vector<Leg>& legs, const std::vector<RecordImage>& images, uint64_t,
            uint64_t* id) override {
    // Kept before the hook runs and even when Begin is set to fail, so a test can see what was
    // offered to the journal.
    legs_ = legs;
    images_ = images;
    if (on_begin) on_begin();
    *id = 7;
    return fail_begin;
  }
  int Done(uint64_t id) override {
    // Begin hands out 7, so this shows that a transfer finishes with the very id it was given.
    EXPECT_EQ(id, 7u);
    ++done;
    if (check_unlocked) released_at_done = check_unlocked();
    return 0;
  }
  const std::vector<Leg>& legs() const { return legs_; }
  const std::vector<RecordImage>& images() const { return images_; }
  // What Begin returns: 0 to accept, or a DOS code to refuse the transfer.
  int fail_begin = 0;
  int done = 0;
  std::function<bool()> check_unlocked;
  std::function<void()> on_begin;
  bool released_at_done = false;

 private:
  std::vector<Leg> legs_;
  std::vector<RecordImage> images_;
};

class GroupTransferTest : public GroupFileTest {
 protected:
  // Also called by the tests that loop over cases, to put both files back to the same start. The
  // record under test is the second in each file, with a neighbour before it that must not change.
  void SetUp() override {
    dir.Write("KAVRO.USR", Encoded(CallerRecord("ANN", 1)) + Encoded(CallerRecord("JOHN DOE", 100, 5000)));
    Store({Group("OTHER", 3), Group("ALPHA", 50, 70)});
  }
  GroupTransferRequest Request(GroupDirection direction, GroupUnit unit, int32_t amount) {
    return {.account_path = usr,
            .account_index = 1,
            .account_name = "JOHN DOE",
            .group_path = grp,
            .group_index = 1,
            .group_name = "ALPHA",
            .unit = unit,
            .direction = direction,
            .amount = amount};
  }
  RecordingJournal journal;
};

// A deposit takes from the caller and gives to the group, a withdrawal the reverse. In the first
// case 30 minutes turn 100 and 50 into 70 and 80, and both byte balances stay.
TEST_F(GroupTransferTest, EachDirectionMovesBetweenTheTwoRecordsInTheJournal) {
  struct Case {
    const char* what;
    GroupDirection direction;
    GroupUnit unit;
    int32_t amount;
    int32_t minutes, bytes, group_minutes, group_bytes;
  } cases[] = {
      {.what = "TD", .direction = GroupDirection::kDeposit, .unit = GroupUnit::kMinutes,
       .amount = 30, .minutes = 70, .bytes = 5000, .group_minutes = 80, .group_bytes = 70},
      {.what = "TW", .direction = GroupDirection::kWithdraw, .unit = GroupUnit::kMinutes,
       .amount = 50, .minutes = 150, .bytes = 5000, .group_minutes = 0, .group_bytes = 70},
      {.what = "BD", .direction = GroupDirection::kDeposit, .unit = GroupUnit::kBytes,
       .amount = 5000, .minutes = 100, .bytes = 0, .group_minutes = 50, .group_bytes = 5070},
      {.what = "BW", .direction = GroupDirection::kWithdraw, .unit = GroupUnit::kBytes,
       .amount = 20, .minutes = 100, .bytes = 5020, .group_minutes = 50, .group_bytes = 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // Replaces the hooks as well as the records kept, so the hooks have to be set after this.
    journal = RecordingJournal();
    // Each file's record 1 starts one record size in. The check opens descriptors of its own, so
    // it fails while the transfer still holds either record.
    journal.check_unlocked = [&] {
      return Unlocked(usr, kAccountRecordSize, kAccountRecordSize) &&
             Unlocked(grp, kGroupRecordSize, kGroupRecordSize);
    };
    // The Begin line comes before either record's write: the files still
    // hold what the transfer found.
    journal.on_begin = [&] {
      EXPECT_EQ(AccountAt(1).Minutes, 100);
      EXPECT_EQ(AccountAt(1).Bytes, 5000);
      EXPECT_EQ(At(1).Minutes, 50);
      EXPECT_EQ(At(1).Bytes, 70);
    };
    GroupTransferResult r = TransferWithGroup(Request(c.direction, c.unit, c.amount), journal, clock);
    EXPECT_EQ(r.outcome, TransferOutcome::kMoved);
    EXPECT_EQ(r.moved, c.amount);
    EXPECT_EQ(AccountAt(1).Minutes, c.minutes);
    EXPECT_EQ(AccountAt(1).Bytes, c.bytes);
    EXPECT_EQ(At(1).Minutes, c.group_minutes);
    EXPECT_EQ(At(1).Bytes, c.group_bytes);
    EXPECT_EQ(At(0).Minutes, 3);
    EXPECT_EQ(AccountAt(0).Minutes, 1);
    EXPECT_EQ(r.account.Minutes, c.minutes);
    EXPECT_EQ(r.group.Bytes, c.group_bytes);
    ASSERT_EQ(journal.legs().size(), 2u);
    // The two legs cancel out: a deposit of 30 is -30 on the account and +30 on the group, and the
    // unit that is not moved has 0 in both.
    const int64_t to_account = c.direction == GroupDirection::kDeposit ? -c.amount : c.amount;
    const bool minutes = c.unit == GroupUnit::kMinutes;
    EXPECT_EQ(journal.legs()[0].pot, Pot::kAccount);
    EXPECT_EQ(journal.legs()[0].record, 1);
    EXPECT_EQ(journal.legs()[0].minutes, minutes ? to_account : 0);
    EXPECT_EQ(journal.legs()[0].bytes, minutes ? 0 : to_account);
    EXPECT_EQ(journal.legs()[1].pot, Pot::kGroup);
    EXPECT_EQ(journal.legs()[1].record, 1);
    EXPECT_EQ(journal.legs()[1].minutes, minutes ? -to_account : 0);
    EXPECT_EQ(journal.legs()[1].bytes, minutes ? 0 : -to_account);
    // Each record's changed bytes, before and after, in its file order.
    ASSERT_EQ(journal.images().size(), 2u);
    EXPECT_EQ(journal.images()[0].file, RecordFile::kAccounts);
    EXPECT_EQ(journal.images()[0].index, 1);
    EXPECT_EQ(journal.images()[1].file, RecordFile::kGroups);
    EXPECT_EQ(journal.images()[1].index, 1);
    for (const RecordImage& image : journal.images()) {
      ASSERT_EQ(image.runs.size(), 1u);
      const RecordLayout& layout = LayoutOf(image.file);
      // In all four cases the lowest byte of the balance changes, and little-endian order puts
      // that byte first, so the run begins at the field's own offset. 100 to 70, for example, is
      // 64h to 46h.
      EXPECT_EQ(image.runs[0].offset, static_cast<uint32_t>(minutes ? layout.minutes : layout.bytes));
    }
    EXPECT_EQ(journal.done, 1);
    // Done has to come before the locks are let go; after that another node could change the
    // records while the journal still shows the transfer as open.
    EXPECT_FALSE(journal.released_at_done) << "done while both records are still held";
  }
}

TEST_F(GroupTransferTest, TheSourceIsCheckedAsTheFileHoldsItNow) {
  // Another node took 40 of the group's 50 minutes after this caller saw 50.
  Store({Group("OTHER", 3), Group("ALPHA", 10, 70)});
  GroupTransferResult r =
      TransferWithGroup(Request(GroupDirection::kWithdraw, GroupUnit::kMinutes, 50), journal, clock);
  EXPECT_EQ(r.outcome, TransferOutcome::kShort);
  EXPECT_EQ(r.source_balance, 10);
  EXPECT_EQ(At(1).Minutes, 10);
  EXPECT_EQ(AccountAt(1).Minutes, 100);
  // The balance is checked before the journal is told, so a refused transfer leaves no entry
  // behind.
  EXPECT_TRUE(journal.legs().empty());
}

// The group has room for 10 of the 30 minutes. The transfer still succeeds, and the caller pays
// those 10 alone: 100 becomes 90. The result's `moved` and the journal must show 10 as well, not
// the amount asked for.
TEST_F(GroupTransferTest, ADestinationNearMaxBalanceTakesOnlyWhatFits) {
  Store({Group("OTHER", 3), Group("ALPHA", MaxBalance - 10, 70)});
  GroupTransferResult r =
      TransferWithGroup(Request(GroupDirection::kDeposit, GroupUnit::kMinutes, 30), journal, clock);
  EXPECT_EQ(r.outcome, TransferOutcome::kMoved);
  EXPECT_EQ(r.moved, 10);
  EXPECT_EQ(At(1).Minutes, MaxBalance);
  EXPECT_EQ(AccountAt(1).Minutes, 90);
  EXPECT_EQ(journal.legs()[0].minutes, -10);
}

TEST_F(GroupTransferTest, NothingMovesWhenEitherSideCannotBeWritten) {
  struct Case {
    const char* what;
    int fail_begin;
    // With the first write failing neither record has changed; with the second failing the
    // caller's record has already been written and must be restored.
    const char* fault;  // the record writes: the caller's first, then the group's
    TransferOutcome outcome;
  } cases[] = {
      {.what = "journal", .fail_begin = kDosDiskWriteError, .fault = "",
       .outcome = TransferOutcome::kNotWritten},
      {.what = "account leg", .fail_begin = 0, .fault = "record.write:eio",
       .outcome = TransferOutcome::kNotWritten},
      // The caller's record is put back under its lock.
      {.what = "group leg", .fail_begin = 0, .fault = "record.write@2:eio",
       .outcome = TransferOutcome::kNotWritten},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    const std::string usr_before = dir.Read("KAVRO.USR");
    const std::string grp_before = dir.Read("KAVRO.GRP");
    journal = RecordingJournal();
    journal.fail_begin = c.fail_begin;
    SetFaultPlan(c.fault, "");
    GroupTransferResult r =
        TransferWithGroup(Request(GroupDirection::kDeposit, GroupUnit::kMinutes, 30), journal, clock);
    // Cleared at once so that the plan cannot touch the writes of the next case.
    SetFaultPlan("", "");
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.moved, 0);
    EXPECT_EQ(dir.Read("KAVRO.USR"), usr_before);
    EXPECT_EQ(dir.Read("KAVRO.GRP"), grp_before);
    EXPECT_EQ(journal.done, 0) << "never done: nothing of it stands";
  }
}

TEST_F(GroupTransferTest, AnUnreachableGroupOrAccountMovesNothing) {
  const std::string usr_before = dir.Read("KAVRO.USR");
  GroupTransferRequest missing = Request(GroupDirection::kDeposit, GroupUnit::kMinutes, 30);
  // The index still points at ALPHA, so this shows that a matching index does not make up for a
  // wrong name.
  missing.group_name = "NOBODY";
  EXPECT_EQ(TransferWithGroup(missing, journal, clock).outcome,
            TransferOutcome::kGroupUnreachable);
  dir.Remove("KAVRO.GRP");
  GroupTransferResult gone =
      TransferWithGroup(Request(GroupDirection::kDeposit, GroupUnit::kMinutes, 30), journal, clock);
  EXPECT_EQ(gone.outcome, TransferOutcome::kGroupUnreachable);
  // A transfer does not create a missing group file, unlike FindGroup, and passes on the code of
  // the failed open.
  EXPECT_EQ(gone.error, kDosFileNotFound);
  EXPECT_EQ(dir.Read("KAVRO.USR"), usr_before);
  GroupTransferRequest stranger = Request(GroupDirection::kDeposit, GroupUnit::kMinutes, 30);
  // The group file is still missing here, yet the account is what gets reported, so the account is
  // looked at before the group.
  stranger.account_name = "SOMEONE ELSE";
  EXPECT_EQ(TransferWithGroup(stranger, journal, clock).outcome,
            TransferOutcome::kAccountUnreachable);
  EXPECT_TRUE(journal.legs().empty());
}

// No file exists at the start, so the nodes also race to create it. Each appends under the
// allocation lock with a count that may be out of date by then; two nodes using the same place
// would leave fewer than 16 records.
TEST(GroupNodesTest, SixteenNodesCreatingDistinctGroupsAtOnceLeaveSixteenRecords) {
  TempDir dir;
  const std::string grp = dir.File("KAVRO.GRP");
  auto codes = RunNodes(16, [&](int node) {
    SystemClock clock;
    std::string name = "GROUP " + std::to_string(node);
    GroupFound found = FindGroup(grp, name, clock);
    if (found.error) return 1;
    GroupCreated created = CreateGroup(grp, Group(name), found.records, clock);
    // The names differ, so finding the group already made by someone else counts as a failure too.
    return created.error == 0 && created.created ? 0 : 2;
  });
  EXPECT_EQ(codes, std::vector<int>(16, 0));
  std::string bytes = dir.Read("KAVRO.GRP");
  ASSERT_EQ(bytes.size(), 16 * kGroupRecordSize);
  std::set<std::string> names;
  for (int i = 0; i < 16; ++i) {
    names.insert(GroupIn(bytes, i).Name);
  }
  EXPECT_EQ(names.size(), 16u);
}

TEST(GroupNodesTest, NodesCreatingTheSameNameAtOnceMakeOneGroup) {
  // Eight nodes create TEAM while eight others create groups of their own.
  TempDir dir;
  const std::string grp = dir.File("KAVRO.GRP");
  auto codes = RunNodes(16, [&](int node) {
    SystemClock clock;
    // Even nodes want TEAM and odd ones a name of their own, which makes 8 + 1 = 9 records.
    std::string name = node % 2 ? "OWN " + std::to_string(node) : "TEAM";
    GroupFound found = FindGroup(grp, name, clock);
    if (found.error) return 100;
    // The index serves as the node's code. Valid ones run from 0 to 8, so 100 cannot be mistaken
    // for a record.
    if (found.index >= 0) return found.index;
    GroupCreated created = CreateGroup(grp, Group(name), found.records, clock);
    return created.error == 0 && created.index >= 0 ? created.index : 100;
  });
  ASSERT_EQ(codes.size(), 16u);
  std::string bytes = dir.Read("KAVRO.GRP");
  ASSERT_EQ(bytes.size(), 9 * kGroupRecordSize);
  std::multiset<std::string> names;
  for (int i = 0; i < 9; ++i) {
    names.insert(GroupIn(bytes, i).Name);
  }
  // One TEAM and nine different names in nine records leave no room for a duplicate or a damaged
  // name.
  EXPECT_EQ(names.count("TEAM"), 1u);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 9u);
  // Every TEAM node ended up with the one record.
  for (int node = 2; node < 16; node += 2) EXPECT_EQ(codes[node], codes[0]) << node;
}

// Node n deposits n + 1 and takes back 1, a net n per round, in minutes on even rounds and in
// bytes on odd ones. No transfer can fall short: an account gives at most 16 * 10 = 160 of its
// 1000 in a unit, and each withdrawal follows a larger or equal deposit.
TEST(GroupNodesTest, SixteenNodesDepositingIntoOneGroupLeaveTheExactSum) {
  TempDir dir;
  std::string accounts;
  for (int node = 0; node < 16; ++node) {
    accounts += Encoded(CallerRecord("CALLER " + std::to_string(node), 1000, 1000));
  }
  dir.Write("KAVRO.USR", accounts);
  dir.Write("KAVRO.GRP", Encoded(Group("OTHER", 5)) + Encoded(Group("TEAM", 100, 100)));
  constexpr int kRounds = 20;
  auto codes = RunNodes(16, [&](int node) {
    SystemClock clock;
    NullJournal journal;
    for (int round = 0; round < kRounds; ++round) {
      GroupTransferRequest request{.account_path = dir.File("KAVRO.USR"),
                                   .account_index = node,
                                   .account_name = "CALLER " + std::to_string(node),
                                   .group_path = dir.File("KAVRO.GRP"),
                                   .group_index = 1,
                                   .group_name = "TEAM",
                                   .unit = round % 2 ? GroupUnit::kBytes : GroupUnit::kMinutes,
                                   .direction = GroupDirection::kDeposit,
                                   .amount = node + 1};
      if (TransferWithGroup(request, journal, clock).outcome != TransferOutcome::kMoved) return 1;
      // A withdrawal in between, as a second caller in the group would.
      request.direction = GroupDirection::kWithdraw;
      request.amount = 1;
      if (TransferWithGroup(request, journal, clock).outcome != TransferOutcome::kMoved) return 2;
    }
    return 0;
  });
  EXPECT_EQ(codes, std::vector<int>(16, 0));
  std::string bytes = dir.Read("KAVRO.GRP");
  ASSERT_EQ(bytes.size(), 2 * kGroupRecordSize);
  GroupRecord team = GroupIn(bytes, 1);
  // Each node moved (node + 1 - 1) a round, half the rounds in each unit.
  const int32_t per_unit = kRounds / 2 * (16 * 17 / 2 - 16);
  EXPECT_EQ(team.Minutes, 100 + per_unit);
  EXPECT_EQ(team.Bytes, 100 + per_unit);
  std::string usr = dir.Read("KAVRO.USR");
  int64_t total = 0;
  for (int node = 0; node < 16; ++node) {
    AccountRecord a = AccountIn(usr, node);
    // Node 15, for example, ends at 1000 - 10 * 15 = 850.
    EXPECT_EQ(a.Minutes, 1000 - kRounds / 2 * node);
    total += a.Minutes;
  }
  // Minutes only change hands, so accounts and group together keep the starting total: 14800 +
  // 1300 = 16100.
  EXPECT_EQ(total + team.Minutes, 16 * 1000 + 100);
}

TEST(GroupNodesTest, NodesWithdrawingAtOnceNeverTakeMoreThanTheGroupHolds) {
  // 16 nodes keep withdrawing 7 minutes from a group of 1,000 until it
  // refuses them: together they take exactly what it held, to the minute.
  TempDir dir;
  std::string accounts;
  for (int node = 0; node < 16; ++node) {
    // The accounts start at 0, so what they hold at the end is what was withdrawn.
    accounts += Encoded(CallerRecord("CALLER " + std::to_string(node), 0));
  }
  dir.Write("KAVRO.USR", accounts);
  dir.Write("KAVRO.GRP", Encoded(Group("TEAM", 1000)));
  auto codes = RunNodes(16, [&](int node) {
    SystemClock clock;
    NullJournal journal;
    GroupTransferRequest request{.account_path = dir.File("KAVRO.USR"),
                                 .account_index = node,
                                 .account_name = "CALLER " + std::to_string(node),
                                 .group_path = dir.File("KAVRO.GRP"),
                                 .group_index = 0,
                                 .group_name = "TEAM",
                                 .direction = GroupDirection::kWithdraw,
                                 .amount = 7};
    for (;;) {
      TransferOutcome outcome = TransferWithGroup(request, journal, clock).outcome;
      // The normal end of a node: a source with less than the amount refuses the whole of it, so
      // the last 6 minutes are not paid out in part.
      if (outcome == TransferOutcome::kShort) return 0;
      if (outcome != TransferOutcome::kMoved) return 1;
    }
  });
  EXPECT_EQ(codes, std::vector<int>(16, 0));
  const std::string usr = dir.Read("KAVRO.USR");
  int64_t taken = 0;
  for (int node = 0; node < 16; ++node) taken += AccountIn(usr, node).Minutes;
  const GroupRecord team = GroupIn(dir.Read("KAVRO.GRP"), 0);
  // 1000 is 142 withdrawals of 7 and a rest of 6, so 994 minutes end up with the callers. Two
  // nodes working from the same old balance would take out more than that.
  EXPECT_EQ(team.Minutes, 1000 % 7);
  EXPECT_EQ(taken, 1000 - 1000 % 7);
}

}  // namespace
}  // namespace kavro
