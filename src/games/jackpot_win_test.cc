// The whole jackpot paid on real files: the amount, the restart at the
// floor, the winner's name, a file not there yet, and many winners and
// stakes from many nodes at once without a minute gained or lost.
#include "games/jackpot_win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "games/jackpot.h"
#include "storage/record_file.h"
#include "storage/shared_file.h"
#include "testing/fake_clock.h"
#include "testing/nodes.h"
#include "testing/temp_dir.h"
#include "util/clock.h"
#include "util/dos_error.h"

namespace kavro {
namespace {

class JackpotWinTest : public ::testing::Test {
 protected:
  TempDir dir;
  FakeClock clock;
  std::string lto = dir.File("KAVRO.LTO");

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
    JackpotWin win = WinWholeJackpot(lto, c.floor, c.winner, clock);
    EXPECT_EQ(win.error, 0);
    EXPECT_EQ(win.paid, c.paid);
    EXPECT_EQ(Stored().Jackpot, c.after);
    EXPECT_EQ(Stored().WinnerName, c.stored_name);
  }
}

TEST_F(JackpotWinTest, AFileNotThereYetPaysTheFloorAndIsFilledIn) {
  JackpotWin win = WinWholeJackpot(lto, 50, "JOHN DOE", clock);
  EXPECT_EQ(win.paid, 50);
  EXPECT_EQ(Stored().Jackpot, 50);
  EXPECT_EQ(Stored().WinnerName, "JOHN DOE");
}

TEST_F(JackpotWinTest, AFileHeldByAnotherNodePastTheBoundPaysOnlyTheFloor) {
  Store(900, "JANE ROE");
  int other = DosOpen(lto, 0x42);
  ASSERT_GE(other, 0);
  JackpotWin win;
  {
    ScopedRangeLock held(other, RangeLock::kExclusive, 0, kJackpotRecordSize, clock);
    ASSERT_EQ(held.result(), 0);
    win = WinWholeJackpot(lto, 50, "JOHN DOE", clock);
  }
  DosClose(other);
  EXPECT_EQ(win.error, kDosLockViolation);
  EXPECT_EQ(win.paid, 50);
  EXPECT_EQ(Stored().Jackpot, 900);
  EXPECT_EQ(Stored().WinnerName, "JANE ROE");
}

// A stake into the jackpot as every node makes one: a locked
// read-modify-write of the record. False when the file could not be had.
bool Stake(const std::string& path, int32_t minutes, Clock& clock) {
  int fd = DosOpen(path, 0x42);
  if (fd < 0) return false;
  bool done = false;
  {
    ScopedRangeLock lock(fd, RangeLock::kExclusive, 0, kJackpotRecordSize, clock);
    done = lock.result() == 0;
    if (!done) {
      DosClose(fd);
      return false;
    }
    uint8_t bytes[kJackpotRecordSize];
    std::size_t got = 0;
    done = ReadAt(fd, bytes, sizeof bytes, 0, &got) == 0 && got == sizeof bytes;
    if (done) {
      JackpotRecord record = DecodeJackpot(bytes);
      record.Jackpot += minutes;
      EncodeJackpot(record, bytes);
      done = WriteAt(fd, bytes, sizeof bytes, 0) == 0;
    }
  }
  DosClose(fd);
  return done;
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
      if (!Stake(dir.File("KAVRO.LTO"), node + 1, clock)) return 1;
      JackpotWin win = WinWholeJackpot(dir.File("KAVRO.LTO"), kFloor, "NODE", clock);
      if (win.error) return 2;
      paid += win.paid;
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
