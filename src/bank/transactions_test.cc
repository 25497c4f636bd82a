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

// Bold white, in which prompts and notices are sent. The caller's answers are expected in kYellow,
// and the text after an answer has no new colour code, so a stray or missing colour change also
// fails the comparisons.
const std::string kWhite = "\x1b[1;37m";
const std::string kYellow = "\x1b[1;33m";
// Built from kWhite, so it must stay below it: globals of one file are initialized in the order
// they are written.
const std::string kAsk = kWhite + "(D)eposit or (W)ithdraw: ";
// The pause shows nine characters and then wipes them with nine backspace, space, backspace
// groups, one for each character. If the wording changes, the number of groups must change with
// it.
const std::string kPause = kWhite + "< ENTER >" + "\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b";

// The answer is echoed as the whole word, not as the key that was pressed, and the line ends with
// \n before \r. That order counts, since the tests compare raw bytes.
std::string Chose(const std::string& kind) { return kYellow + kind + "\n\r"; }
// Takes what the screen shows, not the resulting number. After a Backspace the echoed text still
// holds the erased digit followed by "\b \b".
std::string Amount(const std::string& echoed) {
  return kWhite + "Amount: " + kYellow + echoed + "\n\r";
}
// The expected log line has ten blanks and the single byte 0xDD in front of the text, so the
// tables need to give just the text.
std::string LogLine(const std::string& text) { return std::string(10, ' ') + "\xDD" + text; }

// A caller visit whose data directory is a fresh temporary directory, so
// that the activity log can be read back.
class TransactionTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so a test that never calls NewVisit itself
  // still starts with its own directory and terminal.
  void SetUp() override { NewVisit(); }

  // A fresh caller with an empty activity log, for each case of a table.
  TestTerminal& NewVisit() {
    // The directory lives for the whole test, so without this the lines of one table case would
    // still be in the log when the next case is checked.
    dir_.Remove("KVRLOG.1");
    // Replacing the terminal destroys the earlier one, so a reference returned by an earlier
    // NewVisit must not be used after this.
    t_ = std::make_unique<TestTerminal>();
    // Both paths lead to the temporary directory, which keeps the visit away from real files and
    // lets the tests find KVRLOG.1 under dir_.
    t_->visit.settings.FPATH = dir_.prefix();
    t_->visit.settings.EPATH = dir_.prefix();
    return *t_;
  }

  // A case that logs nothing expects an empty list here, although NewVisit has just removed the
  // file.
  std::vector<std::string> LogLines() const { return dir_.ReadLines("KVRLOG.1"); }

  // Seconds left on the call, with an hour's allowance that started earlier.
  void SetSecondsLeft(int32_t seconds_left) {
    t_->visit.caller.TimeLimitMinutes = 60;
    // The sum takes noon as the present time. With 2400 seconds left, 3600 - 2400 = 1200 seconds
    // are used up, so the logon is put at 43200 - 1200 = 42000 seconds after midnight.
    t_->visit.caller.LogonSeconds = 12 * 3600 - (3600 - seconds_left);
    // The limit and logon time are changed after the terminal was built, so its time window has to
    // be worked out again before a transaction reads the time left.
    ResetTimeWindow(t_->visit.term);
  }

  // Declared before the terminal so that it is destroyed after it: members go in reverse order,
  // and the directory still exists while the terminal is torn down.
  TempDir dir_;
  std::unique_ptr<TestTerminal> t_;
};

// Each case puts unwanted keys before the real choice. In "1 W" the digit and the space are passed
// over and the capital W is accepted; in "\rw" Enter does not stand for a default choice.
TEST_F(TransactionTest, AskDepositOrWithdrawIgnoresOtherKeys) {
  struct Case {
    std::string keys;
    TransferKind kind;
    std::string echoed;
  };
  const Case cases[] = {
      {.keys = "xd", .kind = TransferKind::kDeposit, .echoed = "Deposit"},
      {.keys = "1 W", .kind = TransferKind::kWithdraw, .echoed = "Withdraw"},
      {.keys = "\rw", .kind = TransferKind::kWithdraw, .echoed = "Withdraw"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.keys);
    // A terminal of its own for each case keeps sent() down to one prompt. No log is checked here,
    // so the fixture's directory is not needed.
    TestTerminal t;
    t.line->Type(c.keys);
    EXPECT_EQ(AskDepositOrWithdraw(t.visit.term), c.kind);
    // The ignored keys leave no mark in the output, and the prompt is sent once however many of
    // them come first.
    EXPECT_EQ(t.line->sent(), kAsk + Chose(c.echoed));
  }
}

// The flag is set before the call and a valid "d" is waiting, so this shows that an ending visit
// wins over typed input.
TEST_F(TransactionTest, AskDepositOrWithdrawGivesNothingWhenTheVisitEnds) {
  t_->visit.term.ExitNow = true;
  t_->line->Type("d");
  EXPECT_EQ(AskDepositOrWithdraw(t_->visit.term), std::nullopt);
  // The prompt is still sent and its line closed, but no yellow word follows because no choice was
  // made.
  EXPECT_EQ(t_->line->sent(), kAsk + "\n\r");
}

