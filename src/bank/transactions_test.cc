// The byte and time transactions as the caller sees them: the exact bytes
// sent, the figures left in the account and the door file, and the lines
// written to the node's activity log.
#include "bank/transactions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/events.h"
#include "testing/temp_dir.h"
#include "testing/test_terminal.h"

namespace kavro {
namespace {

const std::string kWhite = "\x1b[1;37m";
const std::string kYellow = "\x1b[1;33m";
const std::string kAsk = kWhite + "(D)eposit or (W)ithdraw: ";
const std::string kPause = kWhite + "< ENTER >" + "\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b";

std::string Chose(const std::string& kind) { return kYellow + kind + "\n\r"; }
std::string Amount(const std::string& echoed) {
  return kWhite + "Amount: " + kYellow + echoed + "\n\r";
}
std::string LogLine(const std::string& text) { return std::string(10, ' ') + "\xDD" + text; }

// A caller visit whose data directory is a fresh temporary directory, so
// that the activity log can be read back.
class TransactionTest : public ::testing::Test {
 protected:
  void SetUp() override { NewVisit(); }

  // A fresh caller with an empty activity log, for each case of a table.
  TestTerminal& NewVisit() {
    dir_.Remove("KVRLOG.1");
    t_ = std::make_unique<TestTerminal>();
    t_->visit.settings.FPATH = dir_.prefix();
    t_->visit.settings.EPATH = dir_.prefix();
    return *t_;
  }

  std::vector<std::string> LogLines() const { return dir_.ReadLines("KVRLOG.1"); }

  // Seconds left on the call, with an hour's allowance that started earlier.
  void SetSecondsLeft(int32_t seconds_left) {
    t_->visit.caller.TimeLimitMinutes = 60;
    t_->visit.caller.LogonSeconds = 12 * 3600 - (3600 - seconds_left);
    ResetTimeWindow(t_->visit.term);
  }

