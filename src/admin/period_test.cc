/*
 * Checks the date functions and the counting of the log's figures. Apart from the dates, the tests
 * go the whole way: they write a log to a temporary directory, let WalkUsageLog read it back, and
 * pass each line to a FigureCounter, whose figures are then compared. The reader's dating of lines
 * and the counter's choice of period are thus tested together. The order of the lines in each
 * sample matters, because both dates and recoveries carry over from one line to the next.
 */
#include "admin/period.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace kavro {
namespace {

const std::string kCont = std::string(10, ' ') + "\xDD";
// Each stamp has the same time of day, as only the date matters to a period.
std::string Stamp(const char* date) { return std::string("    KAVRO [") + date + "](10:00:00) "; }

// Each call starts with a new counter and file, so one log can be counted for several periods
// without repeats remembered from the last count. The figures are returned as a copy, since the
// counter ends with the function.
PeriodFigures Count(const std::vector<std::string>& lines, Period period) {
  TempDir dir;
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  dir.Write("CALLERS.TMP", text);
  FigureCounter counter(period);
  EXPECT_TRUE(WalkUsageLog(dir.File("CALLERS.TMP"), [&](const UsageLine& u) { counter.Take(u); }).ok());
  return counter.figures();
}

TEST(Period, DatesReadAndCount) {
  EXPECT_EQ(ParseDate("2026-12-22"), 20261222);
  EXPECT_EQ(ParseDate("2026.12.22"), 20261222);
  EXPECT_EQ(ParseDate("2024-02-29"), 20240229);
  // A 29th in a common year, a month and a day out of range, a wrong separator, a day of one
  // digit, and no separators.
  for (const char* bad : {"2026-02-29", "2026-13-01", "2026-12-32", "2026/12/22", "2026-12-2", "20261222"}) {
    EXPECT_FALSE(ParseDate(bad)) << bad;
  }
  EXPECT_EQ(DaysBefore(20270103, 6), 20261228);
  // One day before March 1 is March 0, which is carried back to the 29th in a leap year.
  EXPECT_EQ(DaysBefore(20240301, 1), 20240229);
}

// A continuation line is dated by the stamped line before it; lines before
// any stamp count only for the whole log.
TEST(Period, ContinuationLinesTakeTheDateOfTheStampBeforeThem) {
  // The deposits are 1, 10 and 100, so each digit of a sum shows which of them were counted.
  const std::vector<std::string> log = {
      kCont + "PA: Deposited 1 minute(s) to account.",
      Stamp("2026.12.01") + "User A entered KAVRO!",
      kCont + "PA: Deposited 10 minute(s) to account.",
      Stamp("2026.12.02") + "User A exited KAVRO.",
      kCont + "PA: Deposited 100 minute(s) to account.",
      Stamp("2026.12.03") + "User B entered KAVRO!",
      kCont + "PA: Withdrew 1,000 byte(s) from account.",
      Stamp("2026.12.03") + "User B exited KAVRO.",
  };
  // 1 + 10 + 100: the undated first line is in, because the period is open at both ends.
  EXPECT_EQ(Count(log, {}).bbs_in.minutes, 111);
  EXPECT_EQ(Count(log, {}).visits, 2);
  // The same day at both ends is a period of one day; the exit line of the 2nd moves the deposit
  // of 100 out of it.
  EXPECT_EQ(Count(log, {20261201, 20261201}).bbs_in.minutes, 10);
  EXPECT_EQ(Count(log, {20261202, 20261203}).bbs_in.minutes, 100);
  const PeriodFigures late = Count(log, {20261203, 0});
  EXPECT_EQ(late.bbs_in.count, 0);
  EXPECT_EQ(late.bbs_out.bytes, 1000);
  // Both stamped lines of the 3rd and the continuation between them.
  EXPECT_EQ(late.lines, 3u);
}

// A recovery cut short is told again by the next one: one reversal, and
// its shortfall once; another journal's same transaction is another.
TEST(Period, ARecoveryToldAgainCountsOnce) {
  const std::string visit = "RC: Putting right the visit of A on node 1 (journal 0000000000000001).";
  const std::string reversed = "account record 0 changed by -10 minute(s) and 0 byte(s).";
  // The second telling repeats transaction 2 of journal 1 and then goes on to transaction 3, which
  // is new. The last two lines use the number 2 again under another journal.
  const std::vector<std::string> log = {
      Stamp("2026.12.01") + "User B entered KAVRO!",
      kCont + visit,
      kCont + "RC: Transaction 2 reversed: " + reversed,
      kCont + "RC: Shortfall of 5 minute(s) and 0 byte(s): account record 0 no longer held them.",
      kCont + visit,
      kCont + "RC: Transaction 2 reversed (by a recovery cut short): " + reversed,
      kCont + "RC: Shortfall of 5 minute(s) and 0 byte(s): account record 0 no longer held them.",
      kCont + "RC: Transaction 3 reversed: " + reversed,
      kCont + "RC: Putting right the visit of A on node 1 (journal 0000000000000002).",
      kCont + "RC: Transaction 2 reversed: " + reversed,
  };
  const PeriodFigures f = Count(log, {});
  // Journal 1 with transactions 2 and 3, and journal 2 with transaction 2, at -10 minutes each.
  // The second shortfall follows a repeated reversal and is dropped with it.
  EXPECT_EQ(f.reversals.count, 3);
  EXPECT_EQ(f.reversals.minutes, -30);
  EXPECT_EQ(f.shortfalls.count, 1);
  EXPECT_EQ(f.shortfalls.minutes, 5);
}

TEST(Period, TheSysopsLinesAreGrantsLeviesAndJackpotChanges) {
  const std::vector<std::string> log = {
      Stamp("2026.12.01") + "SY: Grant of 30 minute(s) and 5 byte(s) to account A by root: gift",
      Stamp("2026.12.01") + "SY: Levy of 3 minute(s) and 0 byte(s) from account A by root: fix",
      Stamp("2026.12.01") + "SY: Jackpot set from 100 to 150 minute(s) by root: x",
      Stamp("2026.12.01") + "SY: Jackpot set from 150 to 50 minute(s) by root: x",
  };
  const PeriodFigures f = Count(log, {});
  EXPECT_EQ(f.grants.minutes, 30);
  EXPECT_EQ(f.grants.bytes, 5);
  EXPECT_EQ(f.levies.minutes, 3);
  // 100 to 150 is a rise of 50; 150 to 50 is a change of -100, kept as 100 under lowered.
  EXPECT_EQ(f.jackpot_raised.minutes, 50);
  EXPECT_EQ(f.jackpot_lowered.minutes, 100);
}

// Lines cut by the reader's blocks, a Ctrl-Z ending the text, LF alone.
TEST(Period, TheLogIsReadWholeAcrossBlocksUpToACtrlZ) {
  TempDir dir;
  std::string text;
  const std::string deposit = kCont + "PA: Deposited 1 minute(s) to account.";
  const int lines = 40000;  // past the reader's 1 MiB block
  // The line ends alternate, making lines of 50 and 49 bytes, about 1.98 million bytes in all. The
  // 1 MiB mark falls 17 bytes into a line, so that line has to be joined from two blocks.
  for (int i = 0; i < lines; ++i) text += deposit + (i % 2 ? "\n" : "\r\n");
  text += "\x1A" + deposit + "\r\n";
  dir.Write("LOG", text);
  // The period must be open at both ends: no line here has a stamp, so any date limit would leave
  // nothing to count.
  FigureCounter counter({});
  WalkUsageLog(dir.File("LOG"), [&](const UsageLine& u) { counter.Take(u); });
  EXPECT_EQ(counter.figures().bbs_in.minutes, lines);
}

}  // namespace
}  // namespace kavro