// Covers both the value returned and the echo, since the two can differ: a number that is too
// large is shown in full and still gives 0.
TEST_F(TransactionTest, EnterAmountTakesDigitsOnly) {
  struct Case {
    std::string keys;
    int32_t amount;
    std::string echoed;
  };
  // In "12\b3" the Backspace removes the 2, so the 3 joins the 1 and gives 13. The limit is on the
  // value and not on the number of digits: 2147483648 is one past MaxBalance and gives 0, while 42
  // behind a long run of zeros is still 42. The twenty nines would not fit even in 64 bits, so the
  // digits cannot simply be added up without a check.
  const Case cases[] = {
      {.keys = "123\r", .amount = 123, .echoed = "123"},
      {.keys = "\r", .amount = 0, .echoed = ""},
      {.keys = "0\r", .amount = 0, .echoed = "0"},
      {.keys = "1a2B-3.\r", .amount = 123, .echoed = "123"},  // letters and signs are not shown
      {.keys = "\b\b7\r", .amount = 7, .echoed = "7"},  // Backspace on an empty entry does nothing
      {.keys = "12\b3\r", .amount = 13, .echoed = "12\b \b3"},
      {.keys = "9\b\r", .amount = 0, .echoed = "9\b \b"},
      {.keys = "2147483647\r", .amount = MaxBalance, .echoed = "2147483647"},
      {.keys = "2147483648\r", .amount = 0, .echoed = "2147483648"},  // past the largest balance
      {.keys = "99999999999999999999\r", .amount = 0, .echoed = "99999999999999999999"},
      {.keys = "0000000000000000000042\r", .amount = 42, .echoed = "0000000000000000000042"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.keys);
    TestTerminal t;
    t.line->Type(c.keys);
    EXPECT_EQ(EnterAmount(t.visit.term), c.amount);
    EXPECT_EQ(t.line->sent(), Amount(c.echoed));
  }
}

// Digits without Enter do not count as an amount: the 12 already typed is dropped and the result
// is 0, so a caller who goes quiet moves nothing by accident.
TEST_F(TransactionTest, EnterAmountGivesZeroWhenTheCallerStopsTyping) {
  t_->line->Type("12");
  EXPECT_EQ(EnterAmount(t_->visit.term), 0);
  EXPECT_TRUE(t_->visit.term.ExitNow);
  // Unlike the choice prompt, the amount prompt sends no line end when the visit ends while it
  // waits.
  EXPECT_EQ(t_->line->sent(), kWhite + "Amount: " + kYellow + "12");
}

// One row of the byte table: the figures before, the keys, the expected screen text and the
// figures after.
struct ByteCase {
  const char* name;
  int32_t allowance;
  // Signed, and some rows start below zero to test the arithmetic at the ends of the 32-bit range.
  int32_t used;
  int32_t bytes;
  // The choice, then the amount with Enter, then a space that answers the pause. Rows with 0
  // available leave out the amount because it is not asked for.
  std::string keys;
  std::string kind;
  std::string body;  // between the choice and the pause
  int32_t bytes_after;
  int32_t used_after;
  // The texts without the prefix that LogLine adds. An empty list means that no line may be
  // written.
  std::vector<std::string> log;
};

