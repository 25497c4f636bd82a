// One transaction on the caller's record in KAVRO.USR: worked out on what
// the file holds at that moment, the journal told every amount before the
// write, and a record that moved found again by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/account_codec.h"
#include "storage/account_file.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"
#include "util/dos_error.h"
#include "util/fault_point.h"

namespace kavro {
namespace {

std::string Record(const std::string& name, int32_t minutes, int32_t bytes) {
  AccountRecord record;
  record.Name = name;
  record.Minutes = minutes;
  record.Bytes = bytes;
  uint8_t encoded[kAccountRecordSize];
  EncodeAccount(record, encoded);
  return std::string(reinterpret_cast<char*>(encoded), sizeof encoded);
}

// Keeps every call, with the record's bytes in the file at the moment.
class RecordingJournal final : public Journal {
 public:
  explicit RecordingJournal(const TempDir& dir) : dir_(dir) {}
  int Begin(const std::vector<Leg>& legs, uint64_t* id) override {
    begun.push_back(legs);
    file_at_begin.push_back(dir_.Read("KAVRO.USR"));
    *id = begun.size();
    return 0;
  }
  int Writing(uint64_t id, int leg, const LegAmounts& before) override {
    marks.push_back({id, leg, before.minutes, before.bytes});
    return 0;
  }
  int Done(uint64_t id) override {
    done.push_back(id);
    return 0;
  }
  struct Mark {
    uint64_t id;
    int leg;
    int64_t minutes, bytes;
  };
  std::vector<std::vector<Leg>> begun;
  std::vector<std::string> file_at_begin;
  std::vector<Mark> marks;
  std::vector<uint64_t> done;

 private:
  const TempDir& dir_;
};

class AccountChangeTest : public ::testing::Test {
 protected:
  TempDir dir;
  FakeClock clock;
  RecordingJournal journal{dir};
  std::string path = dir.File("KAVRO.USR");

