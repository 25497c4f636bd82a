// The visit's journal from start to end: dead visits put right and the
// node's journal taken at the start, the hand-over or the reversal of the
// visit's own transfers at the end.
#include "storage/visit_journal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "testing/fake_clock.h"
#include "testing/journaled_transfer.h"
#include "testing/record_fixture.h"
#include "testing/scripted_clock.h"
#include "util/dos_error.h"
#include "util/fault_point.h"

namespace kavro {
namespace {

class VisitJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("DOOR.SYS", "old\r\n");
    ann_ = files_.AddAccount(Holding("Ann", 100, 1000));
  }
  // The fault plan outlives the fixture, and a failed ASSERT leaves a test body early, so the plan
  // is replaced here too.
  void TearDown() override { SetFaultPlan("", ""); }

  std::vector<Leg> Deposit() const { return {{Pot::kBbs, -1, -5, 0}, {Pot::kAccount, ann_, 5, 0, -5}}; }

  TempDir dir_;
  RecordFixture files_{dir_};
  FakeClock clock_;
  RecordFiles records_ = RecordFiles::In(dir_.prefix(), clock_);
  int ann_ = 0;
};

TEST_F(VisitJournalTest, TheStartPutsRightADeadVisitOnTheSameNodeAndTakesItsJournal) {
  {
    std::unique_ptr<NodeJournal> dead;
    ASSERT_EQ(NodeJournal::Create(dir_.prefix(), 1, "Ann", &dead), 0);
    ASSERT_EQ(JournaledTransfer(*dead, records_, "Ann", Deposit()), 0);
  }
  VisitJournalStart start = StartVisitJournal(dir_.prefix(), 1, "Bob", dir_.prefix(), records_, clock_);
  ASSERT_EQ(start.rc, 0);
  ASSERT_NE(start.journal, nullptr);
  EXPECT_EQ(start.recovery.journals, 1);
  EXPECT_FALSE(start.recovery.lines.empty());
  EXPECT_EQ(files_.Account(ann_).Minutes, 100);
}

TEST_F(VisitJournalTest, ANodeWhoseDeadVisitCannotBePutRightMovesNothing) {
  {
    std::unique_ptr<NodeJournal> dead;
    ASSERT_EQ(NodeJournal::Create(dir_.prefix(), 1, "Ann", &dead), 0);
    ASSERT_EQ(JournaledTransfer(*dead, records_, "Ann", Deposit()), 0);
  }
  SetFaultPlan("record.write:eio", "");
  VisitJournalStart start = StartVisitJournal(dir_.prefix(), 1, "Bob", dir_.prefix(), records_, clock_);
  EXPECT_EQ(start.rc, kDosSharingViolation);
  EXPECT_EQ(start.journal, nullptr);
  EXPECT_EQ(start.recovery.left, 1);
}

// Another node starting at the same moment holds this node's dead journal
// while it puts it right: the start waits for it in the clock's pauses.
TEST_F(VisitJournalTest, TheStartWaitsBrieflyForANodePuttingItsDeadJournalRight) {
  struct Case {
    const char* name;
    int release_after;     // pauses before the other node lets go; -1 never
    bool other_finishes;   // the other node removes the journal, else leaves it unlocked
    int rc;
    int recovered_here;
    int minutes;
  };
  const Case kCases[] = {
      {.name = "the other node finishes", .release_after = 3, .other_finishes = true, .rc = 0,
       .recovered_here = 0, .minutes = 100},
      {.name = "the other node lets go of it", .release_after = 1, .other_finishes = false, .rc = 0,
       .recovered_here = 1, .minutes = 100},
      {.name = "held past the bound", .release_after = -1, .other_finishes = false,
       .rc = kDosSharingViolation, .recovered_here = 0, .minutes = 105},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    files_.SetAccount(ann_, Holding("Ann", 100, 1000));
    {
      std::unique_ptr<NodeJournal> dead;
      ASSERT_EQ(NodeJournal::Create(dir_.prefix(), 1, "Ann", &dead), 0);
      ASSERT_EQ(JournaledTransfer(*dead, records_, "Ann", Deposit()), 0);
    }
    int held = open(dir_.File("KVRJRNL.1").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(held, F_OFD_SETLK, &fl), 0);
    ScriptedClock clock;
    int pauses = 0;
    clock.on_sleep = [&](int) {
      if (++pauses != c.release_after) return;
      close(held);
      held = -1;
      if (c.other_finishes) {
        EXPECT_EQ(RecoverDeadJournals(dir_.prefix(), records_).journals, 1);
      }
    };
    VisitJournalStart start = StartVisitJournal(dir_.prefix(), 1, "Bob", dir_.prefix(), records_, clock);
    if (held >= 0) close(held);
    EXPECT_EQ(start.rc, c.rc);
    EXPECT_EQ(start.journal != nullptr, c.rc == 0);
    EXPECT_EQ(start.recovery.journals, c.recovered_here);
    EXPECT_EQ(files_.Account(ann_).Minutes, c.minutes);
    EXPECT_EQ(clock.slept_ms(), c.release_after < 0 ? kBusyJournalWaitMs
                                                    : c.release_after * kBusyJournalPauseMs);
    // What is left behind for the next case: nothing, or the dead journal.
    if (start.journal) {
      ASSERT_EQ(start.journal->Remove(), 0);
    } else {
      ASSERT_EQ(RecoverDeadJournals(dir_.prefix(), records_).journals, 1);
    }
    ASSERT_FALSE(dir_.Exists("KVRJRNL.1"));
  }
}

