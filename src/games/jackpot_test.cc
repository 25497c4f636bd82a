// The jackpot file as the games use it: the 35-byte record byte for byte,
// the floor, the LRATE share of a lost ante, the settlement of wins and
// losses, and many nodes updating the jackpot at once.
#include "games/jackpot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "games/jackpot_win.h"
#include "storage/account_limits.h"
#include "storage/journal.h"
#include "storage/transaction.h"
#include "term/account_dialogue.h"
#include "util/dos_error.h"
#include "util/fault_point.h"
#include "util/program_end.h"
#include "term/output.h"
#include "testing/fake_console.h"
#include "testing/nodes.h"
#include "testing/held_lock.h"
#include "testing/temp_dir.h"
#include "testing/test_terminal.h"
#include "util/clock.h"

namespace kavro {
namespace {

// The record of a jackpot of 1,234,567 minutes won last by JOHN DOE, laid
// out by hand: the jackpot little-endian, the name's length, the name and
// the unused rest of its 30 bytes.
std::string Fixture(uint8_t filler) {
  std::string bytes = {'\x87', '\xD6', '\x12', '\x00', '\x08'};
  bytes += "JOHN DOE";
  bytes += std::string(22, static_cast<char>(filler));
  return bytes;
}

std::string RecordBytes(int32_t jackpot, const std::string& name) {
  uint8_t bytes[kJackpotRecordSize];
  EncodeJackpot({jackpot, name}, bytes);
  return std::string(reinterpret_cast<char*>(bytes), sizeof bytes);
}

JackpotRecord FileRecord(const TempDir& dir) {
  std::string bytes = dir.Read("KAVRO.LTO");
  if (bytes.size() < kJackpotRecordSize) return {-1, "(short)"};
  return DecodeJackpot(reinterpret_cast<const uint8_t*>(bytes.data()));
}

class JackpotTest : public ::testing::Test {
 protected:
  JackpotTest() {
    t_.visit.settings.FPATH = dir_.prefix();
    t_.visit.term.out.AnsiMode = true;
  }
  void SetJackpot(int32_t jackpot, const std::string& name = "Unknown!") {
    dir_.Write("KAVRO.LTO", RecordBytes(jackpot, name));
  }
  int32_t FileJackpot() const { return FileRecord(dir_).Jackpot; }

