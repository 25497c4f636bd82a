// The lotto games end to end: the Lotto Access menu over the real door with
// KAVRO.LTO and KAVRO.USR, and the daily lotto before the main menu.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bbs_dir.h"
#include "door_process.h"
#include "game_steps.h"
#include "records.h"

namespace kavro_e2e {
namespace {

// Joins two bytes, low byte first: 0x2C 0x01 gives 300. The uint8_t casts matter because a plain
// char of 0x80 or more may be negative, and its sign bits would swamp the other byte.
int16_t Field16(const std::string& record, int at) {
  return static_cast<int16_t>(static_cast<uint8_t>(record[at]) |
                              (static_cast<uint8_t>(record[at + 1]) << 8));
}
// Offsets 37 and 39 are where Record() puts the day and the daily count; the two must change
// together.
int16_t LastVisitDayOf(const std::string& record) { return Field16(record, 37); }
int16_t WithdrawnTodayOf(const std::string& record) { return Field16(record, 39); }

// The jackpot is the first four bytes of KAVRO.LTO, low byte first, so the file must exist and
// hold at least four.
int32_t JackpotOf(const std::string& lto) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(lto[i])) << (8 * i);
  return static_cast<int32_t>(v);
}

// The digit just before `after` in what the caller received.
int DigitBefore(const std::string& received, const std::string& after) {
  // Takes the first occurrence, case included, and reads one character, which is enough for counts
  // of 0 to 4. The -1 for missing text fails the callers' check for at least 0.
  const size_t at = received.find(after);
  if (at == std::string::npos || at == 0) return -1;
  return received[at - 1] - '0';
}

// GoogleTest builds a new fixture for each test, so no test sees another's records or jackpot.
class LottoTest : public ::testing::Test {
 protected:
  BbsDir bbs;

  void SetUp() override { bbs.Write("KAVRO.CFG", "PORT1=STDIO\r\nLOTTO=1\r\n"); }

  // Tests write KAVRO.USR before calling this. It leaves that file alone, so a second call in one
  // test visits with the record the first visit left.
  std::unique_ptr<DoorProcess> Start(const std::string& name) {
    std::vector<std::string> lines = SampleDoorLines();
    lines[1] = name;
    lines[8] = bbs.path() + "/";
    bbs.WriteDoorFile(lines);
    DoorOptions options;
    options.cwd = bbs.path();
    options.args = {bbs.File("SFDOORS.DAT")};
    return std::make_unique<DoorProcess>(options);
  }
};

TEST_F(LottoTest, TheLottoMenuRefusesAZeroBalance) {
  // Today's day number marks the caller as already in today, so no daily lotto comes up and
  // Greeting(false) fits.
  bbs.Write("KAVRO.USR", Record("JOHN DOE", TodaysDayNumber(), 0, 0, 0));
  auto door = Start("JOHN DOE");
  RunSteps(*door, Greeting(false) + std::vector<Step>{
                                        {"MAIN MENU >", "l"},
                                        {"You must have time deposited into your account in "
                                         "order\n\rto participate in the Lotto!\n\r",
                                         ""},
                                        {"< ENTER >", "\r"},
                                        {"MAIN MENU >", "q"},
                                    });
  ASSERT_EQ(door->Wait(), 0) << door->stderr_text();
  // The refusal must come before the game menu is drawn, not after it.
  EXPECT_EQ(door->received().find("LOTTO ACCESS"), std::string::npos);
  EXPECT_EQ(MinutesOf(bbs.Read("KAVRO.USR")), 0);
}

