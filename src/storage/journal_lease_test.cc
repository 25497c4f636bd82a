// The owner's lease: refreshed at each transaction and every few seconds
// of a wait, never written once the lock is gone; a visit whose lock is
// dropped under it writes nothing more and leaves its journal; a node of
// another machine leaves that journal alone while the lease holds and
// puts the visit right once, after it has passed.
#include "storage/journal_lease.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "storage/journal_format.h"
#include "storage/journal_owner.h"
#include "storage/record_mark.h"
#include "storage/recovery.h"
#include "storage/transaction.h"
#include "storage/visit_journal.h"
#include "testing/fake_clock.h"
#include "testing/fake_owner_world.h"
#include "testing/journaled_transfer.h"
#include "testing/record_fixture.h"
#include "util/dos_error.h"
#include "util/fault_point.h"
#include "util/unique_fd.h"

namespace kavro {
namespace {

int Count(const RecoveryResult& result, const std::string& text) {
  return static_cast<int>(std::count_if(result.lines.begin(), result.lines.end(), [&](const RecoveryLine& l) {
    return l.text.find(text) != std::string::npos;
  }));
}

class JournalLeaseTest : public ::testing::Test {
 protected:
  void TearDown() override { SetFaultPlan("", ""); }

  std::optional<int64_t> Stamp(int node = 2) {
    return ParseJournal(dir_.Read(JournalName(node))).lease_ms;
  }
  std::vector<Leg> Deposit(int ann, int minutes) {
    return {{Pot::kBbs, -1, -minutes, 0}, {Pot::kAccount, ann, minutes, 0, -minutes}};
  }