  TempDir dir_;
  std::unique_ptr<TestTerminal> t_;
};

TEST_F(TransactionTest, AskDepositOrWithdrawIgnoresOtherKeys) {
  struct Case {
    std::string keys;
    TransferKind kind;
    std::string echoed;
  };
  for (const Case& c : {Case{"xd", TransferKind::kDeposit, "Deposit"},
                        Case{"1 W", TransferKind::kWithdraw, "Withdraw"},
                        Case{"\rw", TransferKind::kWithdraw, "Withdraw"}}) {
    TestTerminal t;
    t.line->Type(c.keys);
    EXPECT_EQ(AskDepositOrWithdraw(t.visit.term), c.kind) << c.keys;
    EXPECT_EQ(t.line->sent(), kAsk + Chose(c.echoed)) << c.keys;
  }
}

TEST_F(TransactionTest, AskDepositOrWithdrawGivesNothingWhenTheVisitEnds) {
  t_->visit.term.ExitNow = true;
  t_->line->Type("d");
  EXPECT_EQ(AskDepositOrWithdraw(t_->visit.term), std::nullopt);
  EXPECT_EQ(t_->line->sent(), kAsk + "\n\r");
}

TEST_F(TransactionTest, EnterAmountTakesDigitsOnly) {
  struct Case {
    std::string keys;
    int32_t amount;
    std::string echoed;
  };
  const Case cases[] = {
      {"123\r", 123, "123"},
      {"\r", 0, ""},
      {"0\r", 0, "0"},
      {"1a2B-3.\r", 123, "123"},  // letters and signs are not shown
      {"\b\b7\r", 7, "7"},        // Backspace on an empty entry does nothing
      {"12\b3\r", 13, "12\b \b3"},
      {"9\b\r", 0, "9\b \b"},
      {"2147483647\r", MaxBalance, "2147483647"},
      {"2147483648\r", 0, "2147483648"},  // past the largest balance
      {"99999999999999999999\r", 0, "99999999999999999999"},
      {"0000000000000000000042\r", 42, "0000000000000000000042"},
  };
  for (const Case& c : cases) {
    TestTerminal t;
    t.line->Type(c.keys);
    EXPECT_EQ(EnterAmount(t.visit.term), c.amount) << c.keys;
    EXPECT_EQ(t.line->sent(), Amount(c.echoed)) << c.keys;
  }
}

TEST_F(TransactionTest, EnterAmountGivesZeroWhenTheCallerStopsTyping) {
  t_->line->Type("12");
  EXPECT_EQ(EnterAmount(t_->visit.term), 0);
  EXPECT_TRUE(t_->visit.term.ExitNow);
  EXPECT_EQ(t_->line->sent(), kWhite + "Amount: " + kYellow + "12");
}

struct ByteCase {
  const char* name;
  int32_t allowance;
  int32_t used;
  int32_t bytes;
  std::string keys;
  std::string kind;
  std::string body;  // between the choice and the pause
  int32_t bytes_after;
  int32_t used_after;
  std::vector<std::string> log;
};

TEST_F(TransactionTest, ByteTransactions) {
  // clang-format off
  const ByteCase cases[] = {
      // name, ByteAllowance, BytesUsed, Bytes, keys, choice, body, Bytes after, BytesUsed after, log
      {"Deposit", 1000000, 200000, 0, "d500000\r ", "Deposit",
       "You have 800,000 available.\n\r" + Amount("500000"), 500000, 700000,
       {"PA: Deposited 500,000 byte(s) to account."}},
      {"DepositAll", 1000, 200, 7, "d800\r ", "Deposit",
       "You have 800 available.\n\r" + Amount("800"), 807, 1000,
       {"PA: Deposited 800 byte(s) to account."}},
      {"DepositMoreThanAvailable", 1000, 200, 7, "d801\r ", "Deposit",
       "You have 800 available.\n\r" + Amount("801") + "More than available!\n\r", 7, 200, {}},
      {"DepositNothingAvailable", 5000, 5000, 7, "d ", "Deposit",
       "You have 0 available.\n\r", 7, 5000, {}},
      {"DepositWhenOverTheAllowance", 100, 150, 7, "d0\r ", "Deposit",
       "You have -50 available.\n\r" + Amount("0") + "More than available!\n\r", 7, 150, {}},
      {"DepositCapsAtMaxBalance", 1000, 0, MaxBalance - 10, "d500\r ", "Deposit",
       "You have 1,000 available.\n\r" + Amount("500"), MaxBalance, 500,
       {"PA: Deposited 500 byte(s) to account."}},
      {"AllowanceMinusUsedPastInt32", MaxBalance, -10, 0, "d1\r ", "Deposit",
       "You have 2,147,483,657 available.\n\r" + Amount("1"), 1, -9,
       {"PA: Deposited 1 byte(s) to account."}},
      {"Withdraw", 0, 5000, 1500000, "w1234567\r ", "Withdraw",
       "You have 1,500,000 available.\n\r" + Amount("1234567"), 265433, 1,
       {"PA: Withdrew 1,234,567 byte(s) from account."}},
      {"WithdrawKeepsUsedAboveOne", 0, 5000, 1000, "w400\r ", "Withdraw",
       "You have 1,000 available.\n\r" + Amount("400"), 600, 4600,
       {"PA: Withdrew 400 byte(s) from account."}},
      {"WithdrawToZeroUsedLeavesOne", 0, 500, 1000, "w500\r ", "Withdraw",
       "You have 1,000 available.\n\r" + Amount("500"), 500, 1,
       {"PA: Withdrew 500 byte(s) from account."}},
      {"WithdrawBelowZeroUsedLeavesOne", 0, 300, 1000, "w500\r ", "Withdraw",
       "You have 1,000 available.\n\r" + Amount("500"), 500, 1,
       {"PA: Withdrew 500 byte(s) from account."}},
      {"WithdrawFromLowestUsedLeavesOne", 0, -2147483647 - 1, MaxBalance, "w2147483647\r ",
       "Withdraw", "You have 2,147,483,647 available.\n\r" + Amount("2147483647"), 0, 1,
       {"PA: Withdrew 2,147,483,647 byte(s) from account."}},
      {"WithdrawFromEmptyAccountLogsZero", 0, 0, 0, "w ", "Withdraw",
       "You have 0 available.\n\r", 0, 1, {"PA: Withdrew 0 byte(s) from account."}},
      {"WithdrawMoreThanBalance", 0, 300, 1000, "w1001\r ", "Withdraw",
       "You have 1,000 available.\n\r" + Amount("1001") + "More than available!\n\r", 1000, 300, {}},
  };
  // clang-format on
  for (const ByteCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestTerminal& t = NewVisit();
    t.visit.caller.ByteAllowance = c.allowance;
    t.visit.caller.BytesUsed = c.used;
    t.visit.account.record.Bytes = c.bytes;
    t.line->Type(c.keys);
    ByteTransaction(t.visit.term, t.visit.account.record);
    EXPECT_EQ(t.line->sent(), "Byte Transaction\n\r" + kAsk + Chose(c.kind) + c.body + kPause);
    EXPECT_EQ(t.visit.account.record.Bytes, c.bytes_after);
    EXPECT_EQ(t.visit.caller.BytesUsed, c.used_after);
    EXPECT_EQ(t.visit.caller.ByteAllowance, c.allowance);
    std::vector<std::string> expected_log;
    for (const std::string& text : c.log) expected_log.push_back(LogLine(text));
    EXPECT_EQ(LogLines(), expected_log);
    EXPECT_FALSE(t.visit.term.ExitNow);
  }
}

TEST_F(TransactionTest, ByteTransactionStopsWithoutPauseWhenTheVisitEnds) {
  t_->visit.caller.ByteAllowance = 1000;
  t_->visit.account.record.Bytes = 1000;
  ByteTransaction(t_->visit.term, t_->visit.account.record);  // no key: the caller has gone quiet
  EXPECT_TRUE(t_->visit.term.ExitNow);
  EXPECT_EQ(t_->line->sent(), "Byte Transaction\n\r" + kAsk + "\n\r");
  EXPECT_EQ(t_->visit.account.record.Bytes, 1000);
  EXPECT_EQ(t_->visit.caller.BytesUsed, 0);
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(TransactionTest, NothingIsLoggedWithUsageLogOff) {
  t_->visit.settings.USLOG = false;
  t_->visit.account.record.Bytes = 1000;
  t_->line->Type("w10\r ");
  ByteTransaction(t_->visit.term, t_->visit.account.record);
  EXPECT_EQ(t_->visit.account.record.Bytes, 990);
  EXPECT_FALSE(dir_.Exists("KVRLOG.1"));
}

struct TimeCase {
  const char* name;
  int32_t minutes;
  int16_t withdrawn_today;
  int32_t daily_limit;
  uint16_t event;  // minutes to the next event
  int32_t seconds_left;
  std::string keys;
  std::string kind;
  std::string body;  // between the choice and the pause
  int32_t minutes_after;
  int16_t withdrawn_after;
  int32_t extra_after;
  std::vector<std::string> log;
};

TEST_F(TransactionTest, TimeTransactions) {
  // clang-format off
  const TimeCase cases[] = {
      // name, Minutes, WithdrawnToday, daily limit, minutes to event, seconds left, keys, choice,
      // body, Minutes after, WithdrawnToday after, ExtraSeconds after, log
      {"EventIsTheBindingLimit", 500, 0, MaxBalance, 300, 2400, "w100\r ", "Withdraw",
       "There is a scheduled event in 300 minute(s)!\n\rYou have 260 available.\n\r" + Amount("100"),
       400, 100, 6000, {"PA: Withdrew 100 minute(s) from account."}},
      {"EventTiesWithTheBalance", 260, 0, MaxBalance, 300, 2400, "w260\r ", "Withdraw",
       "There is a scheduled event in 300 minute(s)!\n\rYou have 260 available.\n\r" + Amount("260"),
       0, 260, 15600, {"PA: Withdrew 260 minute(s) from account."}},
      {"EventBeforeTheCallEnds", 500, 0, MaxBalance, 20, 2400, "w ", "Withdraw",
       "There is a scheduled event in 20 minute(s)!\n\rYou have 0 available.\n\r",
       500, 0, 0, {"PA: Withdrew 0 minute(s) from account."}},
      {"NoEvent", 500, 0, MaxBalance, kNoEvent, 2400, "w500\r ", "Withdraw",
       "You have 500 available.\n\r" + Amount("500"),
       0, 500, 30000, {"PA: Withdrew 500 minute(s) from account."}},
      {"NoEventAndAHugeBalance", MaxBalance, 0, MaxBalance, kNoEvent, 2400, "w1\r ", "Withdraw",
       "You have 65,495 available.\n\r" + Amount("1"),
       MaxBalance - 1, 1, 60, {"PA: Withdrew 1 minute(s) from account."}},
      {"DailyLimitLessWithdrawnToday", 500, 20, 60, kNoEvent, 2400, "w41\r ", "Withdraw",
       "You have 40 available.\n\r" + Amount("41") + "More than available!\n\r", 500, 20, 0, {}},
      {"DailyLimitReached", 500, 20, 60, kNoEvent, 2400, "w40\r ", "Withdraw",
       "You have 40 available.\n\r" + Amount("40"),
       460, 60, 2400, {"PA: Withdrew 40 minute(s) from account."}},
      {"DailyLimitBelowWithdrawnToday", 500, 70, 60, kNoEvent, 2400, "w ", "Withdraw",
       "You have 0 available.\n\r", 500, 70, 0, {"PA: Withdrew 0 minute(s) from account."}},
      {"DepositCreditWithoutLimit", 100, -30, MaxBalance, kNoEvent, 2400, "w100\r ", "Withdraw",
       "You have 100 available.\n\r" + Amount("100"),
       0, 70, 6000, {"PA: Withdrew 100 minute(s) from account."}},
      {"DailyLimitNearMaxDoesNotOverflow", 500, -32768, MaxBalance - 1, kNoEvent, 2400, "w7\r ",
       "Withdraw", "You have 500 available.\n\r" + Amount("7"),
       493, -32761, 420, {"PA: Withdrew 7 minute(s) from account."}},
      {"WithdrawnTodayStopsAtItsTop", 100, 32760, MaxBalance, kNoEvent, 2400, "w40\r ", "Withdraw",
       "You have 100 available.\n\r" + Amount("40"),
       60, 32767, 2400, {"PA: Withdrew 40 minute(s) from account."}},
      {"EmptyAccount", 0, 0, MaxBalance, kNoEvent, 2400, "w ", "Withdraw",
       "You have 0 available.\n\r", 0, 0, 0, {}},
      {"WithdrawWithCommas", 5000, 0, MaxBalance, kNoEvent, 2400, "w1234\r ", "Withdraw",
       "You have 5,000 available.\n\r" + Amount("1234"),
       3766, 1234, 74040, {"PA: Withdrew 1,234 minute(s) from account."}},
      {"Deposit", 5, 0, MaxBalance, kNoEvent, 2400, "d10\r ", "Deposit",
       "You have 40 available.\n\r" + Amount("10"),
       15, -10, -600, {"PA: Deposited 10 minute(s) to account."}},
      {"DepositCountsWholeMinutesLeft", 5, 0, MaxBalance, kNoEvent, 2399, "d30\r ", "Deposit",
       "You have 39 available.\n\r" + Amount("30"),
       35, -30, -1800, {"PA: Deposited 30 minute(s) to account."}},
      {"DepositOfZeroIsLogged", 5, 3, MaxBalance, kNoEvent, 2400, "d\r ", "Deposit",
       "You have 40 available.\n\r" + Amount(""),
       5, 3, 0, {"PA: Deposited 0 minute(s) to account."}},
      {"DepositLettersIgnored", 5, 0, MaxBalance, kNoEvent, 2400, "dx1y2\r ", "Deposit",
       "You have 40 available.\n\r" + Amount("12"),
       17, -12, -720, {"PA: Deposited 12 minute(s) to account."}},
      {"DepositMoreThanAvailable", 5, 0, MaxBalance, kNoEvent, 2400, "d41\r ", "Deposit",
       "You have 40 available.\n\r" + Amount("41") + "More than available!\n\r", 5, 0, 0, {}},
      {"DepositCapsAtMaxBalance", MaxBalance - 5, 0, MaxBalance, kNoEvent, 2400, "d30\r ",
       "Deposit", "You have 40 available.\n\r" + Amount("30"),
       MaxBalance, -30, -1800, {"PA: Deposited 30 minute(s) to account."}},
      {"DepositCreditStopsAtItsBottom", 5, -32760, MaxBalance, kNoEvent, 2400, "d30\r ",
       "Deposit", "You have 40 available.\n\r" + Amount("30"),
       35, -32768, -1800, {"PA: Deposited 30 minute(s) to account."}},
  };
  // clang-format on
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestTerminal& t = NewVisit();
    SetSecondsLeft(c.seconds_left);
    t.visit.account.record.Minutes = c.minutes;
    t.visit.account.record.WithdrawnToday = c.withdrawn_today;
    t.visit.settings.DailyWithdrawLimit = c.daily_limit;
    t.line->Type(c.keys);
    TimeTransaction(t.visit.term, t.visit.account.record, [&c](Terminal&) { return c.event; });
    EXPECT_EQ(t.line->sent(), "Time Transaction\n\r" + kAsk + Chose(c.kind) + c.body + kPause);
    EXPECT_EQ(t.visit.account.record.Minutes, c.minutes_after);
    EXPECT_EQ(t.visit.account.record.WithdrawnToday, c.withdrawn_after);
    EXPECT_EQ(t.visit.caller.ExtraSeconds, c.extra_after);
    // The changed allowance counts at once.
    EXPECT_EQ(t.visit.term.window.WindowLength, 3600 + c.extra_after);
    std::vector<std::string> expected_log;
    for (const std::string& text : c.log) expected_log.push_back(LogLine(text));
    EXPECT_EQ(LogLines(), expected_log);
    EXPECT_FALSE(t.visit.term.ExitNow);
  }
}

TEST_F(TransactionTest, TimeWithdrawalWithoutAnEventFile) {
  SetSecondsLeft(2400);
  t_->visit.account.record.Minutes = 500;
  t_->line->Type("w ");
  t_->line->Type("500\r ");
  TimeTransaction(t_->visit.term, t_->visit.account.record);
  EXPECT_EQ(t_->line->sent(), "Time Transaction\n\r" + kAsk + Chose("Withdraw") +
                                  "You have 500 available.\n\r" + Amount("500") + kPause);
  EXPECT_EQ(t_->visit.account.record.Minutes, 0);
}

TEST_F(TransactionTest, TimeTransactionDoesNothingOnceTheCallerHasGone) {
  t_->visit.account.record.Minutes = 500;
  t_->line->Type("w10\r ");
  t_->line->HangUp();
  TimeTransaction(t_->visit.term, t_->visit.account.record, [](Terminal&) { return kNoEvent; });
  EXPECT_TRUE(t_->visit.term.ExitNow);
  EXPECT_EQ(t_->visit.account.record.Minutes, 500);
  EXPECT_EQ(t_->visit.caller.ExtraSeconds, 0);
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(TransactionTest, TimeTransactionStillPausesWhenTheChoiceTimesOut) {
  t_->visit.account.record.Minutes = 500;
  TimeTransaction(t_->visit.term, t_->visit.account.record, [](Terminal&) { return kNoEvent; });
  EXPECT_TRUE(t_->visit.term.ExitNow);
  EXPECT_EQ(t_->line->sent(), "Time Transaction\n\r" + kAsk + "\n\r" + kPause);
  EXPECT_EQ(t_->visit.account.record.Minutes, 500);
  EXPECT_TRUE(LogLines().empty());
}

}  // namespace
}  // namespace kavro
