// The one transaction: each record's money fields read and changed where
// the layout puts them, nothing written when the feature refuses or a
// write fails, a record that is not there (or is another caller's) never
// written, no wait on what is not a regular file, another node's lock
// waited for up to its bound, the legs worked out from the records'
// changes and journaled only where recovery must tell them, a second
// record's failed write putting the first back, and the jackpot's short
// file read as its defaults and filled in.
#include "storage/transaction.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "storage/group_codec.h"
#include "storage/jackpot_codec.h"
#include "storage/journal_format.h"
#include "testing/fake_clock.h"
#include "testing/held_lock.h"
#include "testing/record_fixture.h"
#include "util/dos_error.h"
#include "util/fault_point.h"

namespace kavro {
namespace {

// Keeps the legs and images of every Begin and the Done of each
// transaction.
class Recorded final : public Journal {
 public:
  int Begin(const std::vector<Leg>& legs, const std::vector<RecordImage>& record_images, uint64_t,
            uint64_t* id) override {
    begun.push_back(legs);
    images.push_back(record_images);
    *id = begun.size();
    return 0;
  }
  int Done(uint64_t id) override {
    done.push_back(id);
    return 0;
  }
  std::vector<std::vector<Leg>> begun;
  std::vector<std::vector<RecordImage>> images;
  std::vector<uint64_t> done;
};

class TransactionTest : public ::testing::Test {
 protected:
  void TearDown() override { SetFaultPlan("", ""); }
  TransactionResult Run(const TransactionPlan& plan, const TransactionEdit& edit) {
    return Transact(records_, journal_, plan, edit);
  }
  static RecordKey At(int index, const std::string& name = "") {
    return {index, name, RecordSearch::kAtIndex};
  }

