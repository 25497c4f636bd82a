// The pins beside the record files: a slot read back as written and a
// damaged one not read at all, answer lines that a torn one before them
// cannot swallow, and every kind of record write answering a slot another
// journal left set before it changes the record, journaled or not.
#include "storage/record_pin.h"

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

// A journal that only lends its name to the slots it would set.
class NamedJournal final : public Journal {
 public:
  int Begin(const std::vector<Leg>&, uint64_t* id) override {
    *id = ++last_;
    return 0;
  }
  int Writing(uint64_t, int, const LegAmounts&) override { return 0; }
  int Done(uint64_t) override { return 0; }
  uint64_t instance() const override { return 0x5EED; }
  int node() const override { return 2; }

 private:
  uint64_t last_ = 0;
};

// A dead journal's slot (node 9) on record 1 of each file, set by hand as
// that visit left it just before its write; then a writer of every kind
// changes the record. Each must first answer "not written" for it in
// KVROUT.9, and leave the slot clear.
TEST(PinnedWriteTest, EveryWriterAnswersASlotLeftSetBeforeItChangesTheRecord) {
  FakeClock clock;
  struct Writer {
    const char* name;
    RecordFile file;
    std::function<bool(const TempDir& dir)> write;  // true when it wrote
  };
  const auto account_path = [](const TempDir& dir) { return dir.File("KAVRO.USR"); };
  const auto group_path = [](const TempDir& dir) { return dir.File("KAVRO.GRP"); };
  const std::vector<Writer> writers = {
      {"the save at the end of a visit", RecordFile::kAccounts,
       [&](const TempDir& dir) {
         Account account;
         if (!OpenAccount(account_path(dir), "ANN", clock, account).ok()) return false;
         account.record.LastVisitDay += 1;
         return StoreAccount(account_path(dir), clock, account).ok();
       }},
      {"a journaled change of the caller's record", RecordFile::kAccounts,
       [&](const TempDir& dir) {
         Account account;
         NamedJournal journal;
         if (!OpenAccount(account_path(dir), "ANN", clock, account).ok()) return false;
         return ChangeAccount(account_path(dir), clock, journal, account,
                              [](AccountRecord& now, std::vector<Leg>&) {
                                now.Minutes += 3;
                                return true;
                              })
             .ok();
       }},
      {"a new account after the record", RecordFile::kAccounts,
       [&](const TempDir& dir) {
         Account account;
         return OpenAccount(account_path(dir), "CAROL", clock, account).status ==
                AccountStatus::kCreated;
       }},
      {"the group's day of interest", RecordFile::kGroups,
       [&](const TempDir& dir) {
         return PassGroupMenu({group_path(dir), 1, "TEAM"}, 9, 0.05, clock).updated.written;
       }},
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
       }},
  };
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.name);
    TempDir dir;
    dir.Write("KAVRO.USR", Encoded(CallerRecord("BOB", 5)) + Encoded(CallerRecord("ANN", 100, 50)));
    GroupRecord team = Group("TEAM", 1000, 0);
    team.LastAccessDay = 2;
    dir.Write("KAVRO.GRP", Encoded(Group("CLUB", 1, 1)) + Encoded(team));
    // The record a new account takes has no slot of its own yet; a slot
    // left past the end of a file that was cut short is answered too.
    const int64_t index = std::string(w.name).find("new account") != std::string::npos ? 2 : 1;
    const std::string record =
        dir.Read(w.file == RecordFile::kAccounts ? "KAVRO.USR" : "KAVRO.GRP");
    const std::size_t size = LayoutOf(w.file).size;
    Pin left;
    left.instance = 0xDEAD;
    left.transaction = 6;
    left.node = 9;
    left.first_leg = 0;
    left.legs = 1;
    left.before =
        index * size < record.size()
            ? FieldsOf(w.file, reinterpret_cast<const uint8_t*>(record.data()) + index * size, size)
            : LedgerFields{};
    left.after = left.before;
    left.after.minutes += 10;
    uint8_t slot[kPinSize];
    EncodePin(left, slot);
    const std::string pin_name = w.file == RecordFile::kAccounts ? "KVRPIN.USR" : "KVRPIN.GRP";
    dir.Write(pin_name, std::string(index * kPinSize, '\0') +
                            std::string(reinterpret_cast<char*>(slot), kPinSize));

    ASSERT_TRUE(w.write(dir));
    std::vector<Answer> answers = ParseAnswers(dir.Read("KVROUT.9"));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].instance, 0xDEADu);
    EXPECT_EQ(answers[0].transaction, 6u);
    EXPECT_EQ(answers[0].answer, PinAnswer::kNotWritten);
    const std::string pins = dir.Read(pin_name);
    ASSERT_GE(pins.size(), (index + 1) * kPinSize);
    EXPECT_TRUE(SlotIsClear(reinterpret_cast<const uint8_t*>(pins.data()) + index * kPinSize))
        << "cleared once answered, or set and cleared again by the writer's own journal";
    EXPECT_FALSE(dir.Exists("KVROUT.2")) << "the writer's own slot was cleared, not answered";
  }
}