  TempDir dir_;
  TestTerminal t_;
  TerminalParts& visit_ = t_.visit;
};

TEST(JackpotRecordTest, EncodesAndDecodesTheHandBuiltRecord) {
  ASSERT_EQ(Fixture(0).size(), kJackpotRecordSize);
  EXPECT_EQ(RecordBytes(1234567, "JOHN DOE"), Fixture(0));
  // Bytes past the name's length carry no meaning.
  std::string dirty = Fixture('Z');
  JackpotRecord record = DecodeJackpot(reinterpret_cast<const uint8_t*>(dirty.data()));
  EXPECT_EQ(record.Jackpot, 1234567);
  EXPECT_EQ(record.WinnerName, "JOHN DOE");
}

TEST(JackpotRecordTest, NegativeJackpotAndOverlongNameLength) {
  std::string bytes = RecordBytes(-2, std::string(40, 'N'));
  EXPECT_EQ(bytes.substr(0, 5), std::string("\xFE\xFF\xFF\xFF\x1E"));
  EXPECT_EQ(bytes.substr(5), std::string(30, 'N'));
  bytes[4] = static_cast<char>(200);  // a length no writer makes
  JackpotRecord record = DecodeJackpot(reinterpret_cast<const uint8_t*>(bytes.data()));
  EXPECT_EQ(record.Jackpot, -2);
  EXPECT_EQ(record.WinnerName, std::string(30, 'N'));
}

TEST_F(JackpotTest, NoFileShowsTheFloorAndCreatesTheFile) {
  visit_.settings.JKPOT = 75;
  ShowJackpot(visit_.term);
  auto c = [this](int colour) { return ColorCode(visit_.term, colour); };
  EXPECT_EQ(t_.line->sent(), c(10) + "The current jackpot is " + c(14) + "75" + c(10) +
                                 " minutes.\n\rThe last jackpot winner was " + c(12) +
                                 "Unknown!\n\r" + c(10));
  EXPECT_EQ(dir_.Read("KAVRO.LTO"), RecordBytes(75, "Unknown!"));
}

TEST_F(JackpotTest, ShowsThousandsSeparatorsAndTheLastWinner) {
  dir_.Write("KAVRO.LTO", Fixture('Z'));
  ShowJackpot(visit_.term);
  EXPECT_NE(t_.line->sent().find("1,234,567"), std::string::npos);
  EXPECT_NE(t_.line->sent().find("JOHN DOE\n\r"), std::string::npos);
  // Nothing changed, so the file is as it was, filler and all.
  EXPECT_EQ(dir_.Read("KAVRO.LTO"), Fixture('Z'));
}

TEST_F(JackpotTest, JackpotBelowTheFloorIsRaisedInTheFile) {
  SetJackpot(20, "JANE ROE");
  std::string winner;
  EXPECT_EQ(GetJackpot(visit_.term, &winner), 50);
  EXPECT_EQ(winner, "JANE ROE");
  EXPECT_EQ(dir_.Read("KAVRO.LTO"), RecordBytes(50, "JANE ROE"));
}

TEST_F(JackpotTest, ShortFileIsReadAsTheDefaultsAndFilledIn) {
  dir_.Write("KAVRO.LTO", "\x10\x27");
  EXPECT_EQ(GetJackpot(visit_.term), 50);
  EXPECT_EQ(dir_.Read("KAVRO.LTO"), RecordBytes(50, "Unknown!"));
}

TEST_F(JackpotTest, UpdateIsInPlaceAndKeepsWhatFollowsTheRecord) {
  dir_.Write("KAVRO.LTO", RecordBytes(100, "JANE ROE") + "tail");
  AddToJackpot(visit_.term, 10);
  EXPECT_EQ(dir_.Read("KAVRO.LTO"), RecordBytes(109, "JANE ROE") + "tail");
}

// A visit on node 4 died in the middle of a game: its jackpot written (300
// -> 320) and marked, its D not yet in its journal. Whichever jackpot
// operation comes next meets the mark and puts that visit right first (the
// jackpot back at 300, the journal gone), then makes its own change.
TEST_F(JackpotTest, EveryJackpotWritePutsRightTheVisitWhoseMarkItMeetsFirst) {
  const struct {
    const char* name;
    std::function<void(Terminal&, AccountBook&)> write;
    int32_t jackpot;  // afterwards
  } writes[] = {
      {"a lost ante's share", [](Terminal& term, AccountBook&) { AddToJackpot(term, 10); }, 309},
      {"a win paid",
       [](Terminal& term, AccountBook&) {
         int32_t amount = 5;
         PayFromJackpot(term, amount);
       },
       295},
      {"the winner's name",
       [](Terminal& term, AccountBook&) { SetJackpotWinner(term, "JANE ROE"); }, 300},
      {"a game settled", [](Terminal& term, AccountBook& book) { SettleGame(term, book, 0, 20); },
       280},
      {"the whole jackpot won",
       [](Terminal& term, AccountBook& book) {
         SettleChange(term, book, JackpotDefaults(term), [](AccountRecord& now, JackpotRecord& pool) {
           now.Minutes += WinWholeJackpot(pool, 50, "JANE ROE", MaxBalance - now.Minutes).paid;
           return true;
         });
       },
       50},
  };
  for (const auto& w : writes) {
    SCOPED_TRACE(w.name);
    SetJackpot(300);
    dir_.Write("KAVRO.USR", "");
    pid_t pid = fork();
    if (pid == 0) {
      std::unique_ptr<NodeJournal> journal;
      FakeClock clock;
      if (NodeJournal::Create(dir_.prefix(), 4, "ANN", &journal) != 0) _exit(1);
      SetFaultPlan("journal.append@2", "");  // the B line, then D
      (void)Transact(RecordFiles::In(dir_.prefix(), clock), *journal,
                     {.jackpot = JackpotRecord{}}, [](TransactionContents& now) {
                       now.jackpot.Jackpot += 20;
                       now.bbs.push_back({Pot::kBbs, -1, 20, 0});
                       return true;
                     });
      _exit(2);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    ASSERT_EQ(FileJackpot(), 320);
    ASSERT_TRUE(dir_.Exists("KVRJRNL.4"));
    w.write(visit_.term, visit_.book);
    EXPECT_FALSE(dir_.Exists("KVRJRNL.4")) << "put right first";
    EXPECT_EQ(FileJackpot(), w.jackpot);
  }
}

// A jackpot the door cannot reach or write is shown at its defaults, but a
// game settled with it moves nothing: the visit ends on the failure, as
// for any record it cannot write, and the caller keeps every minute.
TEST_F(JackpotTest, AJackpotThatCannotBeWrittenMovesNothing) {
  const struct {
    const char* what;
    std::string fpath;
    bool directory;  // KAVRO.LTO a directory: access denied
    int code;
  } cases[] = {
      {"a directory that is not there", dir_.prefix() + "missing/", false, kDosPathNotFound},
      {"a directory in KAVRO.LTO's place", dir_.prefix(), true, kDosAccessDenied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    visit_.settings.FPATH = c.fpath;
    if (c.directory) {
      ASSERT_EQ(mkdir(dir_.File("KAVRO.LTO").c_str(), 0755), 0);
    }
    std::string winner;
    EXPECT_EQ(GetJackpot(visit_.term, &winner), 50);
    EXPECT_EQ(winner, "Unknown!");
    visit_.account.record.Minutes = 10;
    EXPECT_EXIT(
        {
          AtProgramEnd([&] { std::cerr << "MINUTES " << visit_.account.record.Minutes << std::endl; });
          SettleGame(visit_.term, visit_.book, 0, 70);
        },
        ::testing::ExitedWithCode(c.code), "MINUTES 10");
    EXPECT_FALSE(dir_.Exists("missing"));
  }
}

TEST_F(JackpotTest, LostAnteAddsItsLrateShareRoundedHalfAwayFromZero) {
  struct Case {
    double rate;
    int32_t jackpot;
    int32_t ante;
    int32_t after;
  };
  const std::vector<Case> cases = {
      {.rate = 0.85, .jackpot = 100, .ante = 10, .after = 109},  // 8.5 rounds up
      {.rate = 0.85, .jackpot = 100, .ante = 15, .after = 113},  // 12.75
      {.rate = 0.85, .jackpot = 100, .ante = 5, .after = 104},   // 4.25
      {.rate = 0.85, .jackpot = 100, .ante = 2, .after = 102},   // 1.7
      {.rate = 0.5, .jackpot = 100, .ante = 1, .after = 101},    // a half goes away from zero
      {.rate = 0.5, .jackpot = 100, .ante = 3, .after = 102},
      {.rate = 0.85, .jackpot = 100, .ante = 0, .after = 100},
      {.rate = 0.85, .jackpot = 2147483640, .ante = 15, .after = 2147483647},  // would overflow
      // a huge rate saturates too
      {.rate = 1e12, .jackpot = 100, .ante = 32767, .after = 2147483647},
      {.rate = -0.5, .jackpot = 3, .ante = 10, .after = 0},  // never below an empty pool
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rate << " " << c.jackpot << " " << c.ante);
    visit_.settings.LRATE = c.rate;
    SetJackpot(c.jackpot, "JANE ROE");
    AddToJackpot(visit_.term, c.ante);
    EXPECT_EQ(FileJackpot(), c.after);
    EXPECT_EQ(FileRecord(dir_).WinnerName, "JANE ROE");
  }
}

TEST_F(JackpotTest, PayFromJackpotLowersTheAmountToWhatItHolds) {
  struct Case {
    int32_t jackpot;
    int32_t amount;
    int32_t paid;
    int32_t after;
  };
  const std::vector<Case> cases = {
      {.jackpot = 100, .amount = 40, .paid = 40, .after = 60},
      // emptied exactly: starts again at the floor
      {.jackpot = 100, .amount = 100, .paid = 100, .after = 50},
      {.jackpot = 50, .amount = 70, .paid = 50, .after = 50},
      {.jackpot = 30, .amount = 20, .paid = 20, .after = 10},  // no floor inside the payment itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.jackpot << " " << c.amount);
    SetJackpot(c.jackpot);
    int32_t amount = c.amount;
    PayFromJackpot(visit_.term, amount);
    EXPECT_EQ(amount, c.paid);
    EXPECT_EQ(FileJackpot(), c.after);
  }
}

TEST_F(JackpotTest, SettleGameMovesMinutesBetweenCallerAndJackpot) {
  struct Case {
    int32_t jackpot;
    int32_t minutes;
    int32_t loss;
    int32_t win;
    int32_t minutes_after;
    int32_t jackpot_after;
  };
  const std::vector<Case> cases = {
      {.jackpot = 100,
       .minutes = 10,
       .loss = 0,
       .win = 40,
       .minutes_after = 50,
       .jackpot_after = 60},
      {.jackpot = 100,
       .minutes = 10,
       .loss = 0,
       .win = 100,
       .minutes_after = 110,
       .jackpot_after = 50},
      {.jackpot = 50,
       .minutes = 10,
       .loss = 0,
       .win = 70,
       .minutes_after = 60,
       .jackpot_after = 50},
      // raised to the floor of 50 first, then paid
      {.jackpot = 30,
       .minutes = 10,
       .loss = 0,
       .win = 20,
       .minutes_after = 30,
       .jackpot_after = 30},
      // a loss of the whole balance leaves 0
      {.jackpot = 100,
       .minutes = 10,
       .loss = 10,
       .win = 0,
       .minutes_after = 0,
       .jackpot_after = 109},
      // a win of 0 is a loss of 0
      {.jackpot = 100,
       .minutes = 10,
       .loss = 0,
       .win = 0,
       .minutes_after = 10,
       .jackpot_after = 100},
      // a payout of 1 less the pull's 2 minutes
      {.jackpot = 100,
       .minutes = 10,
       .loss = 0,
       .win = -1,
       .minutes_after = 9,
       .jackpot_after = 101},
      // no wrap into a restart
      {.jackpot = 2147483647,
       .minutes = 10,
       .loss = 0,
       .win = -1,
       .minutes_after = 9,
       .jackpot_after = 2147483647},
      {.jackpot = 500,
       .minutes = 2147483600,
       .loss = 0,
       .win = 498,
       .minutes_after = 2147483647,
       // The account takes what fits below MaxBalance; the rest stays in
       // the jackpot, so no minute is lost between them.
       .jackpot_after = 453},
      // A balance never goes below 0, and the jackpot gains its share of
      // what was really lost.
      {.jackpot = 100, .minutes = 3, .loss = 5, .win = 0, .minutes_after = 0, .jackpot_after = 103},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.jackpot << " " << c.minutes << " " << c.loss << " " << c.win);
    SetJackpot(c.jackpot);
    visit_.account.record.Minutes = c.minutes;
    SettleGame(visit_.term, visit_.book, c.loss, c.win);
    EXPECT_EQ(visit_.account.record.Minutes, c.minutes_after);
    EXPECT_EQ(FileJackpot(), c.jackpot_after);
  }
}

TEST_F(JackpotTest, WinnerNameIsCutTo30AndTheJackpotKept) {
  SetJackpot(321);
  SetJackpotWinner(visit_.term, "A CALLER WHOSE NAME RUNS PAST THIRTY");
  EXPECT_EQ(dir_.Read("KAVRO.LTO"), RecordBytes(321, "A CALLER WHOSE NAME RUNS PAST "));
}

TEST_F(JackpotTest, NodesAddingAtOnceLoseNoUpdate) {
  constexpr int kNodes = 16;
  constexpr int kAdds = 40;
  const std::string fpath = dir_.prefix();
  // No file at the start: the nodes race to create it as well.
  std::vector<int> codes = RunNodes(kNodes, [&fpath](int) {
    SystemClock clock;  // lock retries must really pause
    FakeConsole console;
    ScriptedRandom random;
    TerminalParts visit(clock, console, random);
    visit.settings.FPATH = fpath;
    for (int i = 0; i < kAdds; ++i) AddToJackpot(visit.term, 10);  // 9 each at 0.85
    return 0;
  });
  ASSERT_EQ(codes, std::vector<int>(kNodes, 0));
  EXPECT_EQ(dir_.Read("KAVRO.LTO"), RecordBytes(50 + kNodes * kAdds * 9, "Unknown!"));
}

TEST_F(JackpotTest, NodesWinningAndLosingAtOnceBalanceExactly) {
  constexpr int kNodes = 16;
  constexpr int kGames = 30;
  const std::string fpath = dir_.prefix();
  SetJackpot(1000000);
  // Each node wins 7 and loses an ante of 10 (9 to the jackpot) per round:
  // the jackpot ends 2 higher per round, and each node's balance 3 lower.
  std::vector<int> codes = RunNodes(kNodes, [&fpath](int) {
    SystemClock clock;
    FakeConsole console;
    ScriptedRandom random;
    TerminalParts visit(clock, console, random);
    visit.settings.FPATH = fpath;
    visit.account.record.Minutes = 1000;
    for (int i = 0; i < kGames; ++i) {
      SettleGame(visit.term, visit.book, 0, 7);
      SettleGame(visit.term, visit.book, 10, 0);
    }
    return visit.account.record.Minutes == 1000 - 3 * kGames ? 0 : 1;
  });
  ASSERT_EQ(codes, std::vector<int>(kNodes, 0));
  EXPECT_EQ(FileJackpot(), 1000000 + kNodes * kGames * 2);
}

// A jackpot another node keeps past the lock's bound is no file that
// cannot be reached: a win is not paid from the defaults (minutes the
// jackpot never gave). The play waits in the network-delay dialogue and,
// given up, moves nothing.
TEST_F(JackpotTest, AWinIsNotPaidFromTheDefaultsWhileAnotherNodeKeepsTheJackpot) {
  SetJackpot(1000);
  visit_.account.record.Minutes = 10;
  LockHeldElsewhere other(dir_.File("KAVRO.LTO"), 0, kJackpotRecordSize);  // another node's
  ASSERT_TRUE(other.held());
  SettleGame(visit_.term, visit_.book, 0, 40);
  EXPECT_EQ(visit_.account.record.Minutes, 10);
  EXPECT_EQ(FileJackpot(), 1000);
  EXPECT_NE(t_.line->sent().find("Nothing was moved."), std::string::npos) << t_.line->sent();
}

}  // namespace
}  // namespace kavro
