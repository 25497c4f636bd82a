// The whole jackpot paid on real files: the amount, the restart at the
// floor, the winner's name, a file not there yet, a file another node
// keeps, and many winners and stakes from many nodes at once without a
// minute gained or lost. Each win is a transaction of KAVRO.LTO alone, as
// a lotto's settlement makes it with the winner's record beside it.
#include "games/jackpot_win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/jackpot_codec.h"
#include "storage/journal.h"
#include "storage/transaction.h"
#include "testing/fake_clock.h"
#include "testing/held_lock.h"
#include "testing/nodes.h"
#include "testing/temp_dir.h"
#include "util/clock.h"
#include "util/dos_error.h"

namespace kavro {
namespace {

struct FileWin {
  int error = 0;
  JackpotWin win;
};

// The whole jackpot of the file won by winner, who can take all of it.
FileWin WinOnFile(const std::string& fpath, int32_t floor, const std::string& winner, Clock& clock) {
  NullJournal none;
  FileWin result;
  const TransactionResult r = Transact(RecordFiles::In(fpath, clock), none,
                                       {.jackpot = JackpotRecord{std::max(floor, 0), "Unknown!"}},
                                       [&](TransactionContents& now) {
                                         result.win = WinWholeJackpot(now.jackpot, floor, winner,
                                                                      int64_t{2147483647});
                                         return true;
                                       });
  result.error = r.dos_code;
  if (r.status != TransactionStatus::kDone) result.win = {};
  return result;
}

class JackpotWinTest : public ::testing::Test {
 protected:
  TempDir dir;
  FakeClock clock;

  void Store(int32_t jackpot, const std::string& name) {
    uint8_t bytes[kJackpotRecordSize];
    EncodeJackpot({jackpot, name}, bytes);
    dir.Write("KAVRO.LTO", std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
  }
  JackpotRecord Stored() const {
    std::string bytes = dir.Read("KAVRO.LTO");
    EXPECT_EQ(bytes.size(), kJackpotRecordSize);
    return DecodeJackpot(reinterpret_cast<const uint8_t*>(bytes.data()));
  }
};

TEST_F(JackpotWinTest, PaysTheWholeJackpotStartsAgainAtTheFloorAndNamesTheWinner) {
  struct Case {
    const char* what;
    int32_t jackpot, floor;
    std::string winner;
    int32_t paid, after;
    std::string stored_name;
  } cases[] = {
      {"a jackpot of 1,234", 1234, 50, "JOHN DOE", 1234, 50, "JOHN DOE"},
      {"one below the floor counts as the floor", 30, 50, "JOHN DOE", 50, 50, "JOHN DOE"},
      {"a floor below 0 is 0", 70, -5, "ANN", 70, 0, "ANN"},
      {"the name is cut to 30", 99, 50, std::string(40, 'N'), 99, 50, std::string(30, 'N')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Store(c.jackpot, "JANE ROE");
    FileWin won = WinOnFile(dir.prefix(), c.floor, c.winner, clock);
    EXPECT_EQ(won.error, 0);
    EXPECT_EQ(won.win.paid, c.paid);
    EXPECT_EQ(Stored().Jackpot, c.after);
    EXPECT_EQ(Stored().WinnerName, c.stored_name);
  }
}

TEST(JackpotWinRuleTest, TheWinnerTakesWhatTheAccountHasRoomForAndTheRestStays) {
  JackpotRecord pool{1234, "JANE ROE"};
  const JackpotWin win = WinWholeJackpot(pool, 50, "JOHN DOE", 1000);
  EXPECT_EQ(win.won, 1234);
  EXPECT_EQ(win.paid, 1000);
  EXPECT_EQ(pool.Jackpot, 234) << "what the account could not take stays in the jackpot";
  JackpotRecord small{300, "JANE ROE"};
  EXPECT_EQ(WinWholeJackpot(small, 50, "JOHN DOE", 280).paid, 280);
  EXPECT_EQ(small.Jackpot, 50) << "never below the floor";
}

TEST_F(JackpotWinTest, AFileNotThereYetPaysTheFloorAndIsFilledIn) {
  FileWin won = WinOnFile(dir.prefix(), 50, "JOHN DOE", clock);
  EXPECT_EQ(won.win.paid, 50);
  EXPECT_EQ(Stored().Jackpot, 50);
  EXPECT_EQ(Stored().WinnerName, "JOHN DOE");
}

// A jackpot another node keeps past the lock's bound pays nothing at all:
// not even the floor, which the file never gave.
TEST_F(JackpotWinTest, AFileHeldByAnotherNodePastTheBoundPaysNothing) {
  Store(900, "JANE ROE");
  FileWin won;
  {
    LockHeldElsewhere other(dir.File("KAVRO.LTO"), 0, kJackpotRecordSize);
    ASSERT_TRUE(other.held());
    won = WinOnFile(dir.prefix(), 50, "JOHN DOE", clock);
  }
  EXPECT_EQ(won.error, kDosLockViolation);
  EXPECT_EQ(won.win.paid, 0);
  EXPECT_EQ(Stored().Jackpot, 900);
  EXPECT_EQ(Stored().WinnerName, "JANE ROE");
}

// A stake into the jackpot as every node makes one: a transaction of the
// jackpot alone. False when the file could not be had.
bool Stake(const std::string& fpath, int32_t minutes, Clock& clock) {
  NullJournal none;
  return Transact(RecordFiles::In(fpath, clock), none, {.jackpot = JackpotRecord{}},
                  [&](TransactionContents& now) {
                    now.jackpot.Jackpot += minutes;
                    return true;
                  })
             .status == TransactionStatus::kDone;
}

TEST(JackpotWinNodesTest, WinnersAndStakesOnManyNodesAtOnceLoseAndMakeNothing) {
  // Sixteen nodes stake and win the whole jackpot over and over. Every win
  // pays what the pool held and starts it again at the floor, so the file
  // must end at: start + stakes - paid + floor x wins.
  TempDir dir;
  uint8_t bytes[kJackpotRecordSize];
  EncodeJackpot({10000, "JANE ROE"}, bytes);
  dir.Write("KAVRO.LTO", std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
  constexpr int kNodes = 16;
  constexpr int kRounds = 30;
  constexpr int32_t kFloor = 50;
  auto codes = RunNodes(kNodes, [&](int node) {
    SystemClock clock;
    int64_t paid = 0;
    for (int round = 0; round < kRounds; ++round) {
      if (!Stake(dir.prefix(), node + 1, clock)) return 1;
      FileWin won = WinOnFile(dir.prefix(), kFloor, "NODE", clock);
      if (won.error) return 2;
      paid += won.win.paid;
    }
    dir.Write("PAID." + std::to_string(node), std::to_string(paid));
    return 0;
  });
  EXPECT_EQ(codes, std::vector<int>(kNodes, 0));
  int64_t paid = 0;
  for (int node = 0; node < kNodes; ++node) {
    paid += std::stoll(dir.Read("PAID." + std::to_string(node)));
  }
  const int64_t stakes = int64_t{kRounds} * (kNodes * (kNodes + 1) / 2);
  const int64_t wins = int64_t{kNodes} * kRounds;
  std::string after = dir.Read("KAVRO.LTO");
  EXPECT_EQ(DecodeJackpot(reinterpret_cast<const uint8_t*>(after.data())).Jackpot,
            10000 + stakes - paid + kFloor * wins);
}

}  // namespace
}  // namespace kavro
