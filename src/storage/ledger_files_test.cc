// One locked read-modify-write of a record's amounts: the fields at their
// offsets in each file, the owner's name checked, nothing written when the
// plan says so, and no wait on what is not a regular file.
#include "storage/ledger_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/fake_clock.h"
#include "testing/ledger_fixture.h"
#include "util/dos_error.h"
#include "util/fault_point.h"

namespace kavro {
namespace {

// The members are built in the order they stand, and that order matters: files_ works on dir_, and
// ledgers_ takes the directory's prefix and the clock. The fake clock counts the sleeps, which the
// lock test reads back.
class LedgerFilesTest : public ::testing::Test {
 protected:
  // The fault plan is set through a free function, not kept in the fixture, so it would outlast
  // the test that set it. This also runs after a test that an ASSERT cut short.
  void TearDown() override { SetFaultPlan("", ""); }
  TempDir dir_;
  LedgerFixture files_{dir_};
  FakeClock clock_;
  FpathLedgers ledgers_{dir_.prefix(), clock_};
};

TEST_F(LedgerFilesTest, EachLedgerReadsAndChangesItsOwnFields) {
  // This account takes record 0, so Ann's record starts at a non-zero offset. A write that ignored
  // the record number would land here and show in the check on Account(0) below.
  files_.AddAccount(Holding("Someone Else", 1, 1));
  // In order: 100 minutes, 5000 bytes, 40 market minutes, 700 market bytes and 12 already
  // withdrawn today.
  int ann = files_.AddAccount(Holding("Ann", 100, 5000, 40, 700, 12));
  int team = files_.AddGroup("TEAM", 30, 900);
  files_.SetJackpot(250);
  // The account and market cases name the same record but different fields of it, and the held
  // amounts all differ, so a read at the wrong offset cannot pass by chance. The jackpot has no
  // record number and no bytes.
  const struct {
    const char* name;
    Ledger ledger;
    int32_t record;
    std::string owner;
    LegAmounts held;
    RecordChange change;
  } cases[] = {
      {.name = "account", .ledger = Ledger::kAccount, .record = ann, .owner = "Ann",
       .held = {100, 5000}, .change = {.minutes = -10, .bytes = 20, .withdrawn = 10}},
      {.name = "market", .ledger = Ledger::kMarket, .record = ann, .owner = "Ann",
       .held = {40, 700}, .change = {.minutes = 5, .bytes = -700}},
      {.name = "group", .ledger = Ledger::kGroup, .record = team, .owner = "",
       .held = {30, 900}, .change = {.minutes = -30, .bytes = 100}},
      {.name = "jackpot", .ledger = Ledger::kJackpot, .record = -1, .owner = "",
       .held = {250, 0}, .change = {.minutes = 17}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No case holds -1, so a plan that is never called fails the comparisons below.
    LegAmounts seen{-1, -1};
    // The cases run one after the other on the same files, and each plan adds its row's change to
    // what the record holds.
    ASSERT_EQ(ledgers_.Update(c.ledger, c.record, c.owner,
                              [&](const LegAmounts& held, RecordChange* change) {
                                seen = held;
                                *change = c.change;
                                return 0;
                              }),
              0);
    EXPECT_EQ(seen.minutes, c.held.minutes);
    EXPECT_EQ(seen.bytes, c.held.bytes);
  }
  // Read only after all four updates, so the market's write must also have kept what the account's
  // write left: 100 - 10 = 90, 5000 + 20 = 5020, 12 + 10 = 22, 40 + 5 = 45 and 700 - 700 = 0.
  AccountRecord after = files_.Account(ann);
  EXPECT_EQ(after.Name, "Ann");
  EXPECT_EQ(after.Minutes, 90);
  EXPECT_EQ(after.Bytes, 5020);
  EXPECT_EQ(after.WithdrawnToday, 22);
  EXPECT_EQ(after.MarketMinutes, 45);
  EXPECT_EQ(after.MarketBytes, 0);
  EXPECT_EQ(files_.Account(0).Minutes, 1) << "the record before it is untouched";
  EXPECT_EQ(files_.GroupMinutes(team), 0);
  EXPECT_EQ(files_.GroupBytes(team), 1000);
  EXPECT_EQ(files_.Jackpot(), 267);
}

TEST_F(LedgerFilesTest, NothingIsWrittenUnlessThePlanSaysSo) {
  int ann = files_.AddAccount(Holding("Ann", 100, 5000));
  const std::string before = dir_.Read("KAVRO.USR");
  // One code of each kind: kLeaveRecord is the plan's own wish and comes back as 0, while a DOS
  // code is handed on unchanged. The int{} gives both elements the one type a braced list needs.
  for (int code : {kLeaveRecord, int{kDosDiskWriteError}}) {
    SCOPED_TRACE(code);
    int rc = ledgers_.Update(Ledger::kAccount, ann, "Ann", [&](const LegAmounts&, RecordChange* change) {
      // The change is filled in although the plan declines, so a write that ignored the code would
      // show up as 150 minutes.
      change->minutes = 50;
      return code;
    });
    EXPECT_EQ(rc, code == kLeaveRecord ? 0 : code);
    EXPECT_EQ(dir_.Read("KAVRO.USR"), before);
  }
}

TEST_F(LedgerFilesTest, AMissingOrForeignRecordIsNotFoundAndNotWritten) {
  int ann = files_.AddAccount(Holding("Ann", 100, 5000));
  const std::string before = dir_.Read("KAVRO.USR");
  // Ann's is the only account, so ann + 1 lies just past the end of the file. The market lives in
  // the account file, and no group was added, so KAVRO.GRP does not exist.
  const struct {
    const char* name;
    Ledger ledger;
    int32_t record;
    std::string owner;
    int code;
  } cases[] = {
      {.name = "another caller's", .ledger = Ledger::kAccount, .record = ann, .owner = "Bob", .code = 2},
      {.name = "letter case differs", .ledger = Ledger::kAccount, .record = ann, .owner = "ANN", .code = 2},
      {.name = "past the end", .ledger = Ledger::kAccount, .record = ann + 1, .owner = "Ann", .code = 2},
      {.name = "negative", .ledger = Ledger::kMarket, .record = -1, .owner = "Ann", .code = 2},
      {.name = "no group file", .ledger = Ledger::kGroup, .record = 0, .owner = "", .code = 2},
      {.name = "the BBS has no record", .ledger = Ledger::kBbs, .record = -1, .owner = "", .code = 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The refusal has to come before the plan is asked: a plan must not decide on the amounts of a
    // record that is not the one meant.
    bool planned = false;
    EXPECT_EQ(ledgers_.Update(c.ledger, c.record, c.owner,
                              [&](const LegAmounts&, RecordChange* change) {
                                planned = true;
                                change->minutes = 1;
                                return 0;
                              }),
              c.code);
    EXPECT_FALSE(planned);
    EXPECT_EQ(dir_.Read("KAVRO.USR"), before);
  }
}

TEST_F(LedgerFilesTest, AFifoOrDirectoryIsRefusedAtOnce) {
  // Opening a FIFO for reading alone waits until a writer comes, and none does here, so a blocking
  // open would hang the test instead of failing it.
  ASSERT_EQ(mkfifo(dir_.File("KAVRO.USR").c_str(), 0666), 0);
  ASSERT_EQ(mkdir(dir_.File("KAVRO.GRP").c_str(), 0755), 0);
  // The plan agrees to a write, so the error code can only come from the file.
  auto nothing = [](const LegAmounts&, RecordChange*) { return 0; };
  EXPECT_EQ(ledgers_.Update(Ledger::kAccount, 0, "Ann", nothing), kDosAccessDenied);
  EXPECT_EQ(ledgers_.Update(Ledger::kGroup, 0, "", nothing), kDosAccessDenied);
}

TEST_F(LedgerFilesTest, ARecordAnotherNodeHoldsIsALockViolationAfterTheBound) {
  int ann = files_.AddAccount(Holding("Ann", 100, 5000));
  // Open-file-description locks belong to the open, not to the process, so this second descriptor
  // conflicts with the ledger's own just as another node's would.
  int other = open(dir_.File("KAVRO.USR").c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  // The braces zero the whole struct; F_OFD_SETLK demands that l_pid be 0.
  struct flock fl {};
  // A shared lock is enough to keep Update out, because Update wants the record exclusively.
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  // Exactly one account record of 61 bytes is locked: for record 0, bytes 0 to 60.
  fl.l_start = ann * 61;
  fl.l_len = 61;
  ASSERT_EQ(fcntl(other, F_OFD_SETLK, &fl), 0);
  EXPECT_EQ(ledgers_.Update(Ledger::kAccount, ann, "Ann", [](const LegAmounts&, RecordChange*) { return 0; }),
            kDosLockViolation);
  EXPECT_GE(clock_.slept_ms(), 3000);
  close(other);
}

TEST_F(LedgerFilesTest, AFailedWriteLeavesTheRecordAsItWas) {
  int ann = files_.AddAccount(Holding("Ann", 100, 5000));
  // The fault strikes at the write, after the record was read and the plan agreed, and must come
  // back as the DOS code for a failed disk write.
  SetFaultPlan("ledger.write:enospc", "");
  EXPECT_EQ(ledgers_.Update(Ledger::kAccount, ann, "Ann",
                            [](const LegAmounts&, RecordChange* change) {
                              change->minutes = 5;
                              return 0;
                            }),
            kDosDiskWriteError);
  EXPECT_EQ(files_.Account(ann).Minutes, 100);
}

}  // namespace
}  // namespace kavro
