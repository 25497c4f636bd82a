// KAVRO.USR on real files: finding and creating records, what the caller
// and the local screen are shown, the failure exits, the save that merges
// this visit's changes into the file's copy, and many nodes at once.
#include "bank/accounts.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <iostream>
#include <set>
#include <string>

#include "storage/account_codec.h"
#include "storage/account_file.h"
#include "storage/record_file.h"
#include "term/output.h"
#include "testing/fake_console.h"
#include "testing/fake_line.h"
#include "testing/in_directory.h"
#include "testing/nodes.h"
#include "testing/scripted_clock.h"
#include "testing/temp_dir.h"
#include "testing/test_terminal.h"
#include "term/failure_end.h"
#include "util/dos_error.h"
#include "util/fault_point.h"
#include "util/program_end.h"

namespace kavro {
namespace {

// Gives a record's exact bytes on disk, so one string comparison covers all its fields at once,
// padding included.
std::string Encoded(const AccountRecord& record) {
  uint8_t bytes[kAccountRecordSize];
  EncodeAccount(record, bytes);
  return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}

// The fields not given here keep AccountRecord's defaults, which the tests take to be zero
// balances.
AccountRecord Account(const std::string& name, int32_t minutes = 0) {
  AccountRecord record;
  record.Name = name;
  record.Minutes = minutes;
  return record;
}

// What the expected log lines begin with: ten blanks and one byte DD hex stand before the "PA:"
// text.
const std::string kContinuation = std::string(10, ' ') + "\xDD";

// Runs loads and saves against a real KAVRO.USR in a directory of its own. A test lays the file
// down with Store, works on it through v, and reads the result back with At or Usr.
class AccountFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  TestTerminal t;
  TerminalParts& v = t.visit;