// A deposit raises BytesUsed and a withdrawal lowers it, by the number of bytes that really moved.
// An amount above what is available is refused whole, with no change and no log line, whereas an
// amount that the receiving side can take just in part is cut down and the moved part is logged.
TEST_F(TransactionTest, ByteTransactions) {
  // Available is the allowance less the bytes used, worked out in more than 32 bits: 2,147,483,647
  // - (-10) = 2,147,483,657. At exactly 0 the amount prompt is skipped, but at -50 it appears, and
  // even an entry of 0 is then more than available. With nothing available a deposit logs nothing,
  // while a withdrawal logs 0 bytes and still lifts a used count of 0 to 1. In the large
  // withdrawal 5,000 - 1 = 4,999 bytes move, leaving 1,500,000 - 4,999 = 1,495,001.
  const ByteCase cases[] = {
      {.name = "Deposit",
       .allowance = 1000000,
       .used = 200000,
       .bytes = 0,
       .keys = "d500000\r ",
       .kind = "Deposit",
       .body = "You have 800,000 available.\n\r" + Amount("500000"),
       .bytes_after = 500000,
       .used_after = 700000,
       .log = {"PA: Deposited 500,000 byte(s) to account."}},
      {.name = "DepositAll",
       .allowance = 1000,
       .used = 200,
       .bytes = 7,
       .keys = "d800\r ",
       .kind = "Deposit",
       .body = "You have 800 available.\n\r" + Amount("800"),
       .bytes_after = 807,
       .used_after = 1000,
       .log = {"PA: Deposited 800 byte(s) to account."}},
      {.name = "DepositMoreThanAvailable",
       .allowance = 1000,
       .used = 200,
       .bytes = 7,
       .keys = "d801\r ",
       .kind = "Deposit",
       .body = "You have 800 available.\n\r" + Amount("801") + "More than available!\n\r",
       .bytes_after = 7,
       .used_after = 200,
       .log = {}},
      {.name = "DepositNothingAvailable",
       .allowance = 5000,
       .used = 5000,
       .bytes = 7,
       .keys = "d ",
       .kind = "Deposit",
       .body = "You have 0 available.\n\r",
       .bytes_after = 7,
       .used_after = 5000,
       .log = {}},
      {.name = "DepositWhenOverTheAllowance",
       .allowance = 100,
       .used = 150,
       .bytes = 7,
       .keys = "d0\r ",
       .kind = "Deposit",
       .body = "You have -50 available.\n\r" + Amount("0") + "More than available!\n\r",
       .bytes_after = 7,
       .used_after = 150,
       .log = {}},
      // What the account can take below MaxBalance is what moves, and the
      // caller is told so; the rest stays on the BBS.
      {.name = "DepositCapsAtMaxBalance",
       .allowance = 1000,
       .used = 0,
       .bytes = MaxBalance - 10,
       .keys = "d500\r ",
       .kind = "Deposit",
       .body = "You have 1,000 available.\n\r" + Amount("500") + "Only 10 could be moved.\n\r",
       .bytes_after = MaxBalance,
       .used_after = 10,
       .log = {"PA: Deposited 10 byte(s) to account."}},
      {.name = "AllowanceMinusUsedPastInt32",
       .allowance = MaxBalance,
       .used = -10,
       .bytes = 0,
       .keys = "d1\r ",
       .kind = "Deposit",
       .body = "You have 2,147,483,657 available.\n\r" + Amount("1"),
       .bytes_after = 1,
       .used_after = -9,
       .log = {"PA: Deposited 1 byte(s) to account."}},
      {.name = "Withdraw",
       .allowance = 0,
       .used = 5000,
       .bytes = 1500000,
       .keys = "w1234567\r ",
       .kind = "Withdraw",
       // The BBS's count of bytes used stops at 1: what it cannot take back
       // stays in the account.
       .body = "You have 1,500,000 available.\n\r" + Amount("1234567") +
               "Only 4,999 could be moved.\n\r",
       .bytes_after = 1495001,
       .used_after = 1,
       .log = {"PA: Withdrew 4,999 byte(s) from account."}},
      {.name = "WithdrawKeepsUsedAboveOne",
       .allowance = 0,
       .used = 5000,
       .bytes = 1000,
       .keys = "w400\r ",
       .kind = "Withdraw",
       .body = "You have 1,000 available.\n\r" + Amount("400"),
       .bytes_after = 600,
       .used_after = 4600,
       .log = {"PA: Withdrew 400 byte(s) from account."}},
      {.name = "WithdrawToZeroUsedLeavesOne",
       .allowance = 0,
       .used = 500,
       .bytes = 1000,
       .keys = "w500\r ",
       .kind = "Withdraw",
       .body = "You have 1,000 available.\n\r" + Amount("500") + "Only 499 could be moved.\n\r",
       .bytes_after = 501,
       .used_after = 1,
       .log = {"PA: Withdrew 499 byte(s) from account."}},
      {.name = "WithdrawBelowZeroUsedLeavesOne",
       .allowance = 0,
       .used = 300,
       .bytes = 1000,
       .keys = "w500\r ",
       .kind = "Withdraw",
       .body = "You have 1,000 available.\n\r" + Amount("500") + "Only 299 could be moved.\n\r",
       .bytes_after = 701,
       .used_after = 1,
       .log = {"PA: Withdrew 299 byte(s) from account."}},
      {.name = "WithdrawFromLowestUsedLeavesOne",
       .allowance = 0,
       .used = -2147483647 - 1,
       .bytes = MaxBalance,
       .keys = "w2147483647\r ",
       .kind = "Withdraw",
       .body = "You have 2,147,483,647 available.\n\r" + Amount("2147483647") +
               "Only 0 could be moved.\n\r",
       .bytes_after = MaxBalance,
       .used_after = 1,
       .log = {"PA: Withdrew 0 byte(s) from account."}},
      {.name = "WithdrawFromEmptyAccountLogsZero",
       .allowance = 0,
       .used = 0,
       .bytes = 0,
       .keys = "w ",
       .kind = "Withdraw",
       .body = "You have 0 available.\n\r",
       .bytes_after = 0,
       .used_after = 1,
       .log = {"PA: Withdrew 0 byte(s) from account."}},
      {.name = "WithdrawMoreThanBalance",
       .allowance = 0,
       .used = 300,
       .bytes = 1000,
       .keys = "w1001\r ",
       .kind = "Withdraw",
       .body = "You have 1,000 available.\n\r" + Amount("1001") + "More than available!\n\r",
       .bytes_after = 1000,
       .used_after = 300,
       .log = {}},
  };
  for (const ByteCase& c : cases) {
    // Adds the row's name to a failure message, since every row fails at the same source lines.
    SCOPED_TRACE(c.name);
    TestTerminal& t = NewVisit();
    t.visit.caller.ByteAllowance = c.allowance;
    t.visit.caller.BytesUsed = c.used;
    t.visit.account.record.Bytes = c.bytes;
    t.line->Type(c.keys);
    // The transaction is given visit.book, while the figures are set and checked through
    // visit.account.record. The checks can hold only if both reach the same record.
    ByteTransaction(t.visit.term, t.visit.book);
    // The whole output is compared at once, so text that is extra, missing or out of order fails
    // the case.
    EXPECT_EQ(t.line->sent(), "Byte Transaction\n\r" + kAsk + Chose(c.kind) + c.body + kPause);
    EXPECT_EQ(t.visit.account.record.Bytes, c.bytes_after);
    EXPECT_EQ(t.visit.caller.BytesUsed, c.used_after);
    // The allowance must stay as granted, because a transfer shows on the BBS side as a change in
    // BytesUsed alone.
    EXPECT_EQ(t.visit.caller.ByteAllowance, c.allowance);
    std::vector<std::string> expected_log;
    for (const std::string& text : c.log) expected_log.push_back(LogLine(text));
    EXPECT_EQ(LogLines(), expected_log);
    // Also catches a row whose keys run out: a prompt left waiting would end the visit and set
    // this flag.
    EXPECT_FALSE(t.visit.term.ExitNow);
  }
}

