// An older door's pins beside the record files: a slot read back as written
// and a damaged one not read at all, answer lines that a torn one before
// them cannot swallow, every kind of record write putting right the older
// journal that pinned its record before it changes it, and the files gone
// once no older journal is left.
#include "storage/legacy_pins.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "storage/account_file.h"
#include "storage/group_changes.h"
#include "storage/group_file.h"
#include "storage/group_transfer.h"
#include "storage/journal.h"
#include "storage/journal_format.h"
#include "storage/recovery.h"
#include "testing/fake_clock.h"
#include "testing/group_records.h"
#include "testing/held_lock.h"
#include "testing/temp_dir.h"

namespace kavro {
namespace {

Pin SamplePin() {
  Pin pin;
  pin.instance = 0x0123456789ABCDEFull;
  pin.transaction = 42;
  pin.node = 70000;
  pin.first_leg = 1;
  pin.legs = 2;
  pin.before = {100, -5, 7, 8, -3};
  pin.after = {110, -5, 0, 15, 12};
  return pin;
}

TEST(PinSlotTest, ASlotReadsBackAsWrittenAndADamagedOneNotAtAll) {
  uint8_t slot[kPinSize];
  EncodePin(SamplePin(), slot);
  Pin back;
  ASSERT_TRUE(DecodePin(slot, &back));
  EXPECT_EQ(back.instance, SamplePin().instance);
  EXPECT_EQ(back.transaction, 42u);
  EXPECT_EQ(back.node, 70000u);
  EXPECT_TRUE(back.Covers(42, 1));
  EXPECT_TRUE(back.Covers(42, 2));
  EXPECT_FALSE(back.Covers(42, 3));
  EXPECT_FALSE(back.Covers(41, 1));
  EXPECT_EQ(back.before, SamplePin().before);
  EXPECT_EQ(back.after, SamplePin().after);
  for (std::size_t at : {0u, 17u, 30u, 57u, 63u}) {
    SCOPED_TRACE(at);
    uint8_t damaged[kPinSize];
    std::copy(slot, slot + kPinSize, damaged);
    damaged[at] ^= 0x10;
    EXPECT_FALSE(DecodePin(damaged, &back));
    EXPECT_FALSE(SlotIsClear(damaged));
  }
  const uint8_t clear[kPinSize] = {};
  EXPECT_TRUE(SlotIsClear(clear));
  EXPECT_FALSE(DecodePin(clear, &back));
}

TEST(PinAnswerTest, ATornAnswerNeverSwallowsTheNextOne) {
  const Answer first{7, 3, 0, 1, PinAnswer::kWritten};
  const Answer second{9, 4, 1, 2, PinAnswer::kNotWritten};
  const std::string torn = AnswerLine(first).substr(0, 12);  // a full disk in mid-line
  std::vector<Answer> answers = ParseAnswers(torn + AnswerLine(second) + AnswerLine(first));
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].instance, 9u);
  EXPECT_EQ(answers[0].transaction, 4u);
  EXPECT_EQ(answers[0].first_leg, 1);
  EXPECT_EQ(answers[0].legs, 2);
  EXPECT_EQ(answers[0].answer, PinAnswer::kNotWritten);
  EXPECT_EQ(answers[1].answer, PinAnswer::kWritten);
  std::string damaged = AnswerLine(second);
  damaged[4] = damaged[4] == '1' ? '2' : '1';
  EXPECT_TRUE(ParseAnswers(damaged).empty());
}

// A journal that only lends its name to the marks it would set.
class NamedJournal final : public Journal {
 public:
  int Begin(const std::vector<Leg>&, const std::vector<RecordImage>&, uint64_t,
            uint64_t* id) override {
    *id = ++last_;
    return 0;
  }
  int Done(uint64_t) override { return 0; }
  uint64_t instance() const override { return 0x5EED; }
  int node() const override { return 2; }

 private:
  uint64_t last_ = 0;
};