  // FPATH leads to both KAVRO.USR and the activity log KVRLOG.1; USAGE names the file the log is
  // moved to when the program ends early.
  void SetUp() override {
    v.settings.FPATH = dir.prefix();
    v.settings.USAGE = dir.File("CALLERS.TMP");
  }
  std::string Usr() const { return dir.Read("KAVRO.USR"); }
  // Records have no header before them, so record n starts at byte n * 61: At(1) decodes bytes 61
  // to 121. The index must be that of a complete record in the file.
  AccountRecord At(int index) const {
    std::string bytes = Usr().substr(static_cast<std::size_t>(index) * 61, 61);
    return DecodeAccount(reinterpret_cast<const uint8_t*>(bytes.data()));
  }
  // Replaces the whole file, which lets a test stand in for another node or the sysop between a
  // load and a save. The tail puts bytes after the last complete record.
  void Store(const std::vector<AccountRecord>& records, const std::string& tail = "") {
    std::string bytes;
    for (const auto& r : records) bytes += Encoded(r);
    dir.Write("KAVRO.USR", bytes + tail);
  }
};

// An absent KAVRO.USR counts as an empty one: the load creates it, appends the caller and says so
// both on the line and in the log.
TEST_F(AccountFileTest, FirstVisitCreatesTheFileWithRecordZero) {
  LoadAccount(v.term, v.account, "JOHN DOE");
  // Built by hand: length 8, the name, and 52 zero bytes.
  EXPECT_EQ(Usr(), std::string(1, '\x08') + "JOHN DOE" + std::string(52, '\0'));
  EXPECT_EQ(v.account.index, 0);
  EXPECT_EQ(v.account.record.Name, "JOHN DOE");
  EXPECT_EQ(v.account.record.Minutes, 0);
  // The line end goes out before the colour change, and none follows the name, so whatever is sent
  // next continues on the same row.
  EXPECT_EQ(t.line->sent(), "\n\r" + ColorCode(v.term, 15) +
                                "Creating new account for: " + ColorCode(v.term, 14) + "JOHN DOE");
  EXPECT_EQ(dir.Read("KVRLOG.1"), kContinuation + "PA: New account created for JOHN DOE.\r\n");
}

// A found record must cause no write, message or log line. The match stands last so that a search
// ending one record early would append a duplicate instead.
TEST_F(AccountFileTest, ExistingRecordIsLoadedUnchangedAndNothingIsAdded) {
  AccountRecord john = Account("JOHN DOE", 77);
  john.WithdrawnToday = -3;
  john.MarketBytes = 5000;
  // The match is the very last record of the file.
  Store({Account("ANN", 1), Account("BOB", 2), john});
  const std::string before = Usr();
  LoadAccount(v.term, v.account, "JOHN DOE");
  EXPECT_EQ(v.account.index, 2);
  EXPECT_EQ(Encoded(v.account.record), Encoded(john));
  // at_load is the copy of the record as it was read; the save tells this visit's changes by
  // comparing with it, so the two must start out equal.
  EXPECT_EQ(Encoded(v.account.at_load), Encoded(john));
  EXPECT_EQ(Usr(), before);
  EXPECT_EQ(t.line->sent(), "");
  EXPECT_FALSE(dir.Exists("KVRLOG.1"));
}

// Names are compared byte for byte: "John Doe" keeps its 50 minutes in record 0, and "JOHN DOE"
// becomes record 1, making 2 * 61 = 122 bytes.
TEST_F(AccountFileTest, NameThatDiffersInLetterCaseGetsANewRecord) {
  Store({Account("John Doe", 50)});
  LoadAccount(v.term, v.account, "JOHN DOE");
  EXPECT_EQ(v.account.index, 1);
  EXPECT_EQ(v.account.record.Minutes, 0);
  EXPECT_EQ(Usr().size(), 122u);
  EXPECT_EQ(At(0).Minutes, 50);
}

// Load and save must settle on the same duplicate. If the save picked the other one, the change of
// +1 would land on the record holding 9.
TEST_F(AccountFileTest, DuplicateNamesUseTheFirstForLoadAndSave) {
  Store({Account("ANN"), Account("JOHN DOE", 5), Account("JOHN DOE", 9)});
  LoadAccount(v.term, v.account, "JOHN DOE");
  EXPECT_EQ(v.account.index, 1);
  EXPECT_EQ(v.account.record.Minutes, 5);
  v.account.record.Minutes = 6;
  SaveAccount(v.term, v.account);
  EXPECT_EQ(At(1).Minutes, 6);
  EXPECT_EQ(At(2).Minutes, 9);
}

TEST_F(AccountFileTest, NameLongerThanARecordNeitherFindsNorCreatesOne) {
  // The record of a caller whose name is the first 36 characters of the
  // long one: cutting the long name would hand its balance over.
  const std::string stored(36, 'Q');
  Store({Account(stored, 500)});
  const std::string before = Usr();
  EXPECT_FALSE(LoadAccount(v.term, v.account, stored + "X"));
  EXPECT_EQ(Usr(), before);
  EXPECT_EQ(v.account.index, -1);
  EXPECT_EQ(v.account.record.Minutes, 0);
  EXPECT_EQ(t.line->sent(), ColorCode(v.term, 14) + "\n\r" +
                                "Your name is too long for the bank's records; please ask the "
                                "sysop.\n\r\n\r" + ColorCode(v.term, 15) + "< ENTER >" +
                                [] {
                                  std::string erase;
                                  for (int i = 0; i < 9; ++i) erase += "\b \b";
                                  return erase;
                                }());
  EXPECT_EQ(dir.Read("KVRLOG.1"), "    KAVRO [2026.12.22](12:00:00) PA: Name too long for the "
                                  "records (37 characters, at most 36): " +
                                      stored + "X\r\n");
  // The name of exactly 36 characters is still that caller's.
  EXPECT_TRUE(LoadAccount(v.term, v.account, stored));
  EXPECT_EQ(v.account.index, 0);
  EXPECT_EQ(v.account.record.Minutes, 500);
  EXPECT_EQ(Usr(), before);
}

TEST_F(AccountFileTest, NameLongerThanARecordCreatesNoFile) {
  EXPECT_FALSE(LoadAccount(v.term, v.account, std::string(37, 'Q')));
  EXPECT_FALSE(dir.Exists("KAVRO.USR"));
}

// The 30 leftover bytes hold the length byte and the full name, so a search that looked at names
// without checking for a complete record would match them. The file has 2 * 61 + 30 = 152 bytes,
// which is two records; the new one goes to byte 122, over the leftover, and the file ends at 183.
TEST_F(AccountFileTest, PartialRecordAtTheEndIsNoRecordAndIsOverwritten) {
  // A crash in mid-append left the first 30 bytes of a record of this very
  // caller: it must be neither matched nor kept.
  Store({Account("ANN", 1), Account("BOB", 2)}, Encoded(Account("JOHN DOE", 99)).substr(0, 30));
  LoadAccount(v.term, v.account, "JOHN DOE");
  EXPECT_EQ(v.account.index, 2);
  EXPECT_EQ(v.account.record.Minutes, 0);
  EXPECT_EQ(Usr().size(), 183u);
  EXPECT_EQ(Usr().substr(122), Encoded(Account("JOHN DOE")));
  EXPECT_EQ(At(1).Minutes, 2);
}

// Two places where a block-wise search can go wrong are tried: the end of the file and the step
// from one block to the next. Records 0 to 1073 take 1074 * 61 = 65,514 bytes, and one more would
// pass 65,536. An index counted from the block's start instead of the file's would come out as 0
// for caller 1074.
TEST_F(AccountFileTest, FileLargerThanOneSearchBlockIsSearchedToTheEnd) {
  std::vector<AccountRecord> records;
  for (int i = 0; i < 3000; ++i) records.push_back(Account("CALLER " + std::to_string(i), i));
  Store(records);
  LoadAccount(v.term, v.account, "CALLER 2999");
  EXPECT_EQ(v.account.index, 2999);
  EXPECT_EQ(v.account.record.Minutes, 2999);
  LoadAccount(v.term, v.account, "CALLER 1074");  // the first record of the second block
  EXPECT_EQ(v.account.index, 1074);
}

// One way for KAVRO.USR to be out of reach, with the error number the local screen must show for
// it.
struct UnaccessibleCase {
  const char* what;
  int code;
  bool logged;  // the activity log lives in FPATH too
};

class AccountUnaccessibleTest : public AccountFileTest,
                                public ::testing::WithParamInterface<UnaccessibleCase> {};

TEST_P(AccountUnaccessibleTest, LoadShowsTheMessagesTransfersTheLogAndExitsWithTwo) {
  InDirectory here(dir.path());  // KAVRO.LCK of the log transfer
  ASSERT_TRUE(here.ok());
  const UnaccessibleCase& c = GetParam();
  if (c.code == 5) {
    ASSERT_EQ(mkdir(dir.File("KAVRO.USR").c_str(), 0755), 0);  // no file to open
  } else {
    v.settings.FPATH = dir.prefix() + "missing/";
  }
  v.settings.USAGE = dir.File("CALLERS.TMP");
  EXPECT_EXIT(
      {
        AtProgramEnd([&] {
          // The design's line, then the plain one.
          std::string expected_caller =
              ColorCode(v.term, 14) + "\n\r\n\rUnable to access accounts, try again later.\n\r" +
              ColorCode(v.term, 14) + kRecordsFailedLine + "\n\r" + ColorCode(v.term, 15) +
              "< ENTER >\n\r";
          // The design's local line, then the sysop's line of what failed,
          // before the log is moved.
          const auto& lines = t.console.local_lines();
          const bool local =
              lines.size() >= 2 && lines[0] == "\a\a\a\xFE Error code was: " + std::to_string(c.code) &&
              lines[1].starts_with("cannot ") &&
              lines[1].find(c.code == 5 ? "KAVRO.USR" : "missing/") != std::string::npos &&
              lines[1].ends_with("; exit code 2") &&
              t.console.local_kinds()[1] == LocalKind::kFailure;
          std::cerr << (t.line->sent() == expected_caller ? "CALLER-OK " : "CALLER-BAD ")
                    << (local ? "LOCAL-OK " : "LOCAL-BAD ")
                    << (t.line->closed() ? "CLOSED" : "OPEN") << std::endl;
        });
        LoadAccount(v.term, v.account, "JOHN DOE");
      },
      ::testing::ExitedWithCode(2), "CALLER-OK LOCAL-OK CLOSED");
  if (c.logged) {
    EXPECT_EQ(dir.Read("CALLERS.TMP"), kContinuation + "PA: Accounts were unaccessable.\r\n");
  } else {
    EXPECT_FALSE(dir.Exists("CALLERS.TMP"));
  }
  EXPECT_FALSE(dir.Exists("KVRLOG.1"));
  EXPECT_FALSE(dir.Exists("KAVRO.LCK"));
}

INSTANTIATE_TEST_SUITE_P(
    Causes, AccountUnaccessibleTest,
    ::testing::Values(UnaccessibleCase{.what = "open refused", .code = 5, .logged = true},
                      UnaccessibleCase{
                          .what = "create in a missing path", .code = 3, .logged = false}),
    [](const auto& info) { return std::to_string(info.param.code); });

// With logging off the exit code is still 2, but neither the log nor the file it would be moved to
// may appear.
TEST_F(AccountFileTest, LogOffLoadFailureWritesNoLog) {
  v.settings.USLOG = false;
  ASSERT_EQ(mkdir(dir.File("KAVRO.USR").c_str(), 0755), 0);
  EXPECT_EXIT(LoadAccount(v.term, v.account, "JOHN DOE"), ::testing::ExitedWithCode(2), "");
  EXPECT_FALSE(dir.Exists("CALLERS.TMP"));
  EXPECT_FALSE(dir.Exists("KVRLOG.1"));
}

// A failed write takes another way out than a file that cannot be opened: it ends as a run-time
// error with its own number, 101, not with code 2.
TEST_F(AccountFileTest, FullDiskWhileAppendingIsARunTimeErrorAndLosesNoRecord) {
  Store({Account("ANN", 1), Account("BOB", 2)});
  const std::string before = Usr();
  // The file may not grow: the append meets what a full disk gives.
  auto disk_full = [size = before.size()] {
    // Going past the size limit raises SIGXFSZ, which would kill the process by default. Ignored,
    // it lets the write fail with an error that the program can handle.
    std::signal(SIGXFSZ, SIG_IGN);
    // The limit is the file's present size, 122 bytes, so not one byte of the new record fits. It
    // is set in the child, so the parent's own writes are not limited.
    rlimit limit{size, size};
    setrlimit(RLIMIT_FSIZE, &limit);
  };
  EXPECT_EXIT(
      {
        disk_full();
        LoadAccount(v.term, v.account, "JOHN DOE");
      },
      ::testing::ExitedWithCode(101), "");
  EXPECT_EQ(Usr(), before);
}

// The save adds differences to balances but copies day counters over, so both kinds are changed on
// both nodes here.
TEST_F(AccountFileTest, SaveAddsThisVisitsChangesToWhatOtherNodesWroteMeanwhile) {
  AccountRecord stored = Account("JOHN DOE", 100);
  stored.Bytes = 0;
  stored.MarketMinutes = 40;
  stored.MarketBytes = 10;
  stored.LastVisitDay = 300;
  Store({Account("ANN", 1), stored, Account("BOB", 2)});
  LoadAccount(v.term, v.account, "JOHN DOE");
  // This visit: +50 minutes, +100 bytes, market minutes untouched, all 10
  // market bytes withdrawn, a new term started.
  v.account.record.Minutes = 150;
  v.account.record.Bytes = 100;
  v.account.record.MarketBytes = 0;
  v.account.record.LastVisitDay = 356;
  v.account.record.WithdrawnToday = -50;
  v.account.record.TermStartDay = 356;
  v.account.record.MarketInterestDay = 356;
  // Meanwhile the same caller on another node saved its own visit.
  AccountRecord other = stored;
  other.Minutes = 1000;
  other.Bytes = MaxBalance - 10;
  other.MarketMinutes = 45;
  other.MarketBytes = 5;
  other.LastVisitDay = 355;
  other.WithdrawnToday = 20;
  Store({Account("ANN", 1), other, Account("BOB", 2)});
  // Changes are taken against the loaded copy and applied to the file's present one. Minutes: 150
  // - 100 = +50, on 1000 gives 1050. Bytes: +100 on MaxBalance - 10 would pass the limit by 90.
  // Market minutes: 40 - 40 = 0, so 45 stays. Market bytes: 0 - 10 = -10 on 5 would give -5, which
  // becomes 0.
  SaveAccount(v.term, v.account);
  AccountRecord saved = At(1);
  EXPECT_EQ(saved.Name, "JOHN DOE");
  EXPECT_EQ(saved.Minutes, 1050);
  EXPECT_EQ(saved.Bytes, MaxBalance);  // capped
  EXPECT_EQ(saved.MarketMinutes, 45);  // the other node's change survives
  EXPECT_EQ(saved.MarketBytes, 0);     // never below zero
  EXPECT_EQ(saved.LastVisitDay, 356);  // the day counters as this visit left them
  EXPECT_EQ(saved.WithdrawnToday, -50);
  EXPECT_EQ(saved.TermStartDay, 356);
  EXPECT_EQ(saved.MarketInterestDay, 356);
  EXPECT_EQ(t.line->sent().find("delay"), std::string::npos);
}

TEST_F(AccountFileTest, SaveWritesTheCallersRecordAndNoOtherByte) {
  std::string ann = Encoded(Account("ANN", 1));
  std::string bob = Encoded(Account("BOB", 2));
  // Byte 0 is the length and bytes 1 to 3 are "ANN", so the junk starts right after the name. A
  // save that decoded and encoded the neighbours again would lose it.
  ann.replace(4, 10, "junk past!");  // bytes past a name's length stay as they are
  dir.Write("KAVRO.USR", ann + Encoded(Account("JOHN DOE", 3)) + bob);
  LoadAccount(v.term, v.account, "JOHN DOE");
  v.account.record.Minutes = 30;
  SaveAccount(v.term, v.account);
  EXPECT_EQ(Usr(), ann + Encoded(Account("JOHN DOE", 30)) + bob);
}

// The remembered index 0 now belongs to ANN, so the save must check the name before writing there.
// With no copy in the file to add to, the visit's record goes in whole: 8 minutes, not the change
// of +5.
TEST_F(AccountFileTest, SaveOfARecordNoLongerInTheFileAppendsIt) {
  Store({Account("JOHN DOE", 3)});
  LoadAccount(v.term, v.account, "JOHN DOE");
  v.account.record.Minutes = 8;
  Store({Account("ANN", 1)});  // the sysop put back an older file
  SaveAccount(v.term, v.account);
  EXPECT_EQ(Usr(), Encoded(Account("ANN", 1)) + Encoded(Account("JOHN DOE", 8)));
}

// The save's network-delay wait, on a clock through which the test plays the
// network coming back.
class SaveDelayTest : public ::testing::Test {
 protected:
  TempDir dir;
  ScriptedClock clock;
  FakeConsole console;
  ScriptedRandom random;
  // Declared after the clock, console and random source because it is built from them and members
  // are constructed in order of declaration.
  TerminalParts v{clock, console, random};
  FakeLine* line = nullptr;

