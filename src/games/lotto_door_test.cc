// The lotto screens on a real terminal over a scripted line, with KAVRO.LTO
// in a scratch directory: the bytes the caller receives, the balance and
// the jackpot file after a Super Lotto jackpot and a daily lotto win.
#include "games/lotto_door.h"

#include <gtest/gtest.h>

#include <string>

#include "games/jackpot.h"
#include "storage/account_codec.h"
#include "storage/account_file.h"
#include "storage/journal.h"
#include "term/screen/output.h"
#include "testing/temp_dir.h"
#include "testing/test_terminal.h"

namespace kavro {
namespace {

class LottoDoorTest : public ::testing::Test {
 protected:
  LottoDoorTest() {
    visit_.settings.FPATH = dir_.prefix();
    visit_.term.out.AnsiMode = true;
    account_.Name = "JOHN DOE";
  }
  void SetJackpot(int32_t jackpot) {
    uint8_t bytes[kJackpotRecordSize];
    EncodeJackpot({jackpot, "JANE ROE"}, bytes);
    dir_.Write("KAVRO.LTO", std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
  }
  JackpotRecord FileRecord() const {
    std::string bytes = dir_.Read("KAVRO.LTO");
    return DecodeJackpot(reinterpret_cast<const uint8_t*>(bytes.data()));
  }
  std::string c(int colour) const { return ColorCode(visit_.term, colour); }
  bool Sent(const std::string& text) const {
    return t_.line->sent().find(text) != std::string::npos;
  }

  TempDir dir_;
  TestTerminal t_;
  TerminalParts& visit_ = t_.visit;
  AccountRecord& account_ = visit_.account.record;
};

TEST_F(LottoDoorTest, AZeroBalanceIsTurnedAwayAtTheMenu) {
  t_.line->Type("\r");
  LottoAccess(visit_.term, visit_.book);
  EXPECT_TRUE(Sent("Lotto!\n\r\n\rYou must have time deposited into your account in order\n\r"
                   "to participate in the Lotto!\n\r"))
      << t_.line->sent();
}

TEST_F(LottoDoorTest, SuperLottoFiveLettersWinTheWholeJackpotAndNameTheWinner) {
  SetJackpot(1234);
  account_.Minutes = 15;  // exactly the ante
  for (char letter : std::string("KAVRO")) t_.random.Add({letter - 'A'});
  t_.line->Type("SL\rKAVRO\rQP\r");
  LottoAccess(visit_.term, visit_.book);
  EXPECT_TRUE(Sent("].  5 Matched.\n\r" + c(11) + "\x1b[5m*** JACKPOT ***\n\r\x1b[0m"))
      << t_.line->sent();
  EXPECT_EQ(account_.Minutes, 15 + 1234);
  EXPECT_EQ(FileRecord().Jackpot, 50);
  EXPECT_EQ(FileRecord().WinnerName, "JOHN DOE");
  EXPECT_NE(dir_.Read("KVRLOG.1").find("SL: *** JACKPOT *** 1234"), std::string::npos);
}

TEST_F(LottoDoorTest, TheDailyLottoPaysTheHouseAndRecordsTheDay) {
  SetJackpot(100);
  account_.LastVisitDay = 1;
  account_.WithdrawnToday = 9;
  for (char letter : std::string("ABCD")) t_.random.Add({letter - 'A'});
  t_.line->Type("YABCD\r");
  PlayDailyLotto(visit_.term, visit_.book);
  EXPECT_TRUE(Sent("You won 20 minutes!")) << t_.line->sent();
  EXPECT_EQ(account_.Minutes, 20);
  EXPECT_EQ(FileRecord().Jackpot, 100);
  EXPECT_EQ(account_.WithdrawnToday, 0);
  EXPECT_EQ(account_.LastVisitDay, DayNumber(t_.clock));
}

// The caller's first visit of the day is running on another node too: the
// node that records the day first offers the daily lotto, the other does
// not, whatever its copy of the record loaded at the greeting says.
TEST_F(LottoDoorTest, TheDailyLottoIsOfferedOnlyByTheNodeThatRecordsTheDay) {
  const int today = DayNumber(t_.clock);
  auto write_record = [&](int16_t last_visit_day, int32_t withdrawn_today) {
    AccountRecord record;
    record.Name = "JOHN DOE";
    record.LastVisitDay = last_visit_day;
    record.WithdrawnToday = withdrawn_today;
    uint8_t bytes[kAccountRecordSize];
    EncodeAccount(record, bytes);
    dir_.Write("KAVRO.USR", std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
  };
  write_record(static_cast<int16_t>(today - 1), 9);
  Account account;
  ASSERT_TRUE(OpenAccount(dir_.File("KAVRO.USR"), "JOHN DOE", t_.clock, account).ok());
  // The other node greets the caller, records today and withdraws.
  write_record(static_cast<int16_t>(today), 4);
  NullJournal journal;
  FileAccountBook book(account, visit_.settings, t_.clock, journal);
  t_.line->Type("YABCD\r");
  PlayDailyLotto(visit_.term, book);
  EXPECT_EQ(t_.line->sent().find("Daily Lotto"), std::string::npos) << t_.line->sent();
  EXPECT_EQ(account.record.LastVisitDay, today);
  EXPECT_EQ(account.record.WithdrawnToday, 4) << "the other node's count of today stands";
}

}  // namespace
}  // namespace kavro