// An older door's visit on node 9 died with record 1 of a file pinned, its
// write of 10 more minutes made: its journal is there, unlocked, and the
// record's slot still set. A writer of this door, of every kind, that comes
// to that record puts that journal right first (the write undone by its
// amount, the journal removed) and only then makes its own change.
TEST(OlderPinsTest, EveryWriterPutsRightTheOlderJournalThatPinnedTheRecordFirst) {
  FakeClock clock;
  struct Writer {
    const char* name;
    RecordFile file;
    std::function<bool(const TempDir& dir)> write;  // true when it wrote
    int32_t ann, team;                              // the minutes afterwards
  };
  const auto account_path = [](const TempDir& dir) { return dir.File("KAVRO.USR"); };
  const auto group_path = [](const TempDir& dir) { return dir.File("KAVRO.GRP"); };
  GroupRecord credited = Group("TEAM", 1000, 0);
  credited.LastAccessDay = 2;
  (void)CreditGroupDay(credited, 9, 0.05);
  const std::vector<Writer> writers = {
      {"the save at the end of a visit", RecordFile::kAccounts,
       [&](const TempDir& dir) {
         Account account;
         if (!OpenAccount(account_path(dir), "ANN", clock, account).ok()) return false;
         account.record.LastVisitDay += 1;
         return StoreAccount(account_path(dir), clock, account).ok();
       },
       100, 1000},
      {"a journaled change of the caller's record", RecordFile::kAccounts,
       [&](const TempDir& dir) {
         Account account;
         NamedJournal journal;
         if (!OpenAccount(account_path(dir), "ANN", clock, account).ok()) return false;
         return ChangeAccount(account_path(dir), clock, journal, account,
                              [](AccountRecord& now, std::vector<Leg>& legs) {
                                now.Minutes += 3;
                                legs.push_back({Pot::kBbs, -1, -3, 0});
                                return true;
                              })
             .ok();
       },
       103, 1000},
      {"the group's day of interest", RecordFile::kGroups,
       [&](const TempDir& dir) {
         return PassGroupMenu({group_path(dir), 1, "TEAM"}, 9, 0.05, clock).updated.written;
       },
       100, credited.Minutes},
      {"a group transfer", RecordFile::kGroups,
       [&](const TempDir& dir) {
         NamedJournal journal;
         GroupTransferRequest request;
         request.account_path = account_path(dir);
         request.account_index = 1;
         request.account_name = "ANN";
         request.group_path = group_path(dir);
         request.group_index = 1;
         request.group_name = "TEAM";
         request.amount = 4;
         return TransferWithGroup(request, journal, clock).outcome == TransferOutcome::kMoved;
       },
       96, 1004},
  };
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.name);
    TempDir dir;
    const bool account = w.file == RecordFile::kAccounts;
    dir.Write("KAVRO.USR", Encoded(CallerRecord("BOB", 5)) +
                               Encoded(CallerRecord("ANN", account ? 110 : 100, 50)));
    GroupRecord team = Group("TEAM", account ? 1000 : 1010, 0);
    team.LastAccessDay = 2;
    dir.Write("KAVRO.GRP", Encoded(Group("CLUB", 1, 1)) + Encoded(team));
    Pin left;
    left.instance = 0xDEAD;
    left.transaction = 6;
    left.node = 9;
    left.legs = 1;
    left.before.minutes = account ? 100 : 1000;
    left.before.bytes = account ? 50 : 0;
    left.after = left.before;
    left.after.minutes += 10;
    uint8_t slot[kPinSize];
    EncodePin(left, slot);
    dir.Write(account ? "KVRPIN.USR" : "KVRPIN.GRP",
              std::string(kPinSize, '\0') + std::string(reinterpret_cast<char*>(slot), kPinSize));
    const Leg leg{account ? Pot::kAccount : Pot::kGroup, 1, 10, 0};
    dir.Write("KVRJRNL.9", OlderHeaderLine(9, 99999, "ANN", 0xDEAD) + OlderBeginLine(6, 0, {leg}) +
                               WritingLine(6, 0, {left.before.minutes, left.before.bytes}));

    ASSERT_TRUE(w.write(dir));
    EXPECT_FALSE(dir.Exists("KVRJRNL.9")) << "put right first";
    EXPECT_EQ(AccountIn(dir.Read("KAVRO.USR"), 1).Minutes, w.ann);
    EXPECT_EQ(GroupIn(dir.Read("KAVRO.GRP"), 1).Minutes, w.team);
  }
}

// The pin files and answers files an older door left go once no journal
// of its version is left in FPATH; this door's journals, live or dead,
// keep none of them.
TEST(OlderPinsTest, TheOlderFilesGoOnceNoOlderJournalIsLeft) {
  FakeClock clock;
  TempDir dir;
  const RecordFiles records = RecordFiles::In(dir.prefix(), clock);
  dir.Write("KAVRO.USR", Encoded(CallerRecord("ANN", 100, 50)));
  dir.Write("KVRPIN.USR", std::string(kPinSize, '\0'));
  dir.Write("KVRPIN.LTO", std::string(kPinSize, '\0'));
  dir.Write("KVROUT.3", AnswerLine({0xBEEF, 1, 0, 1, PinAnswer::kWritten}));
  dir.Write("kvrout.12", "");
  dir.Write("KVRJRNL.3", OlderHeaderLine(3, 99999, "ANN", 0xBEEF));
  std::unique_ptr<NodeJournal> live;
  ASSERT_EQ(NodeJournal::Create(dir.prefix(), 4, "BOB", &live), 0);
  RemoveOlderFilesWhenDone(dir.prefix(), records);
  EXPECT_TRUE(dir.Exists("KVRPIN.USR")) << "an older journal is still there";
  EXPECT_TRUE(dir.Exists("KVROUT.3"));
  const RecoveryResult result = RecoverDeadJournals(dir.prefix(), records);
  EXPECT_EQ(result.journals, 1);
  RemoveOlderFilesWhenDone(dir.prefix(), records);
  for (const char* name : {"KVRPIN.USR", "KVRPIN.LTO", "KVROUT.3", "kvrout.12"}) {
    EXPECT_FALSE(dir.Exists(name)) << name;
  }
  EXPECT_TRUE(dir.Exists("KVRJRNL.4")) << "this door's journal stays";
  EXPECT_TRUE(dir.Exists("KAVRO.USR"));
}

}  // namespace
}  // namespace kavro