// Without a choice the byte transaction returns straight after the prompt and leaves out the
// pause. TimeTransaction behaves differently, as its own timeout test shows.
TEST_F(TransactionTest, ByteTransactionStopsWithoutPauseWhenTheVisitEnds) {
  t_->visit.caller.ByteAllowance = 1000;
  t_->visit.account.record.Bytes = 1000;
  ByteTransaction(t_->visit.term, t_->visit.book);  // no key: the caller has gone quiet
  EXPECT_TRUE(t_->visit.term.ExitNow);
  EXPECT_EQ(t_->line->sent(), "Byte Transaction\n\r" + kAsk + "\n\r");
  EXPECT_EQ(t_->visit.account.record.Bytes, 1000);
  // The count stays at 0 here, while a withdrawal that really starts would lift it to 1.
  EXPECT_EQ(t_->visit.caller.BytesUsed, 0);
  EXPECT_TRUE(LogLines().empty());
}

// The setting silences the log but not the transfer: the account still goes from 1,000 to 990.
TEST_F(TransactionTest, NothingIsLoggedWithUsageLogOff) {
  t_->visit.settings.USLOG = false;
  t_->visit.account.record.Bytes = 1000;
  t_->visit.caller.BytesUsed = 5000;  // room on the BBS for the bytes to go back
  t_->line->Type("w10\r ");
  ByteTransaction(t_->visit.term, t_->visit.book);
  EXPECT_EQ(t_->visit.account.record.Bytes, 990);
  // Checks for the file itself, since an empty list of lines would not tell an empty log from one
  // that was never created.
  EXPECT_FALSE(dir_.Exists("KVRLOG.1"));
}

// One row of the time table. Balances, limits and the event are in minutes, while the time left
// and the extra time are in seconds.
struct TimeCase {
  const char* name;
  int32_t minutes;
  // Deposits count against withdrawals, so this goes below zero when more was put in than taken
  // out. It has 16 bits, and the rows near 32767 and -32768 test both ends.
  int16_t withdrawn_today;
  // MaxBalance stands for no daily limit in these rows. Any lower value is the limit from which
  // withdrawn_today is taken off.
  int32_t daily_limit;
  uint16_t event;  // minutes to the next event
  int32_t seconds_left;
  std::string keys;
  std::string kind;
  std::string body;  // between the choice and the pause
  int32_t minutes_after;
  int16_t withdrawn_after;
  // Sixty times the minutes moved, added for a withdrawal and taken off for a deposit: 100 minutes
  // out gives 6000, 10 minutes in gives -600.
  int32_t extra_after;
  std::vector<std::string> log;
};