TEST_F(VisitJournalTest, TheEndHandsOverOrReversesTheVisitsTransfers) {
  for (bool full_disk : {false, true}) {
    SCOPED_TRACE(full_disk ? "full disk" : "room");
    files_.SetAccount(ann_, Holding("Ann", 100, 1000));
    dir_.Write("DOOR.SYS", "old\r\n");
    VisitJournalStart start = StartVisitJournal(dir_.prefix(), 2, "Ann", dir_.prefix(), records_, clock_);
    ASSERT_EQ(start.rc, 0);
    ASSERT_EQ(JournaledTransfer(*start.journal, records_, "Ann", Deposit()), 0);
    if (full_disk) SetFaultPlan("handover.write:enospc", "");
    VisitJournalEnd end = EndVisitJournal(start.journal.get(), {{dir_.File("DOOR.SYS"), "new\r\n"}}, records_);
    SetFaultPlan("", "");
    EXPECT_EQ(end.rc, full_disk ? kDosDiskWriteError : 0);
    EXPECT_EQ(end.handed_over, !full_disk);
    EXPECT_EQ(dir_.Read("DOOR.SYS"), full_disk ? "old\r\n" : "new\r\n");
    EXPECT_EQ(files_.Account(ann_).Minutes, full_disk ? 100 : 105);
    EXPECT_EQ(end.reversal.journals, full_disk ? 1 : 0);
    EXPECT_FALSE(dir_.Exists("KVRJRNL.2"));
  }
}

// A visit that stops on a failure of its own leaves no journal for a
// recovery to take for a crash: nothing moved, the journal just goes;
// transfers with the BBS not handed over are reversed now; handed over,
// they stand. A reversal that cannot finish keeps the journal.
TEST_F(VisitJournalTest, AnOrderlyEndResolvesTheJournalAtOnce) {
  struct Case {
    const char* what;
    bool transfer;
    bool handed_over;
    const char* fault;
    int minutes;  // Ann's afterwards
    bool kept;
  };
  const Case kCases[] = {
      {.what = "nothing moved",
       .transfer = false,
       .handed_over = false,
       .fault = "",
       .minutes = 100,
       .kept = false},
      {.what = "a deposit not handed over",
       .transfer = true,
       .handed_over = false,
       .fault = "",
       .minutes = 100,
       .kept = false},
      {.what = "a deposit handed over",
       .transfer = true,
       .handed_over = true,
       .fault = "",
       .minutes = 105,
       .kept = false},
      {.what = "the reversal's write fails",
       .transfer = true,
       .handed_over = false,
       .fault = "record.write:eio",
       .minutes = 105,
       .kept = true},
      // Nothing is reversed from part of a journal: it stays whole for the
      // next recovery, which reverses the deposit once.
      {.what = "the journal cannot be read back",
       .transfer = true,
       .handed_over = false,
       .fault = "journal.read@1+:eio",
       .minutes = 105,
       .kept = true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    files_.SetAccount(ann_, Holding("Ann", 100, 1000));
    VisitJournalStart start = StartVisitJournal(dir_.prefix(), 3, "Ann", dir_.prefix(), records_, clock_);
    ASSERT_EQ(start.rc, 0);
    if (c.transfer) {
      ASSERT_EQ(JournaledTransfer(*start.journal, records_, "Ann", Deposit()), 0);
    }
    std::vector<RecoveryLine> logged;
    SetFaultPlan(c.fault, "");
    VisitJournalEnd end = EndVisitInOrder(start.journal.get(), c.handed_over, records_,
                                          [&](const std::vector<RecoveryLine>& lines) {
                                            logged.insert(logged.end(), lines.begin(), lines.end());
                                          });
    SetFaultPlan("", "");
    EXPECT_EQ(end.rc, 0);
    EXPECT_EQ(files_.Account(ann_).Minutes, c.minutes);
    EXPECT_EQ(end.reversal.left, c.kept ? 1 : 0);
    EXPECT_EQ(dir_.Exists("KVRJRNL.3"), c.kept);
    // Only a reversal (or a journal kept) is told: a visit that moved
    // nothing says nothing.
    EXPECT_EQ(logged.empty(), !c.transfer || c.handed_over);
    start.journal.reset();
    if (c.kept) {
      // The next visit's recovery finishes it.
      RecoveryResult again = RecoverDeadJournals(dir_.prefix(), records_);
      EXPECT_EQ(again.journals, 1);
      EXPECT_EQ(files_.Account(ann_).Minutes, 100);
      EXPECT_FALSE(dir_.Exists("KVRJRNL.3"));
    }
  }
}

}  // namespace
}  // namespace kavro
