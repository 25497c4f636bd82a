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
#include "testing/ledger_fixture.h"
#include "testing/scripted_clock.h"
#include "util/dos_error.h"
#include "util/fault_point.h"

namespace kavro {
namespace {

// Stages visits against real account and door files in a temporary directory and checks what the
// two calls around a visit leave behind. A dead visit is made by creating a journal, moving
// minutes under it and letting the journal object go out of scope while its file stays. Ann's
// minutes tell the outcome: 105 when the transfer stands, 100 when it was reversed. Members are
// built in the order declared, and the ledgers and account files need the directory first.
class VisitJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("DOOR.SYS", "old\r\n");
    ann_ = files_.AddAccount(Holding("Ann", 100, 1000));
  }
  // The fault plan outlives the fixture, and a failed ASSERT leaves a test body early, so the plan
  // is replaced here too.
  void TearDown() override { SetFaultPlan("", ""); }

  // The legs balance: five leave the BBS and five reach Ann's account, taking her from 100 minutes
  // to 105.
  std::vector<Leg> Deposit() const { return {{Ledger::kBbs, -1, -5, 0}, {Ledger::kAccount, ann_, 5, 0, -5}}; }

  TempDir dir_;
  LedgerFixture files_{dir_};
  FakeClock clock_;
  FpathLedgers ledgers_{dir_.prefix(), clock_};
  int ann_ = 0;
};

TEST_F(VisitJournalTest, TheStartPutsRightADeadVisitOnTheSameNodeAndTakesItsJournal) {
  {
    std::unique_ptr<NodeJournal> dead;
    ASSERT_EQ(NodeJournal::Create(dir_.prefix(), 1, "Ann", &dead), 0);
    ASSERT_EQ(JournaledTransfer(*dead, ledgers_, "Ann", Deposit()), 0);
  }
  VisitJournalStart start = StartVisitJournal(dir_.prefix(), 1, "Bob", dir_.prefix(), ledgers_, clock_);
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
    ASSERT_EQ(JournaledTransfer(*dead, ledgers_, "Ann", Deposit()), 0);
  }
  // Set only after the staged transfer, so that its own ledger writes go through and the
  // recovery's fail.
  SetFaultPlan("ledger.write:eio", "");
  VisitJournalStart start = StartVisitJournal(dir_.prefix(), 1, "Bob", dir_.prefix(), ledgers_, clock_);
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
  // At 50 ms a pause, the first two cases sleep 150 and 50 ms, and the third all 40 pauses of the
  // 2000 ms bound. recovered_here counts only what the start settles itself, hence 0 when the
  // other node did the work.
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
      ASSERT_EQ(JournaledTransfer(*dead, ledgers_, "Ann", Deposit()), 0);
    }
    int held = open(dir_.File("KVRJRNL.1").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // An open-file-description lock conflicts with other descriptors even within one process, so
    // the test can play the other node. The zeroed struct leaves start and length 0, which covers
    // the whole file, and l_pid 0, which F_OFD_SETLK requires.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(held, F_OFD_SETLK, &fl), 0);
    ScriptedClock clock;
    int pauses = 0;
    // Runs inside the start's own SleepMs, so the lock is gone before the retry that follows the
    // pause. A release_after of -1 never equals the count, and held becomes -1 so that it is not
    // closed twice.
    clock.on_sleep = [&](int) {
      if (++pauses != c.release_after) return;
      close(held);
      held = -1;
      if (c.other_finishes) {
        EXPECT_EQ(RecoverDeadJournals(dir_.prefix(), ledgers_).journals, 1);
      }
    };
    VisitJournalStart start = StartVisitJournal(dir_.prefix(), 1, "Bob", dir_.prefix(), ledgers_, clock);
    // Still open only in the case that never lets go; the recovery further down needs the lock
    // gone.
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
      ASSERT_EQ(RecoverDeadJournals(dir_.prefix(), ledgers_).journals, 1);
    }
    ASSERT_FALSE(dir_.Exists("KVRJRNL.1"));
  }
}

TEST_F(VisitJournalTest, TheEndHandsOverOrReversesTheVisitsTransfers) {
  for (bool full_disk : {false, true}) {
    SCOPED_TRACE(full_disk ? "full disk" : "room");
    files_.SetAccount(ann_, Holding("Ann", 100, 1000));
    dir_.Write("DOOR.SYS", "old\r\n");
    VisitJournalStart start = StartVisitJournal(dir_.prefix(), 2, "Ann", dir_.prefix(), ledgers_, clock_);
    ASSERT_EQ(start.rc, 0);
    ASSERT_EQ(JournaledTransfer(*start.journal, ledgers_, "Ann", Deposit()), 0);
    // Planned after the transfer, so that the failure falls on the hand-over, before the door
    // file's rename, and the reversal takes 105 back to 100.
    if (full_disk) SetFaultPlan("handover.write:enospc", "");
    VisitJournalEnd end = EndVisitJournal(start.journal.get(), {{dir_.File("DOOR.SYS"), "new\r\n"}}, ledgers_);
    SetFaultPlan("", "");
    EXPECT_EQ(end.rc, full_disk ? kDosDiskWriteError : 0);
    EXPECT_EQ(end.handed_over, !full_disk);
    EXPECT_EQ(dir_.Read("DOOR.SYS"), full_disk ? "old\r\n" : "new\r\n");
    EXPECT_EQ(files_.Account(ann_).Minutes, full_disk ? 100 : 105);
    EXPECT_EQ(end.reversal.journals, full_disk ? 1 : 0);
    EXPECT_FALSE(dir_.Exists("KVRJRNL.2"));
  }
}

}  // namespace
}  // namespace kavro