  TempDir dir_;
  RecordFixture files_{dir_};
  FakeClock clock_;
  RecordFiles records_ = RecordFiles::In(dir_.prefix(), clock_);
  FakeOwnerWorld alpha_{OwnerOn("alpha", 100)};
  FakeOwnerWorld beta_{OwnerOn("beta", 300)};
  UniqueFd other_;  // another description holding a journal's lock
};

TEST_F(JournalLeaseTest, TheLeaseIsRefreshedAtEachTransactionAndEveryFewSecondsOfAWait) {
  const OwnerWorldScope on_alpha(alpha_);
  const int ann = files_.AddAccount(Holding("Ann", 100, 0));
  std::unique_ptr<NodeJournal> journal;
  ASSERT_EQ(NodeJournal::Create(dir_.prefix(), 2, "Ann", &journal), 0);
  EXPECT_EQ(Stamp(), alpha_.WallMs());
  const std::size_t size = dir_.Read(JournalName(2)).size();

  alpha_.Pass(kLeaseRefreshMs - 1);
  EXPECT_EQ(journal->KeepLease(true), 0);
  EXPECT_EQ(Stamp(), alpha_.WallMs() - (kLeaseRefreshMs - 1)) << "not yet due in a wait";
  alpha_.Pass(1);
  EXPECT_EQ(journal->KeepLease(true), 0);
  EXPECT_EQ(Stamp(), alpha_.WallMs()) << "due";
  EXPECT_EQ(dir_.Read(JournalName(2)).size(), size) << "rewritten in place";

  alpha_.Pass(500);
  ASSERT_EQ(JournaledTransfer(*journal, records_, "Ann", Deposit(ann, 10)), 0);
  EXPECT_EQ(Stamp(), alpha_.WallMs()) << "every transaction refreshes it";

  // A wait that stays away longer than the owner's lease: the visit may
  // already be taken for dead elsewhere, and writes nothing more.
  alpha_.Pass(kOwnLeaseMs + 1);
  EXPECT_EQ(journal->KeepLease(true), kDosDiskWriteError);
  EXPECT_TRUE(journal->lost());
  EXPECT_NE(LastSystemFailure().why.find("lease"), std::string::npos) << LastSystemFailure().why;
  const std::string left = dir_.Read(JournalName(2));
  EXPECT_EQ(JournaledTransfer(*journal, records_, "Ann", Deposit(ann, 5)), kDosDiskWriteError);
  EXPECT_EQ(files_.Account(ann).Minutes, 110);
  EXPECT_EQ(journal->Remove(), kDosDiskWriteError);
  journal.reset();
  EXPECT_EQ(dir_.Read(JournalName(2)), left) << "left whole, its lease not let go";
}

// What tells the owner that its lock is gone: the lock dropped (a file
// server restarted), the journal no longer under its name, another
// holding it.
TEST_F(JournalLeaseTest, AVisitThatFindsItsLockGoneStopsWriting) {
  const struct {
    const char* name;
    std::function<void(const TempDir&, NodeJournal&)> lose;
  } cases[] = {
      {"its lock dropped", [](const TempDir&, NodeJournal&) { SetFaultPlan("journal.lease:unlock", ""); }},
      {"its journal renamed away",
       [](const TempDir& dir, NodeJournal&) {
         ASSERT_EQ(rename(dir.File("KVRJRNL.2").c_str(), dir.File("moved").c_str()), 0);
       }},
      {"its lock dropped and taken by another",
       [this](const TempDir& dir, NodeJournal& journal) {
         struct flock drop {};
         drop.l_type = F_UNLCK;
         drop.l_whence = SEEK_SET;
         ASSERT_EQ(fcntl(journal.fd(), F_OFD_SETLK, &drop), 0);
         other_.Reset(open(dir.File("KVRJRNL.2").c_str(), O_RDWR | O_CLOEXEC));
         struct flock take = drop;
         take.l_type = F_WRLCK;
         ASSERT_EQ(fcntl(other_.get(), F_OFD_SETLK, &take), 0);
       }},
  };
  const OwnerWorldScope on_alpha(alpha_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    RecordFixture files(dir);
    const RecordFiles records = RecordFiles::In(dir.prefix(), clock_);
    const int ann = files.AddAccount(Holding("Ann", 100, 0));
    std::unique_ptr<NodeJournal> journal;
    ASSERT_EQ(NodeJournal::Create(dir.prefix(), 2, "Ann", &journal), 0);
    ASSERT_EQ(JournaledTransfer(*journal, records, "Ann", Deposit(ann, 10)), 0);
    c.lose(dir, *journal);
    EXPECT_EQ(JournaledTransfer(*journal, records, "Ann", Deposit(ann, 5)), kDosDiskWriteError);
    SetFaultPlan("", "");
    EXPECT_TRUE(journal->lost());
    EXPECT_EQ(files.Account(ann).Minutes, 110) << "nothing written";
    // Its orderly end leaves everything for a recovery.
    const VisitJournalEnd end = EndVisitInOrder(journal.get(), false, records);
    EXPECT_EQ(end.reversal.left, 1);
    EXPECT_EQ(files.Account(ann).Minutes, 110) << "not reversed by the visit itself";
    const VisitJournalEnd handover = EndVisitJournal(journal.get(), {}, records);
    EXPECT_EQ(handover.rc, kDosDiskWriteError);
    EXPECT_FALSE(handover.handed_over);
  }
}

// A live visit on machine alpha has its lock dropped under it. A node on
// beta leaves its journal while the lease holds (its start-up recovery
// and a writer meeting a mark the visit left alike); the visit finds its
// lock gone and stops; once the lease has passed, beta puts the visit
// right, exactly once.
TEST_F(JournalLeaseTest, NoOtherMachineReversesAVisitWhileItsLeaseHolds) {
  const int ann = files_.AddAccount(Holding("Ann", 100, 0));
  const int bob = files_.AddAccount(Holding("Bob", 50, 0));
  std::unique_ptr<NodeJournal> visit;
  {
    const OwnerWorldScope on_alpha(alpha_);
    ASSERT_EQ(NodeJournal::Create(dir_.prefix(), 2, "Ann", &visit), 0);
    ASSERT_EQ(JournaledTransfer(*visit, records_, "Ann", Deposit(ann, 10)), 0);
    // The file server drops the lock; the visit goes on to its next
    // transaction, which finds it gone.
    SetFaultPlan("journal.lease:unlock", "");
    EXPECT_EQ(JournaledTransfer(*visit, records_, "Ann", Deposit(ann, 5)), kDosDiskWriteError);
    SetFaultPlan("", "");
    EXPECT_EQ(EndVisitInOrder(visit.get(), false, records_).reversal.left, 1);
  }
  EXPECT_EQ(files_.Account(ann).Minutes, 110);
  // A mark of the visit's on Bob's record, as a transaction cut off when
  // the lock went would leave it.
  uint8_t slot[kMarkSize];
  EncodeMark({visit->instance(), 1, 2}, slot);
  dir_.Write("KVRMARK.USR", std::string(bob * kMarkSize, '\0') +
                                std::string(reinterpret_cast<char*>(slot), kMarkSize));

  const OwnerWorldScope on_beta(beta_);
  beta_.SameTimeAs(alpha_);
  beta_.Pass(kLeasePastMs - 1000);
  const RecoveryResult early = RecoverDeadJournals(dir_.prefix(), records_);
  EXPECT_EQ(early.journals, 0);
  EXPECT_EQ(early.left, 0);
  EXPECT_EQ(Count(early, "holds its lease until"), 1);
  EXPECT_EQ(files_.Account(ann).Minutes, 110) << "not reversed while the lease holds";
  NullJournal none;
  const TransactionResult blocked =
      Transact(records_, none, {.account = RecordKey{bob, "Bob", RecordSearch::kAtIndex}},
               [](TransactionContents& now) {
                 now.account.Minutes += 1;
                 return true;
               });
  EXPECT_EQ(blocked.dos_code, kDosLockViolation) << "the mark is waited for as a live owner's";
  EXPECT_EQ(files_.Account(bob).Minutes, 50);
  EXPECT_TRUE(dir_.Exists(JournalName(2)));

  // Node 2's own next visit, on beta, may not start while the lease holds:
  // at once, with one line, not after a wait that could not end it.
  const long slept = clock_.slept_ms();
  VisitJournalStart own = StartVisitJournal(dir_.prefix(), 2, "Ann", dir_.path(), records_, clock_);
  EXPECT_EQ(own.rc, kDosSharingViolation);
  EXPECT_EQ(clock_.slept_ms(), slept);
  EXPECT_EQ(Count(own.recovery, "holds its lease until"), 1);

  beta_.Pass(1000);
  const RecoveryResult late = RecoverDeadJournals(dir_.prefix(), records_);
  EXPECT_EQ(late.journals, 1);
  EXPECT_EQ(Count(late, "Transaction 1 reversed: account record"), 1);
  EXPECT_EQ(files_.Account(ann).Minutes, 100) << "reversed once the lease has passed";
  EXPECT_FALSE(dir_.Exists(JournalName(2)));
  const RecoveryResult again = RecoverDeadJournals(dir_.prefix(), records_);
  EXPECT_EQ(again.journals, 0);
  EXPECT_TRUE(again.lines.empty());
  EXPECT_EQ(files_.Account(ann).Minutes, 100) << "and never again";
  const TransactionResult freed =
      Transact(records_, none, {.account = RecordKey{bob, "Bob", RecordSearch::kAtIndex}},
               [](TransactionContents& now) {
                 now.account.Minutes += 1;
                 return true;
               });
  EXPECT_EQ(freed.dos_code, 0) << "a mark whose journal is gone is stale";
  EXPECT_EQ(files_.Account(bob).Minutes, 51);
}

// A visit that leaves its journal for the next recovery lets its lease
// go: no node waits for it, on any machine.
TEST_F(JournalLeaseTest, AJournalLetGoIsPutRightAtOnceFromAnotherMachine) {
  const int ann = files_.AddAccount(Holding("Ann", 100, 0));
  {
    const OwnerWorldScope on_alpha(alpha_);
    std::unique_ptr<NodeJournal> journal;
    ASSERT_EQ(NodeJournal::Create(dir_.prefix(), 2, "Ann", &journal), 0);
    ASSERT_EQ(JournaledTransfer(*journal, records_, "Ann", Deposit(ann, 10)), 0);
  }
  EXPECT_EQ(Stamp(), 0);
  const OwnerWorldScope on_beta(beta_);
  beta_.SameTimeAs(alpha_);
  const RecoveryResult result = RecoverDeadJournals(dir_.prefix(), records_);
  EXPECT_EQ(result.journals, 1);
  EXPECT_EQ(files_.Account(ann).Minutes, 100);
}

}  // namespace
}  // namespace kavro