// Checks each bound on a withdrawal (balance, daily limit, next event) and on a deposit (whole
// minutes left, room in the account), along with the running total for the day.
TEST_F(TransactionTest, TimeTransactions) {
  // With 2400 seconds, or 40 minutes, left and an event in 300, at most 300 - 40 = 260 can be
  // withdrawn; an event in 20 gives 0, not -20. Without an event a huge balance still stops at
  // 65,535 - 40 = 65,495. A daily limit of 60 with 20 taken leaves 40. The day's total stops at
  // its ends without holding back the transfer: 32760 + 40 becomes 32767 while all 40 minutes
  // move. An empty account logs nothing, but a balance held at 0 available by a limit logs 0
  // minutes.
  const TimeCase cases[] = {
      {.name = "EventIsTheBindingLimit",
       .minutes = 500,
       .withdrawn_today = 0,
       .daily_limit = MaxBalance,
       .event = 300,
       .seconds_left = 2400,
       .keys = "w100\r ",
       .kind = "Withdraw",
       .body = "There is a scheduled event in 300 minute(s)!\n\rYou have 260 available.\n\r" +
               Amount("100"),
       .minutes_after = 400,
       .withdrawn_after = 100,
       .extra_after = 6000,
       .log = {"PA: Withdrew 100 minute(s) from account."}},
      {.name = "EventTiesWithTheBalance",
       .minutes = 260,
       .withdrawn_today = 0,
       .daily_limit = MaxBalance,
       .event = 300,
       .seconds_left = 2400,
       .keys = "w260\r ",
       .kind = "Withdraw",
       .body = "There is a scheduled event in 300 minute(s)!\n\rYou have 260 available.\n\r" +
               Amount("260"),
       .minutes_after = 0,
       .withdrawn_after = 260,
       .extra_after = 15600,
       .log = {"PA: Withdrew 260 minute(s) from account."}},
      {.name = "EventBeforeTheCallEnds",
       .minutes = 500,
       .withdrawn_today = 0,
       .daily_limit = MaxBalance,
       .event = 20,
       .seconds_left = 2400,
       .keys = "w ",
       .kind = "Withdraw",
       .body = "There is a scheduled event in 20 minute(s)!\n\rYou have 0 available.\n\r",
       .minutes_after = 500,
       .withdrawn_after = 0,
       .extra_after = 0,
       .log = {"PA: Withdrew 0 minute(s) from account."}},
      {.name = "NoEvent",
       .minutes = 500,
       .withdrawn_today = 0,
       .daily_limit = MaxBalance,
       .event = kNoEvent,
       .seconds_left = 2400,
       .keys = "w500\r ",
       .kind = "Withdraw",
       .body = "You have 500 available.\n\r" + Amount("500"),
       .minutes_after = 0,
       .withdrawn_after = 500,
       .extra_after = 30000,
       .log = {"PA: Withdrew 500 minute(s) from account."}},
      {.name = "NoEventAndAHugeBalance",
       .minutes = MaxBalance,
       .withdrawn_today = 0,
       .daily_limit = MaxBalance,
       .event = kNoEvent,
       .seconds_left = 2400,
       .keys = "w1\r ",
       .kind = "Withdraw",
       .body = "You have 65,495 available.\n\r" + Amount("1"),
       .minutes_after = MaxBalance - 1,
       .withdrawn_after = 1,
       .extra_after = 60,
       .log = {"PA: Withdrew 1 minute(s) from account."}},
      {.name = "DailyLimitLessWithdrawnToday",
       .minutes = 500,
       .withdrawn_today = 20,
       .daily_limit = 60,
       .event = kNoEvent,
       .seconds_left = 2400,
       .keys = "w41\r ",
       .kind = "Withdraw",
       .body = "You have 40 available.\n\r" + Amount("41") + "More than available!\n\r",
       .minutes_after = 500,
       .withdrawn_after = 20,
       .extra_after = 0,
       .log = {}},
      {.name = "DailyLimitReached",
       .minutes = 500,
       .withdrawn_today = 20,
       .daily_limit = 60,
       .event = kNoEvent,
       .seconds_left = 2400,
       .keys = "w40\r ",
       .kind = "Withdraw",
       .body = "You have 40 available.\n\r" + Amount("40"),
       .minutes_after = 460,
       .withdrawn_after = 60,
       .extra_after = 2400,
       .log = {"PA: Withdrew 40 minute(s) from account."}},
      {.name = "DailyLimitBelowWithdrawnToday",
       .minutes = 500,
       .withdrawn_today = 70,
       .daily_limit = 60,
       .event = kNoEvent,
       .seconds_left = 2400,
       .keys = "w ",
       .kind = "Withdraw",
       .body = "You have 0 available.\n\r",
       .minutes_after = 500,
       .withdrawn_after = 70,
       .extra_after = 0,
       .log = {"PA: Withdrew 0 minute(s) from account."}},
      {.name = "DepositCreditWithoutLimit",
       .minutes = 100,
       .withdrawn_today = -30,
       .daily_limit = MaxBalance,
       .event = kNoEvent,
       .seconds_left = 2400,
       .keys = "w100\r ",
       .kind = "Withdraw",
       .body = "You have 100 available.\n\r" + Amount("100"),
       .minutes_after = 0,
       .withdrawn_after = 70,
       .extra_after = 6000,
       .log = {"PA: Withdrew 100 minute(s) from account."}},
      {.name = "DailyLimitNearMaxDoesNotOverflow",
       .minutes = 500,
       .withdrawn_today = -32768,
       .daily_limit = MaxBalance - 1,
       .event = kNoEvent,
       .seconds_left = 2400,
       .keys = "w7\r ",
       .kind = "Withdraw",
       .body = "You have 500 available.\n\r" + Amount("7"),
       .minutes_after = 493,
       .withdrawn_after = -32761,
       .extra_after = 420,
       .log = {"PA: Withdrew 7 minute(s) from account."}},
      {.name = "WithdrawnTodayStopsAtItsTop",
       .minutes = 100,
       .withdrawn_today = 32760,
       .daily_limit = MaxBalance,
       .event = kNoEvent,
       .seconds_left = 2400,
       .keys = "w40\r ",
       .kind = "Withdraw",
       .body = "You have 100 available.\n\r" + Amount("40"),
       .minutes_after = 60,
       .withdrawn_after = 32767,
       .extra_after = 2400,
       .log = {"PA: Withdrew 40 minute(s) from account."}},
      {.name = "EmptyAccount",
       .minutes = 0,
       .withdrawn_today = 0,
       .daily_limit = MaxBalance,
       .event = kNoEvent,
       .seconds_left = 2400,
       .keys = "w ",
       .kind = "Withdraw",
       .body = "You have 0 available.\n\r",
       .minutes_after = 0,
       .withdrawn_after = 0,
       .extra_after = 0,
       .log = {}},
      {.name = "WithdrawWithCommas",
       .minutes = 5000,
       .withdrawn_today = 0,
       .daily_limit = MaxBalance,
       .event = kNoEvent,
       .seconds_left = 2400,
       .keys = "w1234\r ",
       .kind = "Withdraw",
       .body = "You have 5,000 available.\n\r" + Amount("1234"),
       .minutes_after = 3766,
       .withdrawn_after = 1234,
       .extra_after = 74040,
       .log = {"PA: Withdrew 1,234 minute(s) from account."}},
      {.name = "Deposit",
       .minutes = 5,
       .withdrawn_today = 0,
       .daily_limit = MaxBalance,
       .event = kNoEvent,
       .seconds_left = 2400,
       .keys = "d10\r ",
       .kind = "Deposit",
       .body = "You have 40 available.\n\r" + Amount("10"),
       .minutes_after = 15,
       .withdrawn_after = -10,
       .extra_after = -600,
       .log = {"PA: Deposited 10 minute(s) to account."}},
      {.name = "DepositCountsWholeMinutesLeft",
       .minutes = 5,
       .withdrawn_today = 0,
       .daily_limit = MaxBalance,
       .event = kNoEvent,
       .seconds_left = 2399,
       .keys = "d30\r ",
       .kind = "Deposit",
       .body = "You have 39 available.\n\r" + Amount("30"),
       .minutes_after = 35,
       .withdrawn_after = -30,
       .extra_after = -1800,
       .log = {"PA: Deposited 30 minute(s) to account."}},
      {.name = "DepositOfZeroIsLogged",
       .minutes = 5,
       .withdrawn_today = 3,
       .daily_limit = MaxBalance,
       .event = kNoEvent,
       .seconds_left = 2400,
       .keys = "d\r ",
       .kind = "Deposit",
       .body = "You have 40 available.\n\r" + Amount(""),
       .minutes_after = 5,
       .withdrawn_after = 3,
       .extra_after = 0,
       .log = {"PA: Deposited 0 minute(s) to account."}},
      {.name = "DepositLettersIgnored",
       .minutes = 5,
       .withdrawn_today = 0,
       .daily_limit = MaxBalance,
       .event = kNoEvent,
       .seconds_left = 2400,
       .keys = "dx1y2\r ",
       .kind = "Deposit",
       .body = "You have 40 available.\n\r" + Amount("12"),
       .minutes_after = 17,
       .withdrawn_after = -12,
       .extra_after = -720,
       .log = {"PA: Deposited 12 minute(s) to account."}},
      {.name = "DepositMoreThanAvailable",
       .minutes = 5,
       .withdrawn_today = 0,
       .daily_limit = MaxBalance,
       .event = kNoEvent,
       .seconds_left = 2400,
       .keys = "d41\r ",
       .kind = "Deposit",
       .body = "You have 40 available.\n\r" + Amount("41") + "More than available!\n\r",
       .minutes_after = 5,
       .withdrawn_after = 0,
       .extra_after = 0,
       .log = {}},
      {.name = "DepositCapsAtMaxBalance",
       .minutes = MaxBalance - 5,
       .withdrawn_today = 0,
       .daily_limit = MaxBalance,
       .event = kNoEvent,
       .seconds_left = 2400,
       .keys = "d30\r ",
       .kind = "Deposit",
       // What the account can take below MaxBalance is what moves.
       .body = "You have 40 available.\n\r" + Amount("30") + "Only 5 could be moved.\n\r",
       .minutes_after = MaxBalance,
       .withdrawn_after = -5,
       .extra_after = -300,
       .log = {"PA: Deposited 5 minute(s) to account."}},
      {.name = "DepositCreditStopsAtItsBottom",
       .minutes = 5,
       .withdrawn_today = -32760,
       .daily_limit = MaxBalance,
       .event = kNoEvent,
       .seconds_left = 2400,
       .keys = "d30\r ",
       .kind = "Deposit",
       .body = "You have 40 available.\n\r" + Amount("30"),
       .minutes_after = 35,
       .withdrawn_after = -32768,
       .extra_after = -1800,
       .log = {"PA: Deposited 30 minute(s) to account."}},
  };
  for (const TimeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestTerminal& t = NewVisit();
    // Must follow NewVisit, because it sets the time on the terminal that the fixture holds at
    // that moment.
    SetSecondsLeft(c.seconds_left);
    t.visit.account.record.Minutes = c.minutes;
    t.visit.account.record.WithdrawnToday = c.withdrawn_today;
    t.visit.settings.DailyWithdrawLimit = c.daily_limit;
    t.line->Type(c.keys);
    // The event comes from the row and not from a file. Capturing the row by reference is fine
    // because the source is used during this call, while the row still exists.
    TimeTransaction(t.visit.term, t.visit.book, [&c](Terminal&) { return c.event; });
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

// Where the host cannot take a transfer back, it is refused before anything
// moves, and the line says why; the other directions stay open.
TEST_F(TransactionTest, TransfersTheHostCannotTakeBackAreRefused) {
  // The defaults describe a refused transfer, so a row names the figures after it only when
  // something is expected to move.
  struct Case {
    std::string name;
    BbsTransfers transfers;
    bool time = false;  // a time transaction; else a byte transaction
    std::string keys;
    std::string kind;
    std::string body;
    // This and the next default equal the starting balances set in the loop below. If one side is
    // changed, the other must follow.
    int32_t minutes_after = 30;
    int32_t bytes_after = 5000;
    std::vector<std::string> log = {};
  };
  // Starts with every transfer open and narrows one limit, so a refusal can come only from that
  // limit.
  BbsTransfers kilobytes = EveryTransfer();
  // With this unit 1,000 is refused outright, not rounded, and 2,048 goes through as two whole
  // kilobytes.
  kilobytes.byte_unit = 1024;
  BbsTransfers bank_of_three = EveryTransfer();
  // A deposit of 5 against this limit is refused whole. It is not cut down to 3, as it would be if
  // the caller's own account were short of room.
  bank_of_three.minute_limit = 3;
  // A default BbsTransfers has the four directions closed, as the first four rows show, so this
  // opens a single one.
  BbsTransfers withdrawals_only;
  withdrawals_only.time_withdrawal = true;
  // A closed direction is refused right after the choice, before the available figure and the
  // amount prompt, so its keys hold no amount. The unit and minute limits depend on the amount, so
  // their messages come after it is entered.
  const Case cases[] = {
      {.name = "ByteDepositOff", .transfers = BbsTransfers{}, .keys = "d ", .kind = "Deposit",
       .body = "Sorry, this BBS cannot hand your bytes to the bank.\n\r"},
      {.name = "ByteWithdrawalOff", .transfers = BbsTransfers{}, .keys = "w ", .kind = "Withdraw",
       .body = "Sorry, this BBS cannot take bytes from the bank.\n\r"},
      {.name = "TimeDepositOff", .transfers = BbsTransfers{}, .time = true, .keys = "d ",
       .kind = "Deposit", .body = "Sorry, this BBS cannot hand your minutes to the bank.\n\r"},
      {.name = "TimeWithdrawalOff", .transfers = BbsTransfers{}, .time = true, .keys = "w ",
       .kind = "Withdraw", .body = "Sorry, this BBS cannot take minutes from the bank.\n\r"},
      {.name = "BytesInWholeKilobytes", .transfers = kilobytes, .keys = "d1000\r ", .kind = "Deposit",
       .body = "You have 8,000 available.\n\r" + Amount("1000") +
               "This BBS counts bytes in whole kilobytes: please use a multiple of 1,024.\n\r"},
      {.name = "AKilobyteGoes", .transfers = kilobytes, .keys = "d2048\r ", .kind = "Deposit",
       .body = "You have 8,000 available.\n\r" + Amount("2048"), .bytes_after = 7048,
       .log = {"PA: Deposited 2,048 byte(s) to account."}},
      {.name = "NoMoreMinutesThanTheHostsBank", .transfers = bank_of_three, .time = true,
       .keys = "d5\r ", .kind = "Deposit",
       .body = "You have 40 available.\n\r" + Amount("5") +
               "This BBS can take only 3 minute(s) from your time bank.\n\r"},
      {.name = "TheOpenDirectionStillWorks", .transfers = withdrawals_only, .time = true,
       .keys = "w5\r ", .kind = "Withdraw",
       .body = "You have 30 available.\n\r" + Amount("5"), .minutes_after = 25,
       .log = {"PA: Withdrew 5 minute(s) from account."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestTerminal& t = NewVisit();
    SetSecondsLeft(2400);
    // These two figures give the 10,000 - 2,000 = 8,000 bytes available in the kilobyte rows.
    t.visit.caller.ByteAllowance = 10000;
    t.visit.caller.BytesUsed = 2000;
    // Set after the caller's figures, so that the starting and the current figures agree when the
    // transaction begins.
    t.visit.term.bbs_start = t.visit.caller;
    t.visit.term.bbs = c.transfers;
    t.visit.account.record.Minutes = 30;
    t.visit.account.record.Bytes = 5000;
    t.line->Type(c.keys);
    if (c.time) {
      TimeTransaction(t.visit.term, t.visit.book, [](Terminal&) { return kNoEvent; });
    } else {
      ByteTransaction(t.visit.term, t.visit.book);
    }
    EXPECT_EQ(t.line->sent(), std::string(c.time ? "Time" : "Byte") + " Transaction\n\r" + kAsk +
                                  Chose(c.kind) + c.body + kPause);
    // Both balances are checked in every row, so a byte transaction that touched the minutes, or
    // the reverse, would fail.
    EXPECT_EQ(t.visit.account.record.Minutes, c.minutes_after);
    EXPECT_EQ(t.visit.account.record.Bytes, c.bytes_after);
    std::vector<std::string> expected_log;
    for (const std::string& text : c.log) expected_log.push_back(LogLine(text));
    EXPECT_EQ(LogLines(), expected_log);
  }
}

// The same withdrawal of 1,000 bytes is made with BytesUsed at 0 each time, so the floor alone
// decides how much moves.
TEST_F(TransactionTest, AByteWithdrawalBelowZeroWhereTheFormatHandsBackTheChange) {
  struct Case {
    std::string name;
    // The lowest value that a withdrawal may leave in BytesUsed. It is wider than the count
    // itself, so the distance to it can be worked out without overflow.
    int64_t floor;
    std::string body;
    int32_t bytes_after;
    int32_t used_after;
  };
  // The bytes that can move are the used count less the floor. From 0 down to -400 that is 400,
  // leaving 5,000 - 400 = 4,600 in the account. With a floor of 1 the count already lies below it,
  // so nothing moves and the count is raised to 1.
  const Case cases[] = {
      {.name = "SfDoorsStopsAtOne", .floor = 1,
       .body = "You have 5,000 available.\n\r" + Amount("1000") + "Only 0 could be moved.\n\r",
       .bytes_after = 5000, .used_after = 1},
      {.name = "OthersGoBelowZero", .floor = INT32_MIN,
       .body = "You have 5,000 available.\n\r" + Amount("1000"), .bytes_after = 4000,
       .used_after = -1000},
      // A change MODUSER.DAT's 32-bit line 1 could not carry stays in the account.
      {.name = "ModUserDatStopsAtItsRange", .floor = -400,
       .body = "You have 5,000 available.\n\r" + Amount("1000") + "Only 400 could be moved.\n\r",
       .bytes_after = 4600, .used_after = -400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestTerminal& t = NewVisit();
    t.visit.caller.BytesUsed = 0;
    // Set after NewVisit, which would otherwise replace the terminal and lose it. The rest of the
    // transfer settings stay as the test terminal has them.
    t.visit.term.bbs.bytes_used_floor = c.floor;
    t.visit.account.record.Bytes = 5000;
    t.line->Type("w1000\r ");
    ByteTransaction(t.visit.term, t.visit.book);
    EXPECT_EQ(t.line->sent(), "Byte Transaction\n\r" + kAsk + Chose("Withdraw") + c.body + kPause);
    EXPECT_EQ(t.visit.account.record.Bytes, c.bytes_after);
    EXPECT_EQ(t.visit.caller.BytesUsed, c.used_after);
  }
}

// Uses the overload without an event source. The temporary directory holds no event file, so this
// must act as if no event were planned: no notice and the full 500 minutes on offer.
TEST_F(TransactionTest, TimeWithdrawalWithoutAnEventFile) {
  SetSecondsLeft(2400);
  t_->visit.account.record.Minutes = 500;
  // The space after the choice is not a digit, so it adds nothing to the echo or to the amount
  // that follows.
  t_->line->Type("w ");
  t_->line->Type("500\r ");
  TimeTransaction(t_->visit.term, t_->visit.book);
  EXPECT_EQ(t_->line->sent(), "Time Transaction\n\r" + kAsk + Chose("Withdraw") +
                                  "You have 500 available.\n\r" + Amount("500") + kPause);
  EXPECT_EQ(t_->visit.account.record.Minutes, 0);
}

// The keys for a full withdrawal are already waiting when the line drops. They must not be carried
// out, or minutes would leave the account for a call that is over.
TEST_F(TransactionTest, TimeTransactionDoesNothingOnceTheCallerHasGone) {
  t_->visit.account.record.Minutes = 500;
  t_->line->Type("w10\r ");
  t_->line->HangUp();
  TimeTransaction(t_->visit.term, t_->visit.book, [](Terminal&) { return kNoEvent; });
  EXPECT_TRUE(t_->visit.term.ExitNow);
  EXPECT_EQ(t_->visit.account.record.Minutes, 500);
  // Checked beside the balance so that neither half of a transfer can happen alone.
  EXPECT_EQ(t_->visit.caller.ExtraSeconds, 0);
  EXPECT_TRUE(LogLines().empty());
}

// No key is typed, so the choice gives nothing and the visit ends, yet the pause is still shown
// and wiped. ByteTransaction leaves it out in the same situation, so the two cannot share one
// expected ending.
TEST_F(TransactionTest, TimeTransactionStillPausesWhenTheChoiceTimesOut) {
  t_->visit.account.record.Minutes = 500;
  TimeTransaction(t_->visit.term, t_->visit.book, [](Terminal&) { return kNoEvent; });
  EXPECT_TRUE(t_->visit.term.ExitNow);
  EXPECT_EQ(t_->line->sent(), "Time Transaction\n\r" + kAsk + "\n\r" + kPause);
  // Reaching the pause does not mean that a transfer took place: the balance and the log must be
  // as they were.
  EXPECT_EQ(t_->visit.account.record.Minutes, 500);
  EXPECT_TRUE(LogLines().empty());
}

}  // namespace
}  // namespace kavro