// The draw is not known beforehand, so the test reads the number of matches off the screen and
// checks the balance and jackpot that go with it.
TEST_F(LottoTest, AGameIsPlayedWithTheBalanceEqualToTheAnte) {
  // LOANT is 10 minutes; the prizes are LOWN1-LOWN3 (10, 15, 20) out of a
  // jackpot at its floor of 50.
  bbs.Write("KAVRO.USR", Record("JOHN DOE", TodaysDayNumber(), 0, 10, 0));
  auto door = Start("JOHN DOE");
  RunSteps(*door, Greeting(false) + std::vector<Step>{
                                        {"MAIN MENU >", "l"},
                                        {"LOTTO ACCESS ", "lo\r"},
                                        {"Choose your 3 Lotto letters ", "ABC\r"},
                                        {" Matched.", ""},
                                        {"< ENTER >", "\r"},
                                        {"LOTTO ACCESS ", "qp\r"},
                                        {"MAIN MENU >", "q"},
                                    });
  ASSERT_EQ(door->Wait(), 0) << door->stderr_text();
  EXPECT_EQ(door->received().find("You don't have enough time"), std::string::npos);
  const int matches = DigitBefore(door->received(), " Matched.");
  ASSERT_GE(matches, 0);
  ASSERT_LE(matches, 3);
  // Indexed by matches, which the checks above keep within 0 to 3.
  const int32_t prizes[] = {0, 10, 15, 20};
  const int32_t minutes = MinutesOf(bbs.Read("KAVRO.USR"));
  const int32_t jackpot = JackpotOf(bbs.Read("KAVRO.LTO"));
  // A loss takes the whole 10 minutes, and 8.5 of them round to 9, so the jackpot goes from 50 to
  // 59. Two matches would leave 10 + 15 = 25 minutes.
  if (matches == 0) {
    EXPECT_EQ(minutes, 0);       // the ante lost leaves nothing
    EXPECT_EQ(jackpot, 50 + 9);  // its 85% share, rounded
  } else {
    EXPECT_EQ(minutes, 10 + prizes[matches]);  // a win keeps the ante
    // The prize left the jackpot below its floor; the menu shown after the
    // game raised it back.
    EXPECT_EQ(jackpot, 50);
  }
}

TEST_F(LottoTest, TheDailyLottoIsOfferedOnceADayAndDecliningStillStartsTheDay) {
  // Day 0 matches no real date, so the visit counts as a new day, and the 7 already withdrawn
  // makes the reset to 0 visible.
  bbs.Write("KAVRO.USR", Record("JOHN DOE", 0, 7, 50, 0));
  {
    // The block ends the first door before its record is read and the second visit starts.
    auto door = Start("JOHN DOE");
    RunSteps(*door, Greeting(true) + std::vector<Step>{{"MAIN MENU >", "q"}});
    ASSERT_EQ(door->Wait(), 0) << door->stderr_text();
  }
  std::string usr = bbs.Read("KAVRO.USR");
  EXPECT_EQ(WithdrawnTodayOf(usr), 0);
  EXPECT_EQ(LastVisitDayOf(usr), TodaysDayNumber());
  EXPECT_EQ(MinutesOf(usr), 50);

  auto again = Start("JOHN DOE");
  RunSteps(*again, Greeting(false) + std::vector<Step>{{"MAIN MENU >", "q"}});
  ASSERT_EQ(again->Wait(), 0) << again->stderr_text();
  EXPECT_EQ(again->received().find("Daily Lotto"), std::string::npos) << again->received();
}

TEST_F(LottoTest, TheDailyLottoPlayedPaysTheHouseByMatches) {
  bbs.Write("KAVRO.USR", Record("JOHN DOE", 0, 7, 50, 0));
  auto door = Start("JOHN DOE");
  // Written out in full because this caller answers y to the daily lotto.
  RunSteps(*door, {{"[y/N]", "n"},
                   {"Do you want to participate in the Daily Lotto? ", "y"},
                   {"Enter your 4 letter choice: ", "ABCD\r"},
                   {"The winning selection was : [", ""},
                   {" matched.", ""},
                   {"< ENTER >", "\r"},
                   {"MAIN MENU >", "q"}});
  ASSERT_EQ(door->Wait(), 0) << door->stderr_text();
  const int matches = DigitBefore(door->received(), " matched.");
  ASSERT_GE(matches, 0);
  ASSERT_LE(matches, 4);
  const int32_t prizes[] = {0, 2, 5, 10, 20};  // DLOT1-DLOT4
  const std::string usr = bbs.Read("KAVRO.USR");
  // No ante is taken: no match leaves 50, two matches give 55.
  EXPECT_EQ(MinutesOf(usr), 50 + prizes[matches]);
  EXPECT_EQ(WithdrawnTodayOf(usr), 0);
  EXPECT_FALSE(bbs.Exists("KAVRO.LTO"));  // the house pays, not the jackpot
}

}  // namespace
}  // namespace kavro_e2e