namespace kavro {
namespace {

// A journal the door before owners left (version 3: no owner, no lease)
// is put right as before, its free lock enough; marks naming it are its.
TEST_F(JournalLeaseTest, AJournalOfThePreviousVersionIsStillPutRight) {
  const int ann = files_.AddAccount(Holding("Ann", 100, 0));
  uint64_t instance = 0;
  {
    std::unique_ptr<NodeJournal> journal;
    ASSERT_EQ(NodeJournal::Create(dir_.prefix(), 2, "Ann", &journal), 0);
    instance = journal->instance();
    ASSERT_EQ(JournaledTransfer(*journal, records_, "Ann", Deposit(ann, 10)), 0);
  }
  // The same lines under the first line that door wrote.
  const std::string now = dir_.Read(JournalName(2));
  const std::size_t after_lease = now.find('\n', now.find('\n') + 1) + 1;
  dir_.Write(JournalName(2), JournalHeaderLine(2, 99999, "Ann", instance) + now.substr(after_lease));
  const JournalContents older = ParseJournal(dir_.Read(JournalName(2)));
  ASSERT_EQ(older.version, 3);
  ASSERT_FALSE(older.lease_ms.has_value());
  ASSERT_EQ(older.transactions.size(), 1u);
  // On another machine, at once.
  const OwnerWorldScope on_beta(beta_);
  const RecoveryResult result = RecoverDeadJournals(dir_.prefix(), records_);
  EXPECT_EQ(result.journals, 1);
  EXPECT_EQ(Count(result, "Transaction 1 reversed: account record"), 1);
  EXPECT_EQ(files_.Account(ann).Minutes, 100);
}

}  // namespace
}  // namespace kavro