  void SetUp() override {
    clock.Set(2026, 12, 22, 12, 0, 0);
    v.settings.FPATH = dir.prefix();
    v.caller.NodeNumber = 1;
    v.caller.CallerBps = 14400;
    auto fake = std::make_unique<FakeLine>();
    line = fake.get();
    v.term.line = std::move(fake);
    dir.Write("KAVRO.USR", Encoded(Account("JOHN DOE", 3)));
    LoadAccount(v.term, v.account, "JOHN DOE");
    v.account.record.Minutes = 10;
  }
  // Another node holds the caller's record, then lets it go.
  void Unreachable() {
    other_ = open(dir.File("KAVRO.USR").c_str(), O_RDWR);
    ASSERT_EQ(TryLockRegion(other_, RangeLock::kExclusive, 0, 61), 0);
  }
  void Back() {
    if (other_ < 0) return;
    close(other_);  // the lock goes with the descriptor
    other_ = -1;
  }
  void TearDown() override { Back(); }
  int32_t StoredMinutes() const {
    std::string bytes = dir.Read("KAVRO.USR");
    return DecodeAccount(reinterpret_cast<const uint8_t*>(bytes.data())).Minutes;
  }
  std::string Messages() const {
    return ColorCode(v.term, 14) + "KAVRO: Networking delay, please wait...\n\r" +
           "Hit Ctrl-X to abort save, and continue.\n\r";
  }

