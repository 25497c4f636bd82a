// The node journal on disk: what is written reads back as written, a torn
// or damaged line ends the reading, the file is held under its lock while
// the visit runs, and a full disk leaves no part of a line behind.
#include "storage/journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "storage/journal_format.h"
#include "storage/journal_owner.h"
#include "testing/temp_dir.h"
#include "util/dos_error.h"
#include "util/fault_point.h"

namespace kavro {
namespace {

// True when another open file description could take the journal's lock,
// that is when no live visit holds it.
bool Unlocked(const std::string& path) {
  // A second open gives a new open file description, and locks of that kind conflict between
  // descriptions even inside one process, so the test can probe a journal it holds itself.
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  // A file that cannot be opened counts as not unlocked, so a true result also shows that the
  // journal exists.
  if (fd < 0) return false;
  struct flock fl {};
  // Start and length stay zero from the braces, which makes the range the whole file however long
  // it grows. The zeroed l_pid is needed too: the F_OFD commands refuse any other value.
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  bool free = fcntl(fd, F_OFD_SETLK, &fl) == 0;
  // Closing the probe's only descriptor drops the lock it may have just taken, so asking leaves
  // the journal as it was found.
  close(fd);
  return free;
}

class JournalTest : public ::testing::Test {
 protected:
  // The fault plan is set through a free function and outlives the fixture, and a failed ASSERT
  // leaves a test before its own clearing line. Clearing it here keeps one test's faults out of
  // the next.
  void TearDown() override { SetFaultPlan("", ""); }
  TempDir dir_;
};

// A deposit: the caller's record 7, its minutes and the day's count moving.
RecordImage DepositImage() {
  return {RecordFile::kAccounts, 7, {{39, std::string("\0\0\x64\0", 4), std::string("\xfb\xff\x69\0", 4)}}};
}

TEST_F(JournalTest, WhatIsWrittenReadsBack) {
  std::unique_ptr<NodeJournal> journal;
  ASSERT_EQ(NodeJournal::Create(dir_.prefix(), 3, "Ann Smith", &journal), 0);
  EXPECT_EQ(journal->path(), dir_.File("KVRJRNL.3"));
  uint64_t deposit = 0, group = 0;
  ASSERT_EQ(journal->Begin({{Pot::kAccount, 7, 5, 0, -5}, {Pot::kBbs, -1, -5, 0}},
                           {DepositImage()}, 0, &deposit),
            0);
  ASSERT_EQ(journal->Done(deposit), 0);
  const RecordImage account{RecordFile::kAccounts, 7, {{45, "\x10", "\x0a"}}};
  const RecordImage team{RecordFile::kGroups, 2, {{30, std::string(1, '\0'), "\x06"}}};
  ASSERT_EQ(journal->Begin({{Pot::kAccount, 7, 0, -6}, {Pot::kGroup, 2, 0, 6}},
                           {account, team}, deposit, &group),
            0);
  ASSERT_EQ(journal->Prepare({dir_.File(".kavro-1-0.tmp"), dir_.File("odd name%,.tmp")}), 0);
  EXPECT_NE(deposit, group);

  std::string data;
  ASSERT_EQ(journal->ReadBack(&data), 0);
  JournalContents c = ParseJournal(data);
  EXPECT_FALSE(c.torn);
  EXPECT_EQ(c.good_bytes, data.size());
  EXPECT_EQ(c.version, 4);
  EXPECT_EQ(c.node, 3);
  EXPECT_EQ(c.pid, getpid());
  EXPECT_EQ(c.owner, TheOwnerWorld().Self()) << "the first line names its owner";
  ASSERT_TRUE(c.lease_ms.has_value());
  EXPECT_GT(*c.lease_ms, 0) << "and the lease is held";
  EXPECT_EQ(c.caller, "Ann Smith");
  EXPECT_NE(c.instance, 0u);
  EXPECT_EQ(c.instance, journal->instance()) << "the first line names the journal";
  EXPECT_EQ(journal->node(), 3);
  ASSERT_EQ(c.transactions.size(), 2u);
  const JournalTransaction& t1 = c.transactions[0];
  EXPECT_EQ(t1.id, deposit);
  EXPECT_EQ(t1.undoes, 0u);
  ASSERT_EQ(t1.legs.size(), 2u);
  EXPECT_EQ(t1.legs[0].pot, Pot::kAccount);
  EXPECT_EQ(t1.legs[0].record, 7);
  EXPECT_EQ(t1.legs[0].withdrawn, -5);
  EXPECT_EQ(t1.legs[1].pot, Pot::kBbs);
  EXPECT_EQ(t1.legs[1].minutes, -5);
  EXPECT_TRUE(t1.imaged);
  EXPECT_EQ(t1.images, std::vector<RecordImage>{DepositImage()});
  EXPECT_TRUE(t1.done);
  const JournalTransaction& t2 = c.transactions[1];
  EXPECT_EQ(t2.undoes, deposit);
  EXPECT_EQ(t2.images, (std::vector<RecordImage>{account, team}));
  EXPECT_FALSE(t2.done);
  EXPECT_TRUE(c.prepared);
  EXPECT_EQ(c.temps,
            (std::vector<std::string>{dir_.File(".kavro-1-0.tmp"), dir_.File("odd name%,.tmp")}));
  EXPECT_EQ(c.last_id, group);
}

// What an older door wrote: its first line of version 2, its B lines of
// legs alone and the Writing marks before each record's write.
TEST_F(JournalTest, AnOlderDoorsJournalReadsBackWithItsWritingMarks) {
  const std::string data =
      OlderHeaderLine(3, 42, "Ann", 0x1234abcd5678ef90) +
      OlderBeginLine(1, 0, {{Pot::kBbs, -1, -5, 0}, {Pot::kAccount, 7, 5, 0, -5}}) +
      WritingLine(1, 1, {100, 2000}) + DoneLine(1) +
      OlderBeginLine(2, 0, {{Pot::kAccount, 7, -3, 0}, {Pot::kMarket, 7, 3, 0}}) +
      WritingLine(2, 1, {40, 0}) + WritingLine(2, 0, {105, 2000});
  const JournalContents c = ParseJournal(data);
  EXPECT_FALSE(c.torn);
  EXPECT_EQ(c.version, 2);
  EXPECT_EQ(c.instance, 0x1234abcd5678ef90u);
  ASSERT_EQ(c.transactions.size(), 2u);
  const JournalTransaction& t1 = c.transactions[0];
  EXPECT_FALSE(t1.imaged);
  EXPECT_FALSE(t1.writing[0].has_value());
  ASSERT_TRUE(t1.writing[1].has_value());
  EXPECT_EQ(t1.writing[1]->minutes, 100);
  EXPECT_EQ(t1.writing[1]->bytes, 2000);
  EXPECT_TRUE(t1.done);
  const JournalTransaction& t2 = c.transactions[1];
  EXPECT_FALSE(t2.done);
  EXPECT_EQ(t2.write_order, (std::vector<int>{1, 0}));
}

// The visit's slot journals nothing until the node's journal is put in,
// everything through it while it is there, and nothing once it is taken out.
TEST_F(JournalTest, TheSlotWritesOnlyWhileTheNodesJournalIsInIt) {
  std::unique_ptr<NodeJournal> journal;
  ASSERT_EQ(NodeJournal::Create(dir_.prefix(), 4, "Bo", &journal), 0);
  JournalSlot slot;
  const std::vector<Leg> deposit = {{Pot::kAccount, 2, 1, 0, -1}, {Pot::kBbs, -1, -1, 0}};
  uint64_t before = 0, during = 0, after = 0;
  EXPECT_FALSE(slot.journaling());
  ASSERT_EQ(slot.Begin(deposit, {DepositImage()}, 0, &before), 0);
  slot.Use(journal.get());
  EXPECT_TRUE(slot.journaling());
  EXPECT_EQ(slot.instance(), journal->instance());
  ASSERT_EQ(slot.Begin(deposit, {DepositImage()}, 0, &during), 0);
  ASSERT_EQ(slot.Done(during), 0);
  slot.Use(nullptr);
  EXPECT_FALSE(slot.journaling());
  EXPECT_EQ(slot.instance(), 0u) << "marks nothing";
  ASSERT_EQ(slot.Begin(deposit, {DepositImage()}, 0, &after), 0);

  std::string data;
  ASSERT_EQ(journal->ReadBack(&data), 0);
  JournalContents c = ParseJournal(data);
  ASSERT_EQ(c.transactions.size(), 1u);
  EXPECT_EQ(c.transactions[0].id, during);
  EXPECT_TRUE(c.transactions[0].done);
  EXPECT_EQ(c.transactions[0].images, std::vector<RecordImage>{DepositImage()});
}

TEST_F(JournalTest, ATornOrDamagedLineEndsTheReading) {
  const std::string header = JournalHeaderLine(1, 42, "Bob", 0x1234abcd5678ef90);
  const std::string begin = BeginLine(1, 0, {{Pot::kAccount, 0, 10, 0}}, {DepositImage()});
  const std::string done = DoneLine(1);
  std::string damaged = done;
  damaged[2] = '7';  // the checksum no longer matches
  std::string unsealed = begin;
  unsealed.replace(unsealed.find(",39,"), 4, ",60,");  // a run past the record's end
  const struct {
    const char* name;
    std::string data;
    std::size_t good;
  } cases[] = {
      {.name = "whole", .data = header + begin + done, .good = 3},
      {.name = "cut in the last line", .data = header + begin + done.substr(0, done.size() - 3),
       .good = 2},
      {.name = "cut before its line end", .data = header + begin + done.substr(0, done.size() - 1),
       .good = 2},
      {.name = "damaged, whole lines after it", .data = header + begin + damaged + DoneLine(1),
       .good = 2},
      {.name = "done for a transaction not begun", .data = header + DoneLine(9) + begin, .good = 1},
      {.name = "an image past its record",
       .data = header + SealedLine(unsealed.substr(0, unsealed.rfind(" *"))) + done,
       .good = 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JournalContents contents = ParseJournal(c.data);
    std::size_t good_bytes = 0;
    const std::string lines[] = {header, begin, done};
    for (std::size_t i = 0; i < c.good; ++i) good_bytes += lines[i].size();
    EXPECT_EQ(contents.torn, c.good != 3);
    EXPECT_EQ(contents.good_bytes, good_bytes);
    EXPECT_TRUE(contents.has_header);
    EXPECT_EQ(contents.transactions.size(), c.good >= 2 ? 1u : 0u);
    EXPECT_EQ(!contents.transactions.empty() && contents.transactions[0].done, c.good == 3);
  }
}

// Two visits on one node, one after the other, never share an instance;
// a first line of version 1 (before the pins) reads without one, and an
// instance that is no 16-digit, non-zero number makes no first line.
TEST_F(JournalTest, EachJournalIsNamedByItsOwnInstance) {
  std::unique_ptr<NodeJournal> first, second;
  ASSERT_EQ(NodeJournal::Create(dir_.prefix(), 1, "Ann", &first), 0);
  ASSERT_EQ(first->Remove(), 0);
  ASSERT_EQ(NodeJournal::Create(dir_.prefix(), 1, "Ann", &second), 0);
  EXPECT_NE(first->instance(), second->instance());
  const JournalContents old = ParseJournal(JournalHeaderLineWithoutInstance(1, 42, "Bob"));
  EXPECT_TRUE(old.has_header);
  EXPECT_EQ(old.instance, 0u);
  EXPECT_EQ(ParseJournal(JournalHeaderLine(1, 42, "Bob", 0xABCDEF0123456789ull)).instance,
            0xABCDEF0123456789ull);
  EXPECT_EQ(ParseJournal(OlderHeaderLine(1, 42, "Bob", 0xABCDEF0123456789ull)).instance,
            0xABCDEF0123456789ull);
  for (const char* bad : {"KVRJ 3 1 42 Bob 0000000000000000", "KVRJ 3 1 42 Bob 12ab",
                          "KVRJ 3 1 42 Bob", "KVRJ 2 1 42 Bob", "KVRJ 1 1 42 Bob 1234567890abcdef",
                          "KVRJ 4 1 42 Bob 1234567890abcdef"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseJournal(SealedLine(bad)).has_header);
  }
}

TEST_F(JournalTest, TextsWithSpacesAndEscapesRoundTrip) {
  for (const std::string text :
       {"", "plain", "two words", "100%", "tab\there", "\xB0\xDB high", "Doe, John"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(EscapeText(text).find_first_of(" \t\n,"), std::string::npos);
    EXPECT_EQ(UnescapeText(EscapeText(text)), text);
  }
}

TEST_F(JournalTest, HeldUnderItsLockUntilRemovedAndLeftUnlockedByADeadVisit) {
  std::unique_ptr<NodeJournal> journal;
  ASSERT_EQ(NodeJournal::Create(dir_.prefix(), 2, "Cy", &journal), 0);
  EXPECT_FALSE(Unlocked(dir_.File("KVRJRNL.2")));
  std::unique_ptr<NodeJournal> second;
  // The refusal must also leave the output pointer empty, so that no caller goes on with a journal
  // it does not hold.
  EXPECT_EQ(NodeJournal::Create(dir_.prefix(), 2, "Di", &second), kDosSharingViolation);
  EXPECT_EQ(second, nullptr);
  // Another node's journal is its own.
  std::unique_ptr<NodeJournal> other;
  EXPECT_EQ(NodeJournal::Create(dir_.prefix(), 12, "Di", &other), 0);
  // No name of its own is left behind by the creation.
  EXPECT_FALSE(dir_.Exists("KVRJRNL.2." + std::to_string(getpid())));

  ASSERT_EQ(journal->Remove(), 0);
  EXPECT_FALSE(dir_.Exists("KVRJRNL.2"));
  ASSERT_EQ(NodeJournal::Create(dir_.prefix(), 2, "Di", &second), 0);
  // A visit that dies without removing it leaves the file, unlocked.
  second.reset();
  EXPECT_TRUE(dir_.Exists("KVRJRNL.2"));
  EXPECT_TRUE(Unlocked(dir_.File("KVRJRNL.2")));
  // The lock is free by now, yet Create still refuses: the file's presence alone marks a visit
  // that recovery has yet to put right.
  EXPECT_EQ(NodeJournal::Create(dir_.prefix(), 2, "Ed", &second), kDosSharingViolation);
}

TEST_F(JournalTest, AFullDiskLeavesNoPartOfALine) {
  std::unique_ptr<NodeJournal> journal;
  ASSERT_EQ(NodeJournal::Create(dir_.prefix(), 1, "Fay", &journal), 0);
  std::string before;
  ASSERT_EQ(journal->ReadBack(&before), 0);
  SetFaultPlan("journal.append:enospc", "");
  uint64_t id = 0;
  EXPECT_EQ(journal->Begin({{Pot::kAccount, 0, 1, 0}}, {}, 0, &id), kDosDiskWriteError);
  std::string after;
  ASSERT_EQ(journal->ReadBack(&after), 0);
  EXPECT_EQ(after, before);
  SetFaultPlan("", "");
  ASSERT_EQ(journal->Begin({{Pot::kAccount, 0, 1, 0}}, {}, 0, &id), 0);
  EXPECT_EQ(id, 1u) << "a failed Begin uses no id";
}

TEST_F(JournalTest, ADirectoryThatCannotHoldItIsADosError) {
  std::unique_ptr<NodeJournal> journal;
  // The prefix names a directory that was never created, so the failure comes from the path and
  // not from a journal already there.
  EXPECT_EQ(NodeJournal::Create(dir_.File("missing/"), 1, "Gus", &journal), kDosPathNotFound);
  EXPECT_EQ(journal, nullptr);
}

// The sysop's tool has a node of its own past any a drop file names; node
// 0 stays a real node's.
TEST(JournalNames, TheToolsNodeIsADMAndEveryNameReadsBack) {
  EXPECT_EQ(JournalName(kAdminNode), "KVRJRNL.ADM");
  EXPECT_EQ(JournalName(0), "KVRJRNL.0");
  const struct {
    const char* name;
    int node;
  } cases[] = {{"KVRJRNL.ADM", kAdminNode}, {"kvrjrnl.adm", kAdminNode}, {"KVRJRNL.0", 0},
               {"KVRJRNL.255", 255},        {"KVRJRNL.", -1},            {"KVRJRNL.AD", -1},
               {"KVRJRNL.12a", -1},         {"KVRJRNX.1", -1},           {"KVRJRNL.ADM.77", -1}};
  for (const auto& c : cases) EXPECT_EQ(JournalNodeOf(c.name), c.node) << c.name;
}

}  // namespace
}  // namespace kavro
