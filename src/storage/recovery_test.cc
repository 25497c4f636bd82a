// Recovery of visits that died, over real record files: transfers with the
// BBS reversed unless the door file was handed over, half-written
// transactions undone, moves inside the bank kept, shortfalls reported,
// live journals left alone, and a recovery cut off at any step finished by
// the next without reversing anything twice.
#include "storage/recovery.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>

#include "storage/group_file.h"
#include "storage/group_transfer.h"
#include "storage/journal_format.h"
#include "storage/legacy_pins.h"
#include "storage/record_file.h"
#include "storage/record_mark.h"
#include "storage/transaction.h"
#include "testing/fake_clock.h"
#include "testing/journaled_transfer.h"
#include "testing/record_fixture.h"
#include "util/dos_error.h"
#include "util/fault_point.h"

namespace kavro {
namespace {

bool Mentions(const RecoveryResult& result, const std::string& text) {
  return std::any_of(result.lines.begin(), result.lines.end(),
                     [&](const RecoveryLine& line) { return line.text.find(text) != std::string::npos; });
}

// A visit of Ann on node, killed at fault point `at` in the middle of its
// transactions (a child of the test, so that the kill is a real one).
void KilledVisit(const TempDir& dir, const RecordFiles& records, int node,
                 const std::vector<std::vector<Leg>>& transactions, const std::string& at) {
  pid_t pid = fork();
  if (pid == 0) {
    SetFaultPlan(at, "");
    std::unique_ptr<NodeJournal> journal;
    if (NodeJournal::Create(dir.prefix(), node, "Ann", &journal) == 0) {
      for (const auto& legs : transactions) (void)JournaledTransfer(*journal, records, "Ann", legs);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "not killed at " << at;
}

// Minutes added to an account's record the way a write that journals
// nothing makes its change (a save, say): one record, no journal line.
int AddUnjournaled(const RecordFiles& records, int ann, const std::string& owner, int32_t minutes) {
  NullJournal none;
  return Transact(records, none, {.account = RecordKey{ann, owner, RecordSearch::kAtIndex}},
                  [&](TransactionContents& now) {
                    now.account.Minutes += minutes;
                    return true;
                  })
      .dos_code;
}

// The mark of account record `record` in KVRMARK.USR; false when clear.
bool AccountMark(const TempDir& dir, int record, Mark* mark) {
  const std::string marks = dir.Read("KVRMARK.USR");
  if (marks.size() < (record + 1) * kMarkSize) return false;
  return DecodeMark(reinterpret_cast<const uint8_t*>(marks.data()) + record * kMarkSize, mark);
}

// The journal of an older door's visit that died, line by line as that
// door wrote it (legs, its Writing marks, Done), each step on the disk
// before the next, so that the test can change the records in between.
class OlderJournal {
 public:
  OlderJournal(const TempDir& dir, int node, const std::string& caller)
      : dir_(dir), name_(JournalName(node)), text_(OlderHeaderLine(node, 99999, caller, 0x01DE0 + node)) {
    dir_.Write(name_, text_);
  }
  uint64_t Begin(const std::vector<Leg>& legs) {
    Add(OlderBeginLine(++last_, 0, legs));
    return last_;
  }
  void Writing(uint64_t id, int leg, const LegAmounts& before) { Add(WritingLine(id, leg, before)); }
  void Done(uint64_t id) { Add(DoneLine(id)); }

 private:
  void Add(const std::string& line) {
    text_ += line;
    dir_.Write(name_, text_);
  }
  const TempDir& dir_;
  std::string name_;
  std::string text_;
  uint64_t last_ = 0;
};

class RecoveryTest : public ::testing::Test {
 protected:
  void TearDown() override { SetFaultPlan("", ""); }

  // A visit of caller on node that makes its transactions and then dies
  // (its journal left unlocked), optionally after preparing its hand-over.
  void DeadVisit(int node, const std::string& caller, const std::vector<std::vector<Leg>>& transactions,
                 const std::vector<std::string>* prepared = nullptr) {
    std::unique_ptr<NodeJournal> journal;
    ASSERT_EQ(NodeJournal::Create(dir_.prefix(), node, caller, &journal), 0);
    for (const auto& legs : transactions) {
      ASSERT_EQ(JournaledTransfer(*journal, records_, caller, legs), 0);
    }
    if (prepared) {
      ASSERT_EQ(journal->Prepare(*prepared), 0);
    }
  }

  RecoveryResult Recover() { return RecoverDeadJournals(dir_.prefix(), records_); }

  TempDir dir_;
  RecordFixture files_{dir_};
  FakeClock clock_;
  RecordFiles records_ = RecordFiles::In(dir_.prefix(), clock_);
};

// A time deposit of 5 minutes and a byte withdrawal of 300 bytes.
std::vector<std::vector<Leg>> Transfers(int record) {
  return {{{Pot::kBbs, -1, -5, 0}, {Pot::kAccount, record, 5, 0, -5}},
          {{Pot::kAccount, record, 0, -300}, {Pot::kBbs, -1, 0, 300}}};
}

TEST_F(RecoveryTest, TransfersWithTheBbsAreReversedUnlessTheDoorFileWasHandedOver) {
  const struct {
    const char* name;
    bool prepared;
    bool temp_left;  // the door file's temporary file still there
    bool reversed;
  } cases[] = {
      {.name = "died before preparing", .prepared = false, .temp_left = false, .reversed = true},
      {.name = "prepared, door file not renamed", .prepared = true, .temp_left = true, .reversed = true},
      {.name = "prepared and renamed", .prepared = true, .temp_left = false, .reversed = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    RecordFixture files(dir);
    const RecordFiles records = RecordFiles::In(dir.prefix(), clock_);
    int ann = files.AddAccount(Holding("Ann", 100, 1000, 0, 0, 3));
    const std::string temp = dir.File(".kavro-99999-0.tmp");
    const std::string other_temp = dir.File(".kavro-99999-1.tmp");
    if (c.temp_left) {
      dir.Write(".kavro-99999-0.tmp", "new door file");
      dir.Write(".kavro-99999-1.tmp", "new host file");
    }
    {
      std::unique_ptr<NodeJournal> journal;
      ASSERT_EQ(NodeJournal::Create(dir.prefix(), 4, "Ann", &journal), 0);
      for (const auto& legs : Transfers(ann)) {
        ASSERT_EQ(JournaledTransfer(*journal, records, "Ann", legs), 0);
      }
      if (c.prepared) {
        ASSERT_EQ(journal->Prepare({temp, other_temp}), 0);
      }
    }
    AccountRecord during = files.Account(ann);
    ASSERT_EQ(during.Minutes, 105);
    ASSERT_EQ(during.Bytes, 700);
    ASSERT_EQ(during.WithdrawnToday, -2);

    RecoveryResult result = RecoverDeadJournals(dir.prefix(), records);
    AccountRecord after = files.Account(ann);
    EXPECT_EQ(after.Minutes, c.reversed ? 100 : 105);
    EXPECT_EQ(after.Bytes, c.reversed ? 1000 : 700);
    EXPECT_EQ(after.WithdrawnToday, c.reversed ? 3 : -2);
    EXPECT_EQ(result.journals, 1);
    EXPECT_EQ(result.left, 0);
    EXPECT_FALSE(dir.Exists("KVRJRNL.4"));
    EXPECT_FALSE(dir.Exists(".kavro-99999-0.tmp")) << "the temporary files go with the journal";
    EXPECT_FALSE(dir.Exists(".kavro-99999-1.tmp"));
    EXPECT_EQ(Mentions(result, " reversed:"), c.reversed);
    ASSERT_FALSE(result.lines.empty());
    EXPECT_EQ(result.lines[0].node, 4);
    EXPECT_TRUE(Mentions(result, "Ann"));
  }
}

TEST_F(RecoveryTest, ADoorFileThatCannotBeSeenFromHereKeepsTheJournal) {
  // Prepared on a node whose door file lies where this node cannot look:
  // whether it was handed over cannot be told, so nothing is decided.
  int ann = files_.AddAccount(Holding("Ann", 100, 1000));
  const std::vector<std::string> temps = {"/nonexistent-node-dir/.kavro-99999-0.tmp"};
  DeadVisit(8, "Ann", {Transfers(ann)[0]}, &temps);
  RecoveryResult result = Recover();
  EXPECT_EQ(result.left, 1);
  EXPECT_EQ(files_.Account(ann).Minutes, 105);
  EXPECT_TRUE(dir_.Exists("KVRJRNL.8"));
  EXPECT_TRUE(Mentions(result, "cannot be seen"));
}

TEST_F(RecoveryTest, MovesInsideTheBankAndGameSettlementsStand) {
  int ann = files_.AddAccount(Holding("Ann", 100, 1000, 10, 0));
  int team = files_.AddGroup("TEAM", 50, 0);
  files_.SetJackpot(200);
  DeadVisit(1, "Ann",
            {{{Pot::kAccount, ann, -20, 0}, {Pot::kMarket, ann, 20, 0}},
             {{Pot::kAccount, ann, -5, -100}, {Pot::kGroup, team, 5, 100}},
             {{Pot::kAccount, ann, -3, 0}, {Pot::kJackpot, -1, 3, 0}}});
  RecoveryResult result = Recover();
  EXPECT_EQ(result.journals, 1);
  AccountRecord after = files_.Account(ann);
  EXPECT_EQ(after.Minutes, 72);
  EXPECT_EQ(after.Bytes, 900);
  EXPECT_EQ(after.MarketMinutes, 30);
  EXPECT_EQ(files_.GroupMinutes(team), 55);
  EXPECT_EQ(files_.GroupBytes(team), 100);
  EXPECT_EQ(files_.Jackpot(), 203);
  EXPECT_FALSE(Mentions(result, " reversed:"));
}

TEST_F(RecoveryTest, WhatTheAccountNoLongerHoldsIsAShortfall) {
  int ann = files_.AddAccount(Holding("Ann", 0, 0));
  DeadVisit(2, "Ann", {{{Pot::kBbs, -1, -50, -4000}, {Pot::kAccount, ann, 50, 4000, -50}}});
  // The caller spent most of it on another node meanwhile.
  files_.SetAccount(ann, Holding("Ann", 20, 4000));
  RecoveryResult result = Recover();
  AccountRecord after = files_.Account(ann);
  EXPECT_EQ(after.Minutes, 0);
  EXPECT_EQ(after.Bytes, 0);
  EXPECT_TRUE(Mentions(result, "Shortfall of 30 minute(s) and 0 byte(s)")) << result.lines.size();
}

// A recovery that dies after its reversal, before its lines reach the
// activity log, leaves the journal; the next recovery tells the reversal
// and its shortfall again and reverses nothing twice. One that dies once
// its lines are logged (while removing the journal) is not told again.
TEST_F(RecoveryTest, TheLinesOfARecoveryCutShortAreLoggedOnce) {
  struct Case {
    const char* name;
    const char* die_at;  // empty: the log itself never returns
    bool told_again;
  } cases[] = {
      {.name = "died before its lines were logged", .die_at = "", .told_again = true},
      {.name = "died removing the journal", .die_at = "journal.remove", .told_again = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    TempDir dir;
    RecordFixture files{dir};
    const RecordFiles records = RecordFiles::In(dir.prefix(), clock_);
    const int ann = files.AddAccount(Holding("Ann", 0, 0));
    {
      std::unique_ptr<NodeJournal> journal;
      ASSERT_EQ(NodeJournal::Create(dir.prefix(), 2, "Ann", &journal), 0);
      ASSERT_EQ(JournaledTransfer(*journal, records, "Ann",
                                  {{Pot::kBbs, -1, -50, 0}, {Pot::kAccount, ann, 50, 0, -50}}),
                0);
    }
    files.SetAccount(ann, Holding("Ann", 20, 0));  // spent on another node meanwhile
    const std::string logged = dir.File("LOGGED");
    pid_t recovering = fork();
    if (recovering == 0) {
      if (*c.die_at) SetFaultPlan(c.die_at, "");
      (void)RecoverDeadJournals(dir.prefix(), records, [&](const std::vector<RecoveryLine>& lines) {
        if (!*c.die_at) _exit(0);
        std::ofstream out(logged, std::ios::app);
        for (const RecoveryLine& line : lines) out << line.text << "\n";
      });
      _exit(1);
    }
    int status = 0;
    waitpid(recovering, &status, 0);
    ASSERT_TRUE(dir.Exists("KVRJRNL.2")) << "the recovery was to die before the journal went";
    ASSERT_EQ(files.Account(ann).Minutes, 0) << "the reversal was made";

    std::vector<std::string> told;
    const RecoveryResult next = RecoverDeadJournals(
        dir.prefix(), records, [&](const std::vector<RecoveryLine>& lines) {
          for (const RecoveryLine& line : lines) told.push_back(line.text);
        });
    EXPECT_EQ(next.journals, 1);
    EXPECT_FALSE(dir.Exists("KVRJRNL.2"));
    EXPECT_EQ(files.Account(ann).Minutes, 0) << "nothing reversed twice";
    auto mentions = [&](const std::string& text) {
      return std::count_if(told.begin(), told.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_EQ(mentions("Shortfall of 30 minute(s) and 0 byte(s)"), c.told_again ? 1 : 0);
    EXPECT_EQ(mentions("reversed (by a recovery cut short): account record"), c.told_again ? 1 : 0);
    EXPECT_EQ(mentions(" reversed: "), 0);
    EXPECT_EQ(told.size(), next.lines.size()) << "every line reaches the log";
  }
}

TEST_F(RecoveryTest, AWithdrawalIsGivenBackUpToTheLargestBalance) {
  int ann = files_.AddAccount(Holding("Ann", 60, 0));
  DeadVisit(2, "Ann", {{{Pot::kAccount, ann, -10, 0, 10}, {Pot::kBbs, -1, 10, 0}}});
  files_.SetAccount(ann, Holding("Ann", MaxBalance - 4, 0));
  RecoveryResult result = Recover();
  EXPECT_EQ(files_.Account(ann).Minutes, MaxBalance);
  EXPECT_TRUE(Mentions(result, "Shortfall of 6 minute(s)"));
}

// A move between two records (Ann's account and a group), killed at every
// step of it: each record the transaction marked and wrote is put back
// from its image, so both hold what they held before, unless it had its D.
TEST_F(RecoveryTest, ATransactionOfTwoRecordsKilledAtAnyStepIsAllOrNothing) {
  const struct {
    const char* name;
    const char* killed_at;  // counted from the visit's start: the journal's first line is 1
    bool stands;
  } cases[] = {
      {.name = "begun only", .killed_at = "mark.set", .stands = false},
      {.name = "first marked, not written", .killed_at = "record.write", .stands = false},
      {.name = "first written", .killed_at = "mark.set@2", .stands = false},
      {.name = "second marked, not written", .killed_at = "record.write@2", .stands = false},
      {.name = "both written, not done", .killed_at = "journal.append@3", .stands = false},
      {.name = "done, marks not cleared", .killed_at = "mark.clear", .stands = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    RecordFixture files(dir);
    const RecordFiles records = RecordFiles::In(dir.prefix(), clock_);
    int ann = files.AddAccount(Holding("Ann", 100, 0, 10, 0));
    int team = files.AddGroup("TEAM", 50, 0);
    KilledVisit(dir, records, 6, {{{Pot::kAccount, ann, -30, 0}, {Pot::kGroup, team, 30, 0}}},
                c.killed_at);
    files.AddGroup("SPARE", 0, 0);  // another node appends meanwhile
    RecoveryResult result = RecoverDeadJournals(dir.prefix(), records);
    EXPECT_EQ(result.journals, 1);
    EXPECT_EQ(files.Account(ann).Minutes, c.stands ? 70 : 100);
    EXPECT_EQ(files.Account(ann).MarketMinutes, 10);
    EXPECT_EQ(files.GroupMinutes(team), c.stands ? 80 : 50);
    EXPECT_EQ(Mentions(result, "cut off"), !c.stands);
    Mark mark;
    EXPECT_FALSE(AccountMark(dir, ann, &mark)) << "no mark outlives its journal";
  }
}

// An older door's journal of such a move: how many Writing marks reached
// the journal and how many writes the file.
TEST_F(RecoveryTest, AnOlderDoorsHalfWrittenTransactionIsUndoneOnBothSides) {
  const struct {
    const char* name;
    int marks;
    int writes;
  } cases[] = {
      {.name = "begun only", .marks = 0, .writes = 0},
      {.name = "first marked, not written", .marks = 1, .writes = 0},
      {.name = "first written", .marks = 1, .writes = 1},
      {.name = "second marked, not written", .marks = 2, .writes = 1},
      {.name = "both written, not done", .marks = 2, .writes = 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    RecordFixture files(dir);
    const RecordFiles records = RecordFiles::In(dir.prefix(), clock_);
    int ann = files.AddAccount(Holding("Ann", 100, 0, 10, 0));
    int team = files.AddGroup("TEAM", 50, 0);
    {
      OlderJournal journal(dir, 6, "Ann");
      const uint64_t id = journal.Begin({{Pot::kAccount, ann, -30, 0}, {Pot::kGroup, team, 30, 0}});
      if (c.marks >= 1) journal.Writing(id, 0, {100, 0});
      if (c.writes >= 1) files.SetAccount(ann, Holding("Ann", 70, 0, 10, 0));
      if (c.marks >= 2) journal.Writing(id, 1, {50, 0});
      if (c.writes >= 2) {
        files.AddGroup("SPARE", 0, 0);  // another node appends meanwhile
        std::string grp = dir.Read("KAVRO.GRP");
        PutLe32(grp, team * 128 + 26, 80);
        dir.Write("KAVRO.GRP", grp);
      }
    }
    RecoveryResult result = RecoverDeadJournals(dir.prefix(), records);
    EXPECT_EQ(result.journals, 1);
    EXPECT_EQ(files.Account(ann).Minutes, 100);
    EXPECT_EQ(files.GroupMinutes(team), 50);
    EXPECT_TRUE(Mentions(result, "cut off"));
  }
}

TEST_F(RecoveryTest, ALegMarkedBeforeALaterOneIsKnownWrittenEvenWhenChangedSince) {
  int ann = files_.AddAccount(Holding("Ann", 100, 0));
  int team = files_.AddGroup("TEAM", 50, 0);
  {
    OlderJournal journal(dir_, 6, "Ann");
    const uint64_t id = journal.Begin({{Pot::kGroup, team, -30, 0}, {Pot::kAccount, ann, 30, 0}});
    journal.Writing(id, 0, {50, 0});
    journal.Writing(id, 1, {100, 0});  // the group's write had returned
  }
  // The group was written (50 -> 20), and another caller has since paid in 5.
  std::string grp = dir_.Read("KAVRO.GRP");
  PutLe32(grp, team * 128 + 26, 25);
  dir_.Write("KAVRO.GRP", grp);
  Recover();
  EXPECT_EQ(files_.GroupMinutes(team), 55);
  EXPECT_EQ(files_.Account(ann).Minutes, 100);
}

TEST_F(RecoveryTest, TheLatestTransactionIsUndoneFirst) {
  // A deposit of 2 minutes (13 -> 15), then a withdrawal of all 15 killed
  // after its write, before its D: the withdrawal is put back first, and
  // only then can the deposit be taken back.
  int ann = files_.AddAccount(Holding("Ann", 13, 0));
  // The journal's lines: its first, the deposit's B and D, the withdrawal's B and D.
  KilledVisit(dir_, records_, 2,
              {{{Pot::kBbs, -1, -2, 0}, {Pot::kAccount, ann, 2, 0, -2}},
               {{Pot::kAccount, ann, -15, 0, 15}, {Pot::kBbs, -1, 15, 0}}},
              "journal.append@5");
  ASSERT_EQ(files_.Account(ann).Minutes, 0);
  RecoveryResult result = Recover();
  EXPECT_EQ(files_.Account(ann).Minutes, 13);
  EXPECT_EQ(files_.Account(ann).WithdrawnToday, 0);
  EXPECT_FALSE(Mentions(result, "Shortfall"));
}

TEST_F(RecoveryTest, ALaterMarkOnTheSameFieldsTellsWhetherACutOffLegWasWritten) {
  // A transaction whose record write failed in a live visit (nothing
  // written, not done), followed by another on the same record: that
  // one's mark shows what the first left, whatever the file holds now.
  const struct {
    const char* name;
    int64_t next_before;  // the second transaction's mark
    int32_t in_file;      // the record when recovery runs, another node having changed it
    int32_t expected;
  } cases[] = {
      {.name = "first not written", .next_before = 100, .in_file = 77, .expected = 77},
      {.name = "first written", .next_before = 90, .in_file = 77, .expected = 87},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    RecordFixture files(dir);
    const RecordFiles records = RecordFiles::In(dir.prefix(), clock_);
    int ann = files.AddAccount(Holding("Ann", 100, 0));
    int team = files.AddGroup("TEAM", 0, 0);
    {
      OlderJournal journal(dir, 2, "Ann");
      const uint64_t first =
          journal.Begin({{Pot::kAccount, ann, -10, 0}, {Pot::kGroup, team, 10, 0}});
      journal.Writing(first, 0, {100, 0});
      const uint64_t second =
          journal.Begin({{Pot::kAccount, ann, 0, 5}, {Pot::kGroup, team, 0, -5}});
      journal.Writing(second, 0, {c.next_before, 0});
      journal.Writing(second, 1, {0, 5});
      journal.Done(second);
    }
    files.SetAccount(ann, Holding("Ann", c.in_file, 0));
    RecoveryResult result = RecoverDeadJournals(dir.prefix(), records);
    EXPECT_EQ(files.Account(ann).Minutes, c.expected);
    EXPECT_FALSE(Mentions(result, "Could not tell"));
  }
}

// A deposit of 10 minutes into Ann's account, cut off by a kill around its
// record write; then another node adds 7 minutes to the same record, with a
// journal of its own or without one (the way the group interest or a save
// writes). That writer meets the dead visit's mark and puts the visit right
// first: the account ends with the other node's 7 only, the deposit never
// having reached the BBS.
TEST_F(RecoveryTest, AWriterMeetingADeadVisitsMarkPutsThatVisitRightFirst) {
  const struct {
    const char* name;
    const char* killed_at;  // the journal's lines: its first, B, D
  } kills[] = {
      {.name = "killed with the record marked, before its write", .killed_at = "record.write"},
      {.name = "killed after the write, before Done", .killed_at = "journal.append@3"},
      {.name = "killed after Done, before the mark's clear", .killed_at = "mark.clear"},
  };
  for (const auto& kill : kills) {
    for (const bool journaled : {true, false}) {
      SCOPED_TRACE(std::string(kill.name) +
                   (journaled ? ", journaled writer" : ", unjournaled writer"));
      TempDir dir;
      RecordFixture files(dir);
      const RecordFiles records = RecordFiles::In(dir.prefix(), clock_);
      int ann = files.AddAccount(Holding("Ann", 100, 0));
      KilledVisit(dir, records, 3,
                  {{{Pot::kBbs, -1, -10, 0}, {Pot::kAccount, ann, 10, 0, -10}}},
                  kill.killed_at);
      ASSERT_TRUE(dir.Exists("KVRJRNL.3"));
      Mark mark;
      ASSERT_TRUE(AccountMark(dir, ann, &mark));
      EXPECT_EQ(mark.node, 3u);
      std::vector<RecoveryLine> logged;
      const RecoveryLogHook hook(
          [&](const std::vector<RecoveryLine>& lines) { logged.insert(logged.end(), lines.begin(), lines.end()); });
      std::unique_ptr<NodeJournal> other;  // live until the end of the case
      if (journaled) {
        ASSERT_EQ(NodeJournal::Create(dir.prefix(), 5, "Ann", &other), 0);
        ASSERT_EQ(JournaledTransfer(*other, records, "Ann",
                                    {{Pot::kBbs, -1, -7, 0}, {Pot::kAccount, ann, 7, 0, -7}}),
                  0);
      } else {
        ASSERT_EQ(AddUnjournaled(records, ann, "Ann", 7), 0);
      }
      EXPECT_FALSE(dir.Exists("KVRJRNL.3")) << "put right before the write";
      EXPECT_EQ(files.Account(ann).Minutes, 107);
      EXPECT_FALSE(AccountMark(dir, ann, &mark));
      EXPECT_FALSE(logged.empty()) << "its lines reach the writer's log";
      RecoveryResult result = RecoverDeadJournals(dir.prefix(), records);
      EXPECT_EQ(result.journals, 0);
      EXPECT_EQ(files.Account(ann).Minutes, 107);
    }
  }
}

// A move from Ann's account into a group, killed with both records
// written and no D; then a change of the group alone, which names only
// KAVRO.GRP, meets the dead visit's mark: the recovery it runs first
// reaches the account too, so the move is undone on both sides before the
// group's own change is made.
TEST_F(RecoveryTest, AWriterOfOneRecordFileMeetingAMarkPutsRightTheOthersToo) {
  TempDir dir;
  RecordFixture files(dir);
  const RecordFiles records = RecordFiles::In(dir.prefix(), clock_);
  int ann = files.AddAccount(Holding("Ann", 100, 0));
  int team = files.AddGroup("TEAM", 50, 0);
  KilledVisit(dir, records, 6, {{{Pot::kAccount, ann, -30, 0}, {Pot::kGroup, team, 30, 0}}},
              "journal.append@3");
  ASSERT_TRUE(dir.Exists("KVRJRNL.6"));
  const GroupUpdated updated =
      UpdateGroup(records.groups, team, "TEAM", clock_, [](GroupRecord& group) {
        group.Bytes += 5;
        return true;
      });
  EXPECT_EQ(updated.error, 0);
  EXPECT_TRUE(updated.written);
  EXPECT_FALSE(dir.Exists("KVRJRNL.6")) << "put right before the write";
  EXPECT_EQ(files.Account(ann).Minutes, 100);
  EXPECT_EQ(files.GroupMinutes(team), 50);
  Mark mark;
  EXPECT_FALSE(AccountMark(dir, ann, &mark));
}

// What a writer does with a mark by the journal it names: gone (or another
// instance): the mark is stale, cleared, and the write goes on; held (its
// visit alive past a failed write, or a recovery at work): waited for in
// the record locks' pauses, then a lock violation; this writer's own: not
// written over.
TEST_F(RecoveryTest, AMarkIsClearedWaitedForOrRefusedByTheJournalItNames) {
  int ann = files_.AddAccount(Holding("Ann", 100, 0));
  std::unique_ptr<NodeJournal> live;
  ASSERT_EQ(NodeJournal::Create(dir_.prefix(), 4, "Ann", &live), 0);
  const struct {
    const char* name;
    Mark mark;
    bool own;  // the writer journals through `live`
    int code;
    int32_t minutes;
    bool waited;
  } cases[] = {
      {.name = "no journal of that node", .mark = {0x1111, 2, 9}, .own = false, .code = 0,
       .minutes = 107, .waited = false},
      {.name = "another instance of that node's", .mark = {0x2222, 2, 4}, .own = false, .code = 0,
       .minutes = 114, .waited = false},
      {.name = "a live visit's", .mark = {live->instance(), 2, 4}, .own = false,
       .code = kDosLockViolation, .minutes = 114, .waited = true},
      {.name = "this visit's own", .mark = {live->instance(), 2, 4}, .own = true,
       .code = kDosDiskWriteError, .minutes = 114, .waited = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t slot[kMarkSize];
    EncodeMark(c.mark, slot);
    dir_.Write("KVRMARK.USR", std::string(ann * kMarkSize, '\0') +
                                  std::string(reinterpret_cast<char*>(slot), kMarkSize));
    const long slept = clock_.slept_ms();
    NullJournal none;
    Journal& journal = c.own ? static_cast<Journal&>(*live) : none;
    const TransactionResult r =
        Transact(records_, journal, {.account = RecordKey{ann, "Ann", RecordSearch::kAtIndex}},
                 [](TransactionContents& now) {
                   now.account.Minutes += 7;
                   return true;
                 });
    EXPECT_EQ(r.dos_code, c.code);
    EXPECT_EQ(files_.Account(ann).Minutes, c.minutes);
    EXPECT_EQ(clock_.slept_ms() - slept >= kLockWaitMs, c.waited);
    Mark left;
    EXPECT_EQ(AccountMark(dir_, ann, &left), c.code != 0) << "a stale mark is cleared";
  }
}

// A full disk where a transaction must set its record's mark: the
// transaction fails before its record's write, and nothing moves, then or
// after recovery.
TEST_F(RecoveryTest, AFullDiskOnTheMarksFailsTheTransactionBeforeTheRecordIsWritten) {
  int ann = files_.AddAccount(Holding("Ann", 100, 0));
  {
    std::unique_ptr<NodeJournal> journal;
    ASSERT_EQ(NodeJournal::Create(dir_.prefix(), 5, "Ann", &journal), 0);
    SetFaultPlan("mark.set:enospc", "");
    EXPECT_EQ(JournaledTransfer(*journal, records_, "Ann",
                                {{Pot::kBbs, -1, -5, 0}, {Pot::kAccount, ann, 5, 0, -5}}),
              kDosDiskWriteError);
    SetFaultPlan("", "");
    EXPECT_EQ(files_.Account(ann).Minutes, 100);
    Mark mark;
    EXPECT_FALSE(AccountMark(dir_, ann, &mark));
    std::string data;
    ASSERT_EQ(journal->ReadBack(&data), 0);
    JournalContents contents = ParseJournal(data);
    ASSERT_EQ(contents.transactions.size(), 1u);
    EXPECT_FALSE(contents.transactions[0].done);
  }  // the visit dies with the transaction open
  RecoveryResult result = Recover();
  EXPECT_EQ(result.journals, 1);
  EXPECT_FALSE(Mentions(result, "Could not tell"));
  EXPECT_EQ(files_.Account(ann).Minutes, 100);
}

TEST_F(RecoveryTest, AJournalFromBeforeThePinsIsToldFromTheRecordsValues) {
  const struct {
    const char* name;
    int32_t in_file;  // Ann's minutes when recovery runs
    int32_t expected;
    bool untold;
  } cases[] = {
      {.name = "not written", .in_file = 100, .expected = 100, .untold = false},
      {.name = "written", .in_file = 110, .expected = 100, .untold = false},
      {.name = "changed since", .in_file = 117, .expected = 117, .untold = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    RecordFixture files(dir);
    const RecordFiles records = RecordFiles::In(dir.prefix(), clock_);
    int ann = files.AddAccount(Holding("Ann", c.in_file, 0));
    dir.Write("KVRPIN.USR", std::string(2 * kPinSize, '\0'));
    dir.Write("KVRJRNL.4",
              JournalHeaderLineWithoutInstance(4, 99999, "Ann") +
                  OlderBeginLine(1, 0, {{Pot::kBbs, -1, -10, 0}, {Pot::kAccount, ann, 10, 0}}) +
                  WritingLine(1, 1, {100, 0}));
    EXPECT_EQ(ParseJournal(dir.Read("KVRJRNL.4")).instance, 0u);
    RecoveryResult result = RecoverDeadJournals(dir.prefix(), records);
    EXPECT_EQ(result.journals, 1);
    EXPECT_EQ(files.Account(ann).Minutes, c.expected);
    EXPECT_EQ(Mentions(result, "Could not tell"), c.untold);
  }
}

TEST_F(RecoveryTest, ALiveVisitsJournalIsLeftAlone) {
  int ann = files_.AddAccount(Holding("Ann", 100, 0));
  std::unique_ptr<NodeJournal> live;
  ASSERT_EQ(NodeJournal::Create(dir_.prefix(), 1, "Ann", &live), 0);
  ASSERT_EQ(JournaledTransfer(*live, records_, "Ann", Transfers(ann)[0]), 0);
  RecoveryResult result = Recover();
  EXPECT_EQ(result.journals, 0);
  EXPECT_TRUE(result.lines.empty());
  EXPECT_EQ(files_.Account(ann).Minutes, 105);
  EXPECT_TRUE(dir_.Exists("KVRJRNL.1"));
}

TEST_F(RecoveryTest, AnUnreachableRecordKeepsTheJournalForTheNextVisit) {
  int ann = files_.AddAccount(Holding("Ann", 100, 0));
  DeadVisit(3, "Ann", {Transfers(ann)[0]});
  SetFaultPlan("record.write:eio", "");
  RecoveryResult first = Recover();
  EXPECT_EQ(first.journals, 0);
  EXPECT_EQ(first.left, 1);
  EXPECT_TRUE(Mentions(first, "kept for the next visit"));
  EXPECT_TRUE(dir_.Exists("KVRJRNL.3"));
  SetFaultPlan("", "");
  RecoveryResult second = Recover();
  EXPECT_EQ(second.journals, 1);
  EXPECT_EQ(files_.Account(ann).Minutes, 100);
}

TEST_F(RecoveryTest, WhatIsNoJournalBehindAJournalsNameIsPassedOverAtOnce) {
  ASSERT_EQ(mkfifo(dir_.File("KVRJRNL.1").c_str(), 0666), 0);
  ASSERT_EQ(mkdir(dir_.File("KVRJRNL.2").c_str(), 0755), 0);
  // A device only root may make here; without it the case is one short.
  const bool device = dir_.MakeZeroDevice("KVRJRNL.3");
  dir_.Write("KVRJRNL.4", "not a journal\n");
  auto start = std::chrono::steady_clock::now();
  RecoveryResult result = Recover();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(result.left, 0);
  EXPECT_EQ(RemoveStaleTemps(dir_.prefix(), dir_.prefix()), 0);
  // A file without a journal's first line holds nothing to put right.
  EXPECT_FALSE(dir_.Exists("KVRJRNL.4"));
  EXPECT_TRUE(dir_.Exists("KVRJRNL.1"));
  if (device) {
    EXPECT_TRUE(dir_.Exists("KVRJRNL.3"));
  }
  if (!device) GTEST_SKIP() << "the device case needs root, to make the device (mknod)";
}

TEST_F(RecoveryTest, AJournalWhoseCreatorDiedBeforeNamingItIsRemoved) {
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string stale = "KVRJRNL.5." + std::to_string(gone);
  const std::string live = "KVRJRNL.6." + std::to_string(getpid());
  dir_.Write(stale, JournalHeaderLine(5, gone, "Ann", 0x51));
  dir_.Write(live, JournalHeaderLine(6, getpid(), "Bob", 0x61));
  Recover();
  EXPECT_FALSE(dir_.Exists(stale));
  EXPECT_TRUE(dir_.Exists(live));
}

TEST_F(RecoveryTest, AJournalWithADamagedTailIsRecoveredFromItsWholeLines) {
  int ann = files_.AddAccount(Holding("Ann", 100, 0));
  DeadVisit(5, "Ann", {Transfers(ann)[0]});
  std::ofstream(dir_.File("KVRJRNL.5"), std::ios::app) << "B 9 0 1 1,0,77,0,0 *deadbeef\nD 9";
  RecoveryResult result = Recover();
  EXPECT_EQ(result.journals, 1);
  EXPECT_EQ(files_.Account(ann).Minutes, 100);
}

// The invariant after recovery, wherever a recovery before it was cut off:
// each transfer reversed exactly once.
TEST_F(RecoveryTest, ARecoveryKilledAtAnyStepIsFinishedByTheNextAndNeverReversesTwice) {
  auto setup = [](const TempDir& dir, Clock& clock) {
    RecordFixture files(dir);
    const RecordFiles records = RecordFiles::In(dir.prefix(), clock);
    int ann = files.AddAccount(Holding("Ann", 100, 1000, 0, 0, 3));
    std::unique_ptr<NodeJournal> journal;
    EXPECT_EQ(NodeJournal::Create(dir.prefix(), 7, "Ann", &journal), 0);
    for (const auto& legs : Transfers(ann)) {
      EXPECT_EQ(JournaledTransfer(*journal, records, "Ann", legs), 0);
    }
    return ann;
  };
  auto recover_in_child = [this](const TempDir& dir, const std::string& spec, const std::string& trace) {
    pid_t pid = fork();
    if (pid == 0) {
      SetFaultPlan(spec, trace);
      const RecordFiles records = RecordFiles::In(dir.prefix(), clock_);
      (void)RecoverDeadJournals(dir.prefix(), records);  // killed part-way
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  };
  // The steps of one whole recovery.
  TempDir traced;
  setup(traced, clock_);
  const std::string trace = traced.File("trace");
  ASSERT_TRUE(WIFEXITED(recover_in_child(traced, "", trace)));
  const int steps = static_cast<int>(traced.ReadLines("trace").size());
  ASSERT_GE(steps, 6);
  for (int step = 1; step <= steps; ++step) {
    SCOPED_TRACE("killed at step " + std::to_string(step));
    TempDir dir;
    int ann = setup(dir, clock_);
    int status = recover_in_child(dir, std::to_string(step), "");
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    const RecordFiles records = RecordFiles::In(dir.prefix(), clock_);
    RecoveryResult result = RecoverDeadJournals(dir.prefix(), records);
    EXPECT_EQ(result.left, 0);
    RecordFixture files(dir);
    AccountRecord after = files.Account(ann);
    EXPECT_EQ(after.Minutes, 100);
    EXPECT_EQ(after.Bytes, 1000);
    EXPECT_EQ(after.WithdrawnToday, 3);
    EXPECT_FALSE(dir.Exists("KVRJRNL.7"));
  }
}

// The node's journal as a visit killed just before it marks a transaction
// done leaves it: everything but Done reaches the file.
class DiesBeforeDone final : public Journal {
 public:
  explicit DiesBeforeDone(NodeJournal& journal) : journal_(journal) {}
  int Begin(const std::vector<Leg>& legs, const std::vector<RecordImage>& images, uint64_t undoes,
            uint64_t* id) override {
    return journal_.Begin(legs, images, undoes, id);
  }
  int Done(uint64_t) override { return 0; }
  uint64_t instance() const override { return journal_.instance(); }
  int node() const override { return journal_.node(); }
  void Wrote(const std::string& path) override { journal_.Wrote(path); }

 private:
  NodeJournal& journal_;
};

// A group transfer whose group write fails puts the caller's record back
// itself. A visit killed before it marks the transfer done must not have
// that leg reversed a second time by recovery.
TEST_F(RecoveryTest, AGroupTransferThatPutItsFirstLegBackIsNotReversedAgain) {
  const int ann = files_.AddAccount(Holding("Ann", 100, 0));
  const int alpha = files_.AddGroup("ALPHA", 50, 0);
  {
    std::unique_ptr<NodeJournal> node;
    ASSERT_EQ(NodeJournal::Create(dir_.prefix(), 3, "Ann", &node), 0);
    DiesBeforeDone journal(*node);
    SetFaultPlan("record.write@2:enospc", "");  // the group's write
    const GroupTransferResult r =
        TransferWithGroup({.account_path = dir_.File("KAVRO.USR"),
                           .account_index = ann,
                           .account_name = "Ann",
                           .group_path = dir_.File("KAVRO.GRP"),
                           .group_index = alpha,
                           .group_name = "ALPHA",
                           .unit = GroupUnit::kMinutes,
                           .direction = GroupDirection::kDeposit,
                           .amount = 30},
                          journal, clock_);
    SetFaultPlan("", "");
    ASSERT_EQ(r.outcome, TransferOutcome::kNotWritten);
    ASSERT_EQ(files_.Account(ann).Minutes, 100) << "put back by the visit";
  }  // the visit dies: its journal is left without its lock
  const RecoveryResult result = Recover();
  EXPECT_EQ(result.journals, 1);
  EXPECT_EQ(files_.Account(ann).Minutes, 100) << "the leg put back is not reversed again";
  EXPECT_EQ(files_.GroupMinutes(alpha), 50);
  EXPECT_FALSE(dir_.Exists("KVRJRNL.3"));
}

// A journal that cannot be read is no journal to act on: what was read
// before the failure would be taken for all of it, and a journal without
// its header is removed as one whose visit never began. It is kept, with
// every temporary file, until a read succeeds.
TEST_F(RecoveryTest, AJournalThatCannotBeReadIsKeptForTheNextVisit) {
  const int ann = files_.AddAccount(Holding("Ann", 100, 0));
  DeadVisit(3, "Ann", {{{Pot::kBbs, -1, -10, 0}, {Pot::kAccount, ann, 10, 0, -10}}});
  ASSERT_EQ(files_.Account(ann).Minutes, 110);
  SetFaultPlan("journal.read:eio", "");
  RecoveryResult failed = Recover();
  SetFaultPlan("", "");
  EXPECT_EQ(failed.left, 1);
  EXPECT_TRUE(Mentions(failed, "could not be read"));
  EXPECT_TRUE(dir_.Exists("KVRJRNL.3"));
  EXPECT_EQ(files_.Account(ann).Minutes, 110);
  RecoveryResult later = Recover();
  EXPECT_EQ(later.journals, 1);
  EXPECT_EQ(files_.Account(ann).Minutes, 100) << "the deposit the BBS never saw is reversed";
  EXPECT_FALSE(dir_.Exists("KVRJRNL.3"));
}

// A journal longer than any visit's is read whole or not at all: a
// recovery, or the visit's own end, that read its first part only would
// take that part for all of it (and would cut the rest off as torn).
TEST_F(RecoveryTest, AJournalLongerThanAnyVisitsIsKeptWholeNeverCut) {
  const int ann = files_.AddAccount(Holding("Ann", 100, 0));
  std::unique_ptr<NodeJournal> journal;
  ASSERT_EQ(NodeJournal::Create(dir_.prefix(), 3, "Ann", &journal), 0);
  ASSERT_EQ(JournaledTransfer(*journal, records_, "Ann",
                              {{Pot::kBbs, -1, -10, 0}, {Pot::kAccount, ann, 10, 0, -10}}),
            0);
  // Whole, sealed lines past 16 MiB.
  std::string filler;
  const std::string line = LoggedLine(0);
  while (filler.size() <= (16u << 20)) filler += line;
  std::ofstream(dir_.File("KVRJRNL.3"), std::ios::app) << filler;
  const std::string whole = dir_.Read("KVRJRNL.3");
  RecoveryResult own = ReverseOwnVisit(*journal, records_);
  EXPECT_EQ(own.left, 1);
  EXPECT_TRUE(Mentions(own, "could not be read back"));
  EXPECT_EQ(files_.Account(ann).Minutes, 110) << "nothing reversed from part of it";
  journal.reset();  // the visit ends: its journal is a dead visit's now
  RecoveryResult dead = Recover();
  EXPECT_EQ(dead.left, 1);
  EXPECT_TRUE(Mentions(dead, "could not be read"));
  EXPECT_EQ(files_.Account(ann).Minutes, 110);
  // Only the lease is rewritten in place (let go as the visit ended).
  const std::size_t lease_end = whole.find('\n', whole.find('\n') + 1) + 1;
  EXPECT_EQ(dir_.Read("KVRJRNL.3").substr(lease_end), whole.substr(lease_end)) << "never cut";
  EXPECT_EQ(dir_.Read("KVRJRNL.3").size(), whole.size());
}

}  // namespace
}  // namespace kavro