// Ann's record in KAVRO.USR with its slot left set by journal 0xBEEF of
// node 9, as that visit left it just before its write.
void LeaveAnnsSlotSet(const TempDir& dir) {
  dir.Write("KAVRO.USR", Encoded(CallerRecord("ANN", 100, 50)));
  const std::string record = dir.Read("KAVRO.USR");
  Pin left;
  left.instance = 0xBEEF;
  left.transaction = 1;
  left.node = 9;
  left.legs = 1;
  left.before = FieldsOf(RecordFile::kAccounts, reinterpret_cast<const uint8_t*>(record.data()),
                         record.size());
  left.after = left.before;
  left.after.minutes += 10;
  uint8_t slot[kPinSize];
  EncodePin(left, slot);
  dir.Write("KVRPIN.USR", std::string(reinterpret_cast<char*>(slot), kPinSize));
}

// A writer that opened KVROUT.9 just before the node's old journal was
// removed waits for the file's lock; by then the file is gone, and its
// answer, which may belong to the node's next journal, must land in a new
// KVROUT.9 and not in the removed one.
TEST(PinnedWriteTest, AnAnswerWrittenWhileTheAnswersGoLandsInANewFile) {
  FakeClock clock;
  TempDir dir;
  LeaveAnnsSlotSet(dir);

  // The writer starts once the removal's side holds the old answers file,
  // as the old journal goes; it inherits no descriptor of that file.
  dir.Write("KVROUT.9", "");
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    close(go[1]);
    char byte;
    if (read(go[0], &byte, 1) != 1) _exit(2);
    Account account;
    const bool ok = OpenAccount(dir.File("KAVRO.USR"), "ANN", clock, account).ok() &&
                    (++account.record.LastVisitDay, StoreAccount(dir.File("KAVRO.USR"), clock, account).ok());
    _exit(ok ? 0 : 1);
  }
  close(go[0]);
  LockHeldElsewhere old_answers(dir.File("KVROUT.9"), 0, 0);
  ASSERT_TRUE(old_answers.held());
  ASSERT_EQ(write(go[1], "g", 1), 1);
  close(go[1]);
  // Until the writer has the old file open: it then waits for its lock.
  const std::string fds = "/proc/" + std::to_string(writer) + "/fd";
  bool waiting = false;
  for (int i = 0; i < 2000 && !waiting; ++i) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
      std::error_code unreadable;
      const auto target = std::filesystem::read_symlink(entry.path(), unreadable);
      if (!unreadable && target == dir.File("KVROUT.9")) waiting = true;
    }
    if (!waiting) usleep(1000);
  }
  EXPECT_TRUE(waiting) << "the writer never reached the answers file";
  ASSERT_EQ(unlink(dir.File("KVROUT.9").c_str()), 0);
  old_answers.Release();

  int status = 0;
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(dir.Exists("KVROUT.9")) << "the answer went with the removed file";
  const std::vector<Answer> answers = ParseAnswers(dir.Read("KVROUT.9"));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].instance, 0xBEEFu);
  EXPECT_EQ(answers[0].answer, PinAnswer::kNotWritten);
}

// A holder of the answers file that never lets go (a stopped process, a
// file server gone away) does not hold the writer for ever: past the
// record locks' bound the write fails, and the record and the slot it
// would have answered stay as they were.
TEST(PinnedWriteTest, AnAnswersFileHeldPastTheBoundFailsTheWriteAndChangesNothing) {
  FakeClock clock;
  TempDir dir;
  LeaveAnnsSlotSet(dir);
  const std::string record = dir.Read("KAVRO.USR");
  const std::string pins = dir.Read("KVRPIN.USR");
  dir.Write("KVROUT.9", "");
  LockHeldElsewhere holder(dir.File("KVROUT.9"), 0, 0);
  ASSERT_TRUE(holder.held());

  Account account;
  ASSERT_TRUE(OpenAccount(dir.File("KAVRO.USR"), "ANN", clock, account).ok());
  account.record.Minutes += 5;
  EXPECT_FALSE(StoreAccount(dir.File("KAVRO.USR"), clock, account).ok());
  EXPECT_EQ(dir.Read("KAVRO.USR"), record);
  EXPECT_EQ(dir.Read("KVRPIN.USR"), pins);
  EXPECT_EQ(dir.Read("KVROUT.9"), "");
}

}  // namespace
}  // namespace kavro