  TempDir dir_;
  RecordFixture files_{dir_};
  FakeClock clock_;
  RecordFiles records_ = RecordFiles::In(dir_.prefix(), clock_);
  Recorded journal_;
};

TEST_F(TransactionTest, EachRecordIsReadAndChangedAtItsOwnFields) {
  files_.AddAccount(Holding("Someone Else", 1, 1));
  int ann = files_.AddAccount(Holding("Ann", 100, 5000, 40, 700, 12));
  int team = files_.AddGroup("TEAM", 30, 900);
  files_.SetJackpot(250);
  TransactionContents seen;
  const TransactionResult r =
      Run({.account = At(ann, "Ann"), .group = At(team), .jackpot = JackpotRecord{}},
          [&](TransactionContents& now) {
            seen = now;
            now.account.Minutes -= 10;
            now.account.Bytes += 20;
            now.account.WithdrawnToday += 10;
            now.account.MarketMinutes += 5;
            now.account.MarketBytes -= 700;
            now.group.Minutes -= 30;
            now.group.Bytes += 100;
            now.jackpot.Jackpot += 17;
            return true;
          });
  ASSERT_EQ(r.status, TransactionStatus::kDone);
  EXPECT_EQ(seen.account.Minutes, 100);
  EXPECT_EQ(seen.account.MarketBytes, 700);
  EXPECT_EQ(seen.group.Bytes, 900);
  EXPECT_EQ(seen.jackpot.Jackpot, 250);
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
  // The legs, from the records' changes, in file order, and each record's
  // changed bytes.
  ASSERT_EQ(journal_.begun.size(), 1u);
  ASSERT_EQ(journal_.images[0].size(), 3u);
  EXPECT_EQ(journal_.images[0][0].file, RecordFile::kAccounts);
  EXPECT_EQ(journal_.images[0][0].index, ann);
  EXPECT_EQ(journal_.images[0][1].file, RecordFile::kGroups);
  EXPECT_EQ(journal_.images[0][2].file, RecordFile::kJackpot);
  const std::vector<Leg>& legs = journal_.begun[0];
  ASSERT_EQ(legs.size(), 4u);
  EXPECT_EQ(legs[0].pot, Pot::kAccount);
  EXPECT_EQ(legs[0].minutes, -10);
  EXPECT_EQ(legs[0].withdrawn, 10);
  EXPECT_EQ(legs[1].pot, Pot::kMarket);
  EXPECT_EQ(legs[1].bytes, -700);
  EXPECT_EQ(legs[2].pot, Pot::kGroup);
  EXPECT_EQ(legs[2].record, team);
  EXPECT_EQ(legs[3].pot, Pot::kJackpot);
  EXPECT_EQ(legs[3].minutes, 17);
  EXPECT_EQ(journal_.done, std::vector<uint64_t>{1});
}

// Only what recovery must tell is journaled: a transfer with the BBS, a
// change of more than one record, a recovery's own step. One record's one
// write is whole by itself.
TEST_F(TransactionTest, OnlyWhatRecoveryMustTellIsJournaled) {
  int ann = files_.AddAccount(Holding("Ann", 100, 5000));
  int team = files_.AddGroup("TEAM", 30, 900);
  const struct {
    const char* what;
    TransactionPlan plan;
    TransactionEdit edit;
    bool journaled;
  } cases[] = {
      {"a move into the money market", {.account = At(ann, "Ann")},
       [](TransactionContents& now) {
         now.account.Minutes -= 1;
         now.account.MarketMinutes += 1;
         return true;
       },
       false},
      {"a group's interest", {.group = At(team)},
       [](TransactionContents& now) {
         now.group.Minutes += 3;
         return true;
       },
       false},
      {"a deposit from the BBS", {.account = At(ann, "Ann")},
       [](TransactionContents& now) {
         now.account.Minutes += 5;
         now.bbs.push_back({Pot::kBbs, -1, -5, 0});
         return true;
       },
       true},
      {"a transfer to a group", {.account = At(ann, "Ann"), .group = At(team)},
       [](TransactionContents& now) {
         now.account.Minutes -= 2;
         now.group.Minutes += 2;
         return true;
       },
       true},
      {"a recovery's reversal that finds nothing to take",
       {.account = At(ann, "Ann"), .undoes = 4, .undoes_leg = Pot::kMarket},
       [](TransactionContents&) { return true; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    journal_.begun.clear();
    ASSERT_EQ(Run(c.plan, c.edit).status, TransactionStatus::kDone);
    EXPECT_EQ(journal_.begun.size(), c.journaled ? 1u : 0u);
  }
  // The reversal names the leg it reverses though nothing moved.
  ASSERT_EQ(journal_.begun.back().size(), 1u);
  EXPECT_EQ(journal_.begun.back()[0].pot, Pot::kMarket);
  EXPECT_EQ(journal_.begun.back()[0].record, ann);
}

TEST_F(TransactionTest, NothingIsWrittenWhenTheFeatureRefusesOrTheWriteFails) {
  int ann = files_.AddAccount(Holding("Ann", 100, 5000));
  const std::string before = dir_.Read("KAVRO.USR");
  EXPECT_EQ(Run({.account = At(ann, "Ann")},
                [](TransactionContents& now) {
                  now.account.Minutes = 50;
                  return false;
                })
                .status,
            TransactionStatus::kRefused);
  EXPECT_EQ(dir_.Read("KAVRO.USR"), before);
  SetFaultPlan("record.write:enospc", "");
  const TransactionResult failed = Run({.account = At(ann, "Ann")}, [](TransactionContents& now) {
    now.account.Minutes += 5;
    now.bbs.push_back({Pot::kBbs, -1, -5, 0});
    return true;
  });
  EXPECT_EQ(failed.status, TransactionStatus::kNotWritten);
  EXPECT_EQ(failed.dos_code, kDosDiskWriteError);
  EXPECT_EQ(dir_.Read("KAVRO.USR"), before);
  EXPECT_TRUE(journal_.done.empty());
}

TEST_F(TransactionTest, ARecordNotThereOrAnotherCallersIsNeverWritten) {
  int ann = files_.AddAccount(Holding("Ann", 100, 5000));
  const std::string before = dir_.Read("KAVRO.USR");
  const struct {
    const char* name;
    TransactionPlan plan;
    TransactionStatus status;
    int code;
  } cases[] = {
      {"another caller's", {.account = At(ann, "Bob")}, TransactionStatus::kMissing, 0},
      {"letter case differs", {.account = At(ann, "ANN")}, TransactionStatus::kMissing, 0},
      {"past the end", {.account = At(ann + 1, "Ann")}, TransactionStatus::kMissing, 0},
      {"negative", {.account = At(-1, "Ann")}, TransactionStatus::kMissing, 0},
      {"no group file", {.group = At(0)}, TransactionStatus::kNotWritten, kDosFileNotFound},
      {"no jackpot in a file made just now",
       {.jackpot = JackpotRecord{}, .jackpot_search = RecordSearch::kAtIndex},
       TransactionStatus::kNotWritten, kDosFileNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool edited = false;
    const TransactionResult r = Run(c.plan, [&](TransactionContents& now) {
      edited = true;
      now.account.Minutes = 1;
      return true;
    });
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.dos_code, c.code);
    EXPECT_FALSE(edited);
    EXPECT_EQ(dir_.Read("KAVRO.USR"), before);
  }
}

TEST_F(TransactionTest, AFifoOrDirectoryIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo(dir_.File("KAVRO.USR").c_str(), 0666), 0);
  ASSERT_EQ(mkdir(dir_.File("KAVRO.GRP").c_str(), 0755), 0);
  auto nothing = [](TransactionContents&) { return true; };
  const TransactionResult account = Run({.account = At(0, "Ann")}, nothing);
  EXPECT_EQ(account.dos_code, kDosAccessDenied);
  EXPECT_EQ(account.failed, RecordFile::kAccounts);
  const TransactionResult group = Run({.group = At(0)}, nothing);
  EXPECT_EQ(group.dos_code, kDosAccessDenied);
  EXPECT_EQ(group.failed, RecordFile::kGroups);
  EXPECT_LT(clock_.slept_ms(), 10) << "nothing was waited for";
}

TEST_F(TransactionTest, ARecordAnotherNodeHoldsIsALockViolationAfterTheBound) {
  int ann = files_.AddAccount(Holding("Ann", 100, 5000));
  LockHeldElsewhere other(dir_.File("KAVRO.USR"), ann * kAccountRecordSize, kAccountRecordSize);
  ASSERT_TRUE(other.held());
  const TransactionResult r = Run({.account = At(ann, "Ann")}, [](TransactionContents&) { return true; });
  EXPECT_EQ(r.dos_code, kDosLockViolation);
  EXPECT_FALSE(r.reached);
  EXPECT_GE(clock_.slept_ms(), 3000);
}

TEST_F(TransactionTest, ASecondRecordThatCannotBeWrittenPutsTheFirstBack) {
  int ann = files_.AddAccount(Holding("Ann", 100, 0));
  int team = files_.AddGroup("TEAM", 30, 0);
  SetFaultPlan("record.write@2:eio", "");  // the group's
  const TransactionResult r =
      Run({.account = At(ann, "Ann"), .group = At(team)}, [](TransactionContents& now) {
        now.account.Minutes -= 20;
        now.group.Minutes += 20;
        return true;
      });
  EXPECT_EQ(r.status, TransactionStatus::kNotWritten);
  EXPECT_EQ(r.failed, RecordFile::kGroups);
  EXPECT_TRUE(r.reached);
  EXPECT_EQ(files_.Account(ann).Minutes, 100);
  EXPECT_EQ(files_.GroupMinutes(team), 30);
  // Put back from what was read under the lock: no line of its own, and the
  // transfer is never done.
  ASSERT_EQ(journal_.begun.size(), 1u);
  EXPECT_TRUE(journal_.done.empty());
}

// Whatever a transaction moves, its lines read back whole: a game whose
// share of a lost ante rounds to nothing leaves the jackpot unchanged and
// names no leg of it, so no mark can name a leg its Begin lacks (which
// would hide every later line from recovery).
TEST_F(TransactionTest, EveryShapeLeavesAJournalThatReadsBackWhole) {
  int ann = files_.AddAccount(Holding("Ann", 100, 5000));
  int team = files_.AddGroup("TEAM", 30, 900);
  files_.SetJackpot(250);
  std::unique_ptr<NodeJournal> journal;
  ASSERT_EQ(NodeJournal::Create(dir_.prefix(), 2, "Ann", &journal), 0);
  const std::vector<std::pair<TransactionPlan, TransactionEdit>> shapes = {
      {{.account = At(ann, "Ann"), .jackpot = JackpotRecord{}},
       [](TransactionContents& now) {
         now.account.Minutes -= 1;  // the jackpot's share of it is nothing
         return true;
       }},
      {{.account = At(ann, "Ann"), .jackpot = JackpotRecord{}},
       [](TransactionContents& now) {
         now.account.Minutes -= 2;
         now.jackpot.Jackpot += 2;
         return true;
       }},
      {{.account = At(ann, "Ann"), .group = At(team)},
       [](TransactionContents& now) {
         now.account.Bytes -= 100;
         now.group.Bytes += 100;
         return true;
       }},
      {{.account = At(ann, "Ann")},
       [](TransactionContents& now) {
         now.account.Minutes += 5;
         now.bbs.push_back({Pot::kBbs, -1, -5, 0});
         return true;
       }},
  };
  for (const auto& [plan, edit] : shapes)
    ASSERT_EQ(Transact(records_, *journal, plan, edit).status, TransactionStatus::kDone);
  std::string data;
  ASSERT_EQ(journal->ReadBack(&data), 0);
  const JournalContents contents = ParseJournal(data);
  EXPECT_FALSE(contents.torn) << data;
  ASSERT_EQ(contents.transactions.size(), 3u) << "one record's change alone is not journaled";
  for (const JournalTransaction& t : contents.transactions) EXPECT_TRUE(t.done);
  EXPECT_EQ(files_.Account(ann).Minutes, 102);
  EXPECT_EQ(files_.Jackpot(), 252);
  ASSERT_EQ(journal->Remove(), 0);
}

TEST_F(TransactionTest, AShortJackpotFileCountsAsItsDefaultsAndIsFilledIn) {
  dir_.Write("KAVRO.LTO", "\x10\x27");
  TransactionContents seen;
  ASSERT_EQ(Run({.jackpot = JackpotRecord{50, "Unknown!"}},
                [&](TransactionContents& now) {
                  seen = now;
                  return true;
                })
                .status,
            TransactionStatus::kDone);
  EXPECT_EQ(seen.jackpot, (JackpotRecord{50, "Unknown!"}));
  const std::string file = dir_.Read("KAVRO.LTO");
  ASSERT_EQ(file.size(), kJackpotRecordSize);
  EXPECT_EQ(DecodeJackpot(reinterpret_cast<const uint8_t*>(file.data())),
            (JackpotRecord{50, "Unknown!"}));
}

}  // namespace
}  // namespace kavro