  Account Load(const std::string& name) {
    Account account;
    EXPECT_TRUE(OpenAccount(path, name, clock, account).ok());
    return account;
  }
  // Takes `amount` bytes out as a withdrawal to the BBS does.
  AccountResult Withdraw(Account& account, int32_t amount) {
    return ChangeAccount(path, clock, journal, account,
                         [amount](AccountRecord& now, std::vector<Leg>& legs) {
                           if (amount > now.Bytes) return false;
                           now.Bytes -= amount;
                           legs.push_back({Ledger::kBbs, -1, 0, amount});
                           return true;
                         });
  }
};

TEST_F(AccountChangeTest, TwoNodesTakingOneBalanceLeaveItTakenOnce) {
  dir.Write("KAVRO.USR", Record("ANN", 0, 0) + Record("JOHN DOE", 7, 1000));
  Account first = Load("JOHN DOE");
  Account second = Load("JOHN DOE");  // the same caller on another node
  EXPECT_EQ(Withdraw(first, 1000).status, AccountStatus::kSaved);
  EXPECT_EQ(Withdraw(second, 1000).status, AccountStatus::kRefused);
  // The refused node now sees what the file holds.
  EXPECT_EQ(second.record.Bytes, 0);
  EXPECT_EQ(dir.Read("KAVRO.USR"), Record("ANN", 0, 0) + Record("JOHN DOE", 7, 0));
  ASSERT_EQ(journal.begun.size(), 1u);
}

TEST_F(AccountChangeTest, TheJournalHoldsEveryLegBeforeTheRecordIsWritten) {
  dir.Write("KAVRO.USR", Record("JOHN DOE", 7, 1000));
  Account account = Load("JOHN DOE");
  ASSERT_EQ(Withdraw(account, 300).status, AccountStatus::kSaved);
  ASSERT_EQ(journal.begun.size(), 1u);
  const std::vector<Leg>& legs = journal.begun[0];
  ASSERT_EQ(legs.size(), 2u);
  EXPECT_EQ(legs[0].ledger, Ledger::kAccount);
  EXPECT_EQ(legs[0].record, 0);
  EXPECT_EQ(legs[0].bytes, -300);
  EXPECT_EQ(legs[1].ledger, Ledger::kBbs);
  EXPECT_EQ(legs[1].bytes, 300);
  EXPECT_EQ(journal.file_at_begin[0], Record("JOHN DOE", 7, 1000));
  // The record's leg is marked with what it held, and the transaction is
  // done once written.
  ASSERT_EQ(journal.marks.size(), 1u);
  EXPECT_EQ(journal.marks[0].leg, 0);
  EXPECT_EQ(journal.marks[0].bytes, 1000);
  EXPECT_EQ(journal.done, std::vector<uint64_t>{1});
  EXPECT_EQ(dir.Read("KAVRO.USR"), Record("JOHN DOE", 7, 700));
}

TEST_F(AccountChangeTest, ARefusedOrEmptyChangeJournalsNothing) {
  dir.Write("KAVRO.USR", Record("JOHN DOE", 7, 10));
  Account account = Load("JOHN DOE");
  EXPECT_EQ(Withdraw(account, 11).status, AccountStatus::kRefused);
  // The day fields alone move no currency: written, but not journalled.
  EXPECT_EQ(ChangeAccount(path, clock, journal, account,
                          [](AccountRecord& now, std::vector<Leg>&) {
                            now.LastVisitDay = 356;
                            return true;
                          })
                .status,
            AccountStatus::kSaved);
  EXPECT_TRUE(journal.begun.empty());
  EXPECT_EQ(account.record.LastVisitDay, 356);
}

TEST_F(AccountChangeTest, ARecordThatMovedIsFoundAgainByName) {
  dir.Write("KAVRO.USR", Record("JOHN DOE", 7, 1000));
  Account account = Load("JOHN DOE");
  // The file was rebuilt meanwhile with another record in front.
  dir.Write("KAVRO.USR", Record("ANN", 0, 0) + Record("JOHN DOE", 7, 500));
  ASSERT_EQ(Withdraw(account, 200).status, AccountStatus::kSaved);
  EXPECT_EQ(account.index, 1);
  EXPECT_EQ(dir.Read("KAVRO.USR"), Record("ANN", 0, 0) + Record("JOHN DOE", 7, 300));
}

TEST_F(AccountChangeTest, NothingLeftToSaveLeavesTheFileAlone) {
  dir.Write("KAVRO.USR", Record("JOHN DOE", 7, 1000));
  Account stale = Load("JOHN DOE");
  Account other = Load("JOHN DOE");
  ASSERT_EQ(Withdraw(other, 1000).status, AccountStatus::kSaved);
  // The end of the first node's visit must not write its old figures back.
  EXPECT_EQ(StoreAccount(path, clock, stale).status, AccountStatus::kSaved);
  EXPECT_EQ(dir.Read("KAVRO.USR"), Record("JOHN DOE", 7, 0));
}

// Another record of the transaction (the jackpot) that cannot be written
// once the caller's is: the caller's record is put back under its lock, and
// nothing has moved; where even that fails, the caller's record is changed
// once and the failure is one the visit cannot try again (it would change
// the record a second time): the transaction stays open for recovery.
TEST_F(AccountChangeTest, AFailureAfterTheCallersRecordIsWrittenPutsItBackOrIsNotTriedAgain) {
  const struct {
    const char* what;
    const char* fault;  // the jackpot's write is the second record write
    AccountStatus status;
    std::string file;
    bool left_open;
  } cases[] = {
      {"the caller's record put back", "ledger.write@2:eio", AccountStatus::kIoError,
       Record("JOHN DOE", 7, 1000), false},
      {"the putting back fails too", "ledger.write@2+:eio", AccountStatus::kIoError,
       Record("JOHN DOE", 2, 1000), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.Write("KAVRO.USR", Record("JOHN DOE", 7, 1000));
    dir.Write("KAVRO.LTO", std::string(kJackpotRecordSize, '\0'));
    Account account = Load("JOHN DOE");
    RecordingJournal journal{dir};
    SetFaultPlan(c.fault, "");
    const AccountResult result = ChangeAccountAndJackpot(
        RecordFiles::In(dir.prefix(), clock), journal, account, JackpotRecord{50, "Unknown!"},
        [](AccountRecord& now, JackpotRecord& jackpot) {
          now.Minutes -= 5;
          jackpot.Jackpot += 5;
          return true;
        });
    SetFaultPlan("", "");
    EXPECT_EQ(result.dos_code, kDosDiskWriteError);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(dir.Read("KAVRO.USR"), c.file);
    EXPECT_EQ(dir.Read("KAVRO.LTO"), std::string(kJackpotRecordSize, '\0'));
    ASSERT_FALSE(journal.begun.empty());
    // The putting back is journaled as the reversal of the caller's leg.
    EXPECT_EQ(journal.done.size(), c.left_open ? 0u : 1u);
  }
}

}  // namespace
}  // namespace kavro
