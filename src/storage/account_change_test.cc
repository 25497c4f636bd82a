// One transaction on the caller's record in KAVRO.USR: worked out on what
// the file holds at that moment, the journal told every amount before the
// write, and a record that moved found again by name.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "storage/account_codec.h"
#include "storage/account_file.h"
#include "storage/journal_format.h"
#include "storage/record_mark.h"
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
  int Begin(const std::vector<Leg>& legs, const std::vector<RecordImage>& record_images,
            uint64_t, uint64_t* id) override {
    begun.push_back(legs);
    images.push_back(record_images);
    file_at_begin.push_back(dir_.Read("KAVRO.USR"));
    *id = begun.size();
    return 0;
  }
  int Done(uint64_t id) override {
    done.push_back(id);
    return 0;
  }
  std::vector<std::vector<Leg>> begun;
  std::vector<std::vector<RecordImage>> images;
  std::vector<std::string> file_at_begin;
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
                           legs.push_back({Pot::kBbs, -1, 0, amount});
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
  EXPECT_EQ(legs[0].pot, Pot::kAccount);
  EXPECT_EQ(legs[0].record, 0);
  EXPECT_EQ(legs[0].bytes, -300);
  EXPECT_EQ(legs[1].pot, Pot::kBbs);
  EXPECT_EQ(legs[1].bytes, 300);
  EXPECT_EQ(journal.file_at_begin[0], Record("JOHN DOE", 7, 1000));
  // The record's bytes that change, as they were and as written, and the
  // transaction done once written.
  ASSERT_EQ(journal.images[0].size(), 1u);
  const RecordImage& image = journal.images[0][0];
  EXPECT_EQ(image.file, RecordFile::kAccounts);
  EXPECT_EQ(image.index, 0);
  ASSERT_EQ(image.runs.size(), 1u);
  const ByteRun& run = image.runs[0];
  EXPECT_EQ(run.offset, static_cast<uint32_t>(AccountLayout::kBytes));
  const std::string before = Record("JOHN DOE", 7, 1000), after = Record("JOHN DOE", 7, 700);
  EXPECT_EQ(run.before, before.substr(run.offset, run.before.size()));
  EXPECT_EQ(run.after, after.substr(run.offset, run.after.size()));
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
// once the caller's is: the caller's record is put back under its lock, its
// mark cleared, and nothing has moved; where even that fails, the caller's
// record is changed once, its mark stays for recovery, and the failure is
// one the visit cannot try again (it would change the record a second
// time). Either way the transaction is never done.
TEST_F(AccountChangeTest, AFailureAfterTheCallersRecordIsWrittenPutsItBackOrLeavesItMarked) {
  const struct {
    const char* what;
    const char* fault;  // the record writes: the caller's, the jackpot's, the putting back
    std::string file;
    bool marked;
  } cases[] = {
      {"the caller's record put back", "record.write@2:eio", Record("JOHN DOE", 7, 1000), false},
      {"the putting back fails too", "record.write@2+:eio", Record("JOHN DOE", 2, 1000), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir here;
    here.Write("KAVRO.USR", Record("JOHN DOE", 7, 1000));
    here.Write("KAVRO.LTO", std::string(kJackpotRecordSize, '\0'));
    Account account;
    ASSERT_TRUE(OpenAccount(here.File("KAVRO.USR"), "JOHN DOE", clock, account).ok());
    std::unique_ptr<NodeJournal> journal;
    ASSERT_EQ(NodeJournal::Create(here.prefix(), 2, "JOHN DOE", &journal), 0);
    SetFaultPlan(c.fault, "");
    const AccountResult result = ChangeAccountAndJackpot(
        RecordFiles::In(here.prefix(), clock), *journal, account, JackpotRecord{50, "Unknown!"},
        [](AccountRecord& now, JackpotRecord& jackpot) {
          now.Minutes -= 5;
          jackpot.Jackpot += 5;
          return true;
        });
    SetFaultPlan("", "");
    EXPECT_EQ(result.dos_code, kDosDiskWriteError);
    EXPECT_EQ(result.status, AccountStatus::kIoError);
    EXPECT_EQ(here.Read("KAVRO.USR"), c.file);
    EXPECT_EQ(here.Read("KAVRO.LTO"), std::string(kJackpotRecordSize, '\0'));
    const std::string marks = here.Read("KVRMARK.USR");
    Mark mark;
    EXPECT_EQ(marks.size() >= kMarkSize &&
                  DecodeMark(reinterpret_cast<const uint8_t*>(marks.data()), &mark),
              c.marked);
    std::string data;
    ASSERT_EQ(journal->ReadBack(&data), 0);
    const JournalContents contents = ParseJournal(data);
    ASSERT_EQ(contents.transactions.size(), 1u) << "putting back needs no line of its own";
    EXPECT_FALSE(contents.transactions[0].done);
  }
}

}  // namespace
}  // namespace kavro
