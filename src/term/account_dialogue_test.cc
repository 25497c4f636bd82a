// The settlement of one change as the caller meets it: a record another
// node keeps locked brings the network-delay lines, and Ctrl-X gives the
// change up with nothing moved.
#include "term/account_dialogue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "storage/account_codec.h"
#include "storage/record_file.h"
#include "testing/scripted_clock.h"
#include "testing/temp_dir.h"
#include "testing/test_terminal.h"
#include "util/unique_fd.h"

namespace kavro {
namespace {

// Settles a ten-minute withdrawal against a one-record account file while a second descriptor
// holds that record's lock, then checks how the wait ends: by the caller's key, by the lock's
// release or by timeout. Nothing runs in parallel: the first two tests act from the clock's
// on_sleep hook, inside the wait itself. SetUp writes the record to disk before opening it into
// v.account, so the tests can compare the copy in memory with the file.
class AccountDialogueTest : public ::testing::Test {
 protected:
  TempDir dir;
  ScriptedClock clock;
  FakeConsole console;
  ScriptedRandom random;
  TerminalParts v{clock, console, random};
  FakeLine* line = nullptr;
  NullJournal journal;
  // Members are initialized in declaration order, so v and journal have to stay above the book
  // that is built from them.
  FileAccountBook book{v.account, v.settings, clock, journal};

  void SetUp() override {
    clock.Set(2026, 12, 22, 12, 0, 0);
    v.settings.FPATH = dir.prefix();
    v.settings.USLOG = false;
    v.caller.CallerBps = 14400;
    v.caller.TimeLimitMinutes = 60;
    // Noon in seconds, 43200, to agree with the clock set above.
    v.caller.LogonSeconds = 12 * 3600;
    ResetTimeWindow(v.term);
    auto fake = std::make_unique<FakeLine>();
    // The pointer is taken before ownership moves to v.term, and is good only while the terminal
    // keeps this line.
    line = fake.get();
    v.term.line = std::move(fake);
    AccountRecord john;
    john.Name = "JOHN DOE";
    john.Minutes = 30;
    uint8_t bytes[kAccountRecordSize];
    EncodeAccount(john, bytes);
    dir.Write("KAVRO.USR", std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
    ASSERT_TRUE(OpenAccount(dir.File("KAVRO.USR"), "JOHN DOE", clock, v.account).ok());
  }
  // The change under test: 30 minutes become 20, with one leg for the same 10.
  static bool TakeTen(AccountRecord& now, std::vector<Leg>& legs) {
    now.Minutes -= 10;
    legs.push_back({Pot::kBbs, -1, 10, 0});
    return true;
  }
};

TEST_F(AccountDialogueTest, ALockedRecordIsWaitedForAndCtrlXGivesTheChangeUp) {
  UniqueFd other(open(dir.File("KAVRO.USR").c_str(), O_RDWR));
  ASSERT_EQ(TryLockRegion(other.get(), RangeLock::kExclusive, 0, kAccountRecordSize), 0);
  int pauses = 0;
  clock.on_sleep = [&](int) {
    // Testing for equality types the key once, however many pauses follow.
    if (++pauses == 2000) line->Type("\x18");  // well after the first retry
  };
  EXPECT_EQ(SettleChange(v.term, book, TakeTen), Settlement::kAbandoned);
  const std::string sent = line->sent();
  EXPECT_NE(sent.find("KAVRO: Networking delay, please wait...\n\r"
                      "Hit Ctrl-X to abort save, and continue.\n\r"),
            std::string::npos);
  EXPECT_NE(sent.find("Nothing was moved.\n\r"), std::string::npos);
  EXPECT_EQ(v.account.record.Minutes, 30);
  // The lock is dropped and the file read into a fresh Account, since the check on v.account alone
  // would miss a change written to disk.
  other.Reset();
  Account again;
  ASSERT_TRUE(OpenAccount(dir.File("KAVRO.USR"), "JOHN DOE", clock, again).ok());
  EXPECT_EQ(again.record.Minutes, 30);
}

TEST_F(AccountDialogueTest, TheChangeGoesThroughOnceTheOtherNodeLetsGo) {
  UniqueFd other(open(dir.File("KAVRO.USR").c_str(), O_RDWR));
  ASSERT_EQ(TryLockRegion(other.get(), RangeLock::kExclusive, 0, kAccountRecordSize), 0);
  int pauses = 0;
  clock.on_sleep = [&](int) {
    if (++pauses == 1000) {
      EXPECT_EQ(UnlockRegion(other.get(), 0, kAccountRecordSize), 0);
    }
  };
  EXPECT_EQ(SettleChange(v.term, book, TakeTen), Settlement::kDone);
  // 30 less 10 once: tries that each took ten from the same record would leave less.
  EXPECT_EQ(v.account.record.Minutes, 20);
  EXPECT_EQ(line->sent().find("Nothing was moved."), std::string::npos);
}

TEST_F(AccountDialogueTest, ACallerWhoLeavesTheWaitAloneEndsItWithinItsBounds) {
  UniqueFd other(open(dir.File("KAVRO.USR").c_str(), O_RDWR));
  ASSERT_EQ(TryLockRegion(other.get(), RangeLock::kExclusive, 0, kAccountRecordSize), 0);
  EXPECT_EQ(SettleChange(v.term, book, TakeTen), Settlement::kAbandoned);
  EXPECT_TRUE(v.term.ExitNow);
  // No key for as long as a prompt waits, then the half minute of an ending
  // visit, each counted with the lock waits of the tries in it.
  EXPECT_GE(clock.slept_ms(), 120000 + 30000);
  // With no hook set, the lock stays held and no key comes. The accepted range is 150000 to 156200
  // ms, a margin of 3100 for each of the two waits.
  EXPECT_LE(clock.slept_ms(), 120000 + 30000 + 2 * (3000 + 100));
  EXPECT_EQ(v.account.record.Minutes, 30);
}

}  // namespace
}  // namespace kavro