 private:
  int other_ = -1;
};

TEST_F(SaveDelayTest, CtrlXAbandonsTheSaveAndWritesNothing) {
  Unreachable();
  // The key is typed before the save starts, so it is already waiting when the delay first looks
  // for input.
  line->Type("\x18");
  SaveAccount(v.term, v.account);
  EXPECT_EQ(line->sent(), Messages());
  EXPECT_EQ(dir.Read("KVRLOG.1"), kContinuation + "PA: Network delay while saving.\r\n");
  Back();
  EXPECT_EQ(dir.Read("KAVRO.USR"), Encoded(Account("JOHN DOE", 3)));
}

TEST_F(SaveDelayTest, OtherKeysAreIgnoredAndTheSaveGoesThroughWhenTheRecordIsBack) {
  Unreachable();
  line->Type("A");
  clock.on_sleep = [&](int) {
    if (clock.slept_ms() >= 5000) Back();
  };
  SaveAccount(v.term, v.account);
  EXPECT_FALSE(line->HasInput());  // the key was read
  EXPECT_EQ(line->sent(), Messages());
  // Tries with short pauses between them, each within the lock's bound.
  EXPECT_GE(clock.slept_ms(), 5000);
  EXPECT_LE(clock.slept_ms(), 5000 + 3000 + 100);
  EXPECT_EQ(dir.Read("KAVRO.USR"), Encoded(Account("JOHN DOE", 10)));
}

TEST_F(SaveDelayTest, EndingVisitGivesUpAfterHalfAMinuteOfRetries) {
  struct Case {
    const char* how;
    bool ending_already;  // inactivity, time used up or a hang-up before the save
  };
  const Case cases[] = {
      {.how = "visit ending already", .ending_already = true},
      {.how = "caller hangs up during the wait", .ending_already = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Unreachable();
    v.term.ExitNow = c.ending_already;
    const long start = clock.slept_ms();
    clock.on_sleep = [&](int) {
      if (!c.ending_already) line->HangUp();
      // A wait without an end would find the record again after a minute.
      if (clock.slept_ms() - start >= 60000) Back();
    };
    SaveAccount(v.term, v.account);
    clock.on_sleep = nullptr;
    EXPECT_TRUE(v.term.ExitNow);
    // Half a minute, counted with the lock waits of the tries in it.
    EXPECT_GE(clock.slept_ms() - start, 30000);
    EXPECT_LE(clock.slept_ms() - start, 30000 + 2 * (3000 + 100) + 3000);
    Back();
    EXPECT_EQ(dir.Read("KAVRO.USR"), Encoded(Account("JOHN DOE", 3)));
  }
  // The lost carrier is told on the local screen once, not on every retry.
  EXPECT_EQ(console.local_lines(), std::vector<std::string>{"[USER HUNG-UP]"});
}

// Only another node's lock is waited for. A file gone, a directory in its
// place, a failing or full disk never clear: the visit ends at once as the
// run-time error of the code, the caller told in one line, the sysop told
// what failed where, and no network delay.
TEST_F(SaveDelayTest, AFailureNoWaitCanClearEndsTheVisitAtOnce) {
  struct Case {
    const char* what;
    std::function<void(const TempDir&)> make;
    const char* fault;
    int code;
    std::string why;
  };
  const Case cases[] = {
      {.what = "the file gone",
       .make = [](const TempDir& d) { unlink(d.File("KAVRO.USR").c_str()); },
       .fault = "",
       .code = 2,
       .why = "cannot open " + dir.File("KAVRO.USR") + " for reading and writing: " +
              std::strerror(ENOENT)},
      {.what = "a directory in its place",
       .make =
           [](const TempDir& d) {
             unlink(d.File("KAVRO.USR").c_str());
             mkdir(d.File("KAVRO.USR").c_str(), 0755);
           },
       .fault = "",
       .code = 5,
       .why = "cannot open " + dir.File("KAVRO.USR") +
              " for reading and writing: it is a directory, not a file"},
      {.what = "a failing disk", .make = nullptr, .fault = "record.write:eio", .code = 101,
       .why = "cannot write " + dir.File("KAVRO.USR") + ": " + std::strerror(EIO)},
      {.what = "a full disk", .make = nullptr, .fault = "record.write:enospc", .code = 101,
       .why = "cannot write " + dir.File("KAVRO.USR") + ": " + std::strerror(ENOSPC)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(
        {
          if (c.make) c.make(dir);
          SetFaultPlan(c.fault, "");
          AtProgramEnd([&] {
            const std::vector<std::string>& lines = console.local_lines();
            const bool design = std::find(lines.begin(), lines.end(),
                                          "Runtime error " + std::to_string(c.code) + ": " +
                                              DosErrorText(c.code) + ".") != lines.end();
            const std::string failure = lines.empty() ? "" : lines.back();
            const bool told = failure.rfind(c.why + " (the door runs as ", 0) == 0 &&
                              failure.ends_with("; exit code " + std::to_string(c.code)) &&
                              console.local_kinds().back() == LocalKind::kFailure;
            const std::string sent = line->sent();
            std::cerr << (sent.find("Networking delay") == std::string::npos ? "NO-WAIT " : "WAITED ")
                      << (sent.ends_with(std::string(kRecordsFailedLine) + "\n\r" + ColorCode(v.term, 15) +
                                       "< ENTER >\n\r")
                          ? "CALLER-TOLD "
                                                                                     : "CALLER-NOT ")
                      << (design ? "DESIGN " : "NO-DESIGN ") << (told ? "FAILURE" : failure)
                      << std::endl;
          });
          SaveAccount(v.term, v.account);
        },
        ::testing::ExitedWithCode(c.code), "NO-WAIT CALLER-TOLD DESIGN FAILURE");
    // The child's files are the test's: the next case starts from the record.
    rmdir(dir.File("KAVRO.USR").c_str());
    dir.Write("KAVRO.USR", Encoded(Account("JOHN DOE", 3)));
  }
}

TEST_F(SaveDelayTest, RecordLockedByAnotherNodeIsWaitedFor) {
  struct Case {
    int held_ms;
    bool delay_shown;
  };
  const Case cases[] = {
      {.held_ms = 1000, .delay_shown = false},
      {.held_ms = 5000, .delay_shown = true},
  };
  int32_t expected = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.held_ms);
    line->TakeSent();
    int other = open(dir.File("KAVRO.USR").c_str(), O_RDWR);
    ASSERT_EQ(TryLockRegion(other, RangeLock::kExclusive, 0, 61), 0);
    long start = clock.slept_ms();
    clock.on_sleep = [&](int) {
      if (clock.slept_ms() - start >= c.held_ms) {
        EXPECT_EQ(UnlockRegion(other, 0, 61), 0);
      }
    };
    v.account.record.Minutes += 1;
    SaveAccount(v.term, v.account);
    clock.on_sleep = nullptr;
    close(other);
    EXPECT_EQ(line->sent() == Messages(), c.delay_shown);
    EXPECT_EQ(StoredMinutes(), ++expected);
  }
}

// A node of its own: the system clock, no caller line, no log.
struct Node {
  // A real clock, so that waits for another node's lock take real time while that node gets on
  // with its work.
  SystemClock clock;
  FakeConsole console;
  ScriptedRandom random;
  TerminalParts visit{clock, console, random};
  explicit Node(const std::string& fpath) {
    visit.term.out.LocalMode = true;
    visit.settings.FPATH = fpath;
    visit.settings.USLOG = false;
  }
};

// Finding the end of the file and appending there must be one step under a lock. Otherwise two
// nodes could pick the same place and one account would vanish, leaving fewer than 16 * 61 bytes
// or 16 names.
TEST(AccountNodesTest, SixteenNodesCreatingAccountsAtOnceLeaveSixteenRecords) {
  TempDir dir;
  auto codes = RunNodes(16, [&](int node) {
    Node n(dir.prefix());
    LoadAccount(n.visit.term, n.visit.account, "CALLER " + std::to_string(node));
    return n.visit.account.index >= 0 ? 0 : 1;
  });
  EXPECT_EQ(codes, std::vector<int>(16, 0));
  std::string bytes = dir.Read("KAVRO.USR");
  ASSERT_EQ(bytes.size(), 16u * 61);
  std::set<std::string> names;
  for (int i = 0; i < 16; ++i) {
    names.insert(DecodeAccount(reinterpret_cast<const uint8_t*>(bytes.data()) + i * 61).Name);
  }
  EXPECT_EQ(names.size(), 16u);
  EXPECT_EQ(names.count("CALLER 0") + names.count("CALLER 15"), 2u);
}

// Nodes load the same record and save over one another's changes, so any save that wrote back its
// loaded balance would lose a deposit.
TEST(AccountNodesTest, SixteenNodesDepositingIntoOneAccountLeaveTheSum) {
  TempDir dir;
  dir.Write("KAVRO.USR", Encoded(Account("ANN", 7)) + Encoded(Account("JOHN DOE", 1000)) +
                             Encoded(Account("BOB", 9)));
  constexpr int kRounds = 10;
  auto codes = RunNodes(16, [&](int node) {
    Node n(dir.prefix());
    for (int round = 0; round < kRounds; ++round) {
      LoadAccount(n.visit.term, n.visit.account, "JOHN DOE");
      n.visit.account.record.Minutes += node + 1;
      n.visit.account.record.Bytes += 1000;
      SaveAccount(n.visit.term, n.visit.account);
    }
    return 0;
  });
  EXPECT_EQ(codes, std::vector<int>(16, 0));
  std::string bytes = dir.Read("KAVRO.USR");
  ASSERT_EQ(bytes.size(), 3u * 61);
  const auto* at = reinterpret_cast<const uint8_t*>(bytes.data());
  // Node n adds n + 1 minutes a round, so a round adds 1 + 2 + ... + 16 = 136 and ten rounds 1360,
  // giving 2360. Bytes come to 10 * 16 * 1000 = 160,000.
  EXPECT_EQ(DecodeAccount(at + 61).Minutes, 1000 + kRounds * (16 * 17 / 2));
  EXPECT_EQ(DecodeAccount(at + 61).Bytes, kRounds * 16 * 1000);
  EXPECT_EQ(bytes.substr(0, 61), Encoded(Account("ANN", 7)));
  EXPECT_EQ(bytes.substr(122), Encoded(Account("BOB", 9)));
}

}  // namespace
}  // namespace kavro
