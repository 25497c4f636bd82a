// The investment menu as the caller sees it: the exact bytes of every pass
// and command, the money-market figures left in the account, and the lines
// written to the node's activity log.
#include "bank/investment.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "testing/temp_dir.h"
#include "testing/test_terminal.h"
#include "util/text.h"

namespace kavro {
namespace {

// The sequences the terminal sends for the colours that the menu sets by number: green for 10,
// yellow for 14 and white for 15. Gray appears where byte figures are switched off, and cyan in
// the time-on line.
const std::string kGreen = "\x1b[1;32m";
const std::string kYellow = "\x1b[1;33m";
const std::string kWhite = "\x1b[1;37m";
const std::string kGray = "\x1b[1;30m";
const std::string kCyan = "\x1b[0;36m";
const std::string kClear = "\x1b[2J";
// The prompt, then backspace, blank, backspace for each of its nine characters, which wipes it
// from the screen once Enter is pressed.
const std::string kPause = kWhite + "< ENTER >" + "\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b";
// Sent once, ahead of the loop and its first clear, so it opens each expected session and does not
// come back in later passes.
const std::string kEntry = "Investment Banking.\n\r";
const std::string kNoTerm = "You haven't started a Money Market Account yet.";

std::string Wait(int days) {
  return "You must wait " + std::to_string(days) + " day(s) before an unpenalized withdraw.";
}

// The figures one pass of the menu shows.
struct Figures {
  // All figures are kept as the text on the screen, commas included, so a test states "2,478" and
  // the number formatting is checked along with the sums.
  std::string wait_line;
  std::string market_minutes, market_bytes;
  std::string minutes, bytes;
};

// The white colour and the blank line at the start belong to the list itself, as does the blank
// line at the end. The two byte lines drop out together when bytes are off.
std::string Options(bool bytes) {
  return kWhite + "\n\r" + "  <TD>..Time Deposit\n\r" + (bytes ? "  <BD>..Byte Deposit\n\r" : "") +
         "  <TW>..Time Withdraw\n\r" + (bytes ? "  <BW>..Byte Withdraw\n\r" : "") +
         "  <QP>..Quit to Previous (Main Menu)\n\r" + "  <HE>..Help!\n\r" + "\n\r";
}

// One pass up to and including the command the caller types.
std::string Pass(const Figures& f, const std::string& command, bool bytes = true,
                 bool options = true) {
  // Follows the order of the menu loop: clear, rate, term, market, balance, options, time on,
  // prompt. With bytes off both byte figures are replaced by a gray N/A and the strings in f are
  // ignored. The field is drawn as ">" with one blank more than its width and as many backspaces,
  // three for a two-letter command. The command is given in upper case, as it is echoed.
  return kClear + kGreen + "Money Market weekly interest rate is 15.0%.\n\r" + kYellow +
         f.wait_line + "\n\r" + "\n\r" + kGreen + "Money Market for: " + kYellow + "JOHN DOE\n\r" +
         kGreen + "      Minutes: " + kYellow + f.market_minutes + "\n\r" + kGreen +
         "      Bytes  : " + (bytes ? kYellow + f.market_bytes : kGray + "N/A") + "\n\r" + kGreen +
         "Account Balance for: " + kYellow + "JOHN DOE\n\r" + kGreen +
         "        Minutes: " + kYellow + f.minutes + "\n\r" + kGreen +
         "        Bytes  : " + (bytes ? kYellow + f.bytes : kGray + "N/A") + "\n\r" +
         (options ? Options(bytes) : "") + kGreen + "You have been on for " + kCyan + "0.0" +
         kGreen + " minute(s) with " + kCyan + "60.0" + kGreen + " remaining.\n\r" + kWhite +
         "[KAVRO] INVESTMENT OPTIONS " + kWhite + ">   \b\b\b" + kYellow + command + "\n\r";
}

// Digits come back as typed, without commas: 4500 here, but 4,500 in the log line and the
// balances. An empty string stands for Enter alone, which counts as an amount of 0.
std::string Amount(const std::string& typed) {
  return kWhite + "Amount: " + kYellow + typed + "\n\r";
}
// Same field drawing as the command prompt but for three letters, hence four blanks and four
// backspaces.
std::string AskYes(const std::string& typed) {
  return kWhite + "Type YES to continue anyways. " + kWhite + ">    \b\b\b\b" + kYellow + typed +
         "\n\r";
}
// Covers an ANSI caller. Yellow is sent again after the reset, since the reset that ends the
// blinking also drops the colour.
std::string TimeWarning(const std::string& penalty) {
  return kYellow + "\x1b[5m" + "WARNING:" + "\x1b[0m" + kYellow + " You will loose " + penalty +
         " Minute(s) because of penalties!\n\r";
}
// Each expected log line has ten blanks and the byte DD in front of its text.
std::string LogLine(const std::string& text) { return std::string(10, ' ') + "\xDD" + text; }

// Sets the fake clock to the given day number (1-365) of 2026.
void SetDay(FakeClock& clock, int day_number) {
  // February has 28 days because 2026 is not a leap year.
  static constexpr std::array<int, 12> kMonthDays = {31, 28, 31, 30, 31, 30,
                                                     31, 31, 30, 31, 30, 31};
  // Takes off whole months until the rest fits into one. Day 60 loses 31 and then 28, which leaves
  // 1 March.
  int month = 1;
  int day = day_number;
  while (day > kMonthDays[month - 1]) day -= kMonthDays[month++ - 1];
  clock.Set(2026, month, day, 12, 0, 0);
  // Checks the conversion against DayNumber, the same function the menu counts terms with. A
  // mismatch marks the test as failed but returns from this helper alone.
  ASSERT_EQ(DayNumber(clock), day_number);
}

class InvestmentTest : public ::testing::Test {
 protected:
  void SetUp() override { NewVisit(); }

  // A fresh caller on day 50 with 400 minutes and 5,000 bytes in the
  // account, nothing in the money market, and an empty activity log.
  TestTerminal& NewVisit(int day = 50) {
    // The directory outlives a single visit, and tests with a table start several visits in one
    // run. Without this, log lines of an earlier case would be read as part of the next.
    dir_.Remove("KVRLOG.1");
    // Replaces the whole terminal, so a reference obtained from an earlier NewVisit or WithMarket
    // must not be used after this.
    t_ = std::make_unique<TestTerminal>();
    // Points the visit at the temporary directory, where LogLines looks for the activity log.
    t_->visit.settings.FPATH = dir_.prefix();
    t_->visit.account.record.Name = "JOHN DOE";
    t_->visit.account.record.Minutes = 400;
    t_->visit.account.record.Bytes = 5000;
    SetDay(t_->clock, day);
    return *t_;
  }

  // 100 minutes and 2,000 bytes deposited on day 50 with MDAYS 30.
  TestTerminal& WithMarket(int day) {
    // The visit has to be made first, because it replaces the terminal and with it the account
    // that is filled in here.
    TestTerminal& t = NewVisit(day);
    AccountRecord& a = t.visit.account.record;
    a.MarketMinutes = 100;
    a.MarketBytes = 2000;
    a.TermStartDay = 50;
    // Interest is due from this day on: a visit on day 60 has ten days to credit on entry, one on
    // day 50 has none and shows the balances as they are set here.
    a.MarketInterestDay = 50;
    return t;
  }

  std::string Run(const std::string& keys) {
    // All keys are queued before the menu starts. A script must therefore hold an Enter for each
    // pause on its way and end with QP; if the keys run out, the visit ends by its time limit
    // instead.
    t_->line->Type(keys);
    InvestmentBanking(t_->visit.term, t_->visit.account.record);
    return t_->line->TakeSent();
  }

  std::vector<std::string> LogLines() const { return dir_.ReadLines("KVRLOG.1"); }

  // Declared before the terminal and so destroyed after it: the directory is still there while the
  // terminal is taken down.
  TempDir dir_;
  std::unique_ptr<TestTerminal> t_;
};

TEST_F(InvestmentTest, FirstEntryShowsNoTermAndLeavesWithAClearedScreen) {
  // Emptied balances end a term for good, whatever date was left behind.
  t_->visit.account.record.TermStartDay = 77;
  EXPECT_EQ(Run("QP\r"), kEntry + Pass({kNoTerm, "0", "0", "400", "5,000"}, "QP") + kClear);
  EXPECT_EQ(t_->visit.account.record.TermStartDay, 0);
  NewVisit();
  // Checks two things at once: a lower-case letter is taken and echoed as a capital, and a single
  // Q leaves the menu just as QP does.
  EXPECT_EQ(Run("q\r"), kEntry + Pass({kNoTerm, "0", "0", "400", "5,000"}, "Q") + kClear);
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(InvestmentTest, DepositsStartTheTerm) {
  struct Case {
    const char* name;
    std::string keys;
    std::string after_first;  // between the first pass and the second
    Figures second;
    int32_t minutes, bytes, market_minutes, market_bytes;
    std::vector<std::string> log;
  };
  const std::string time_offer = "You may deposit up to 400 minute(s).\n\r";
  const std::string byte_offer = "You may deposit up to 5,000 byte(s).\n\r";
  // Each case starts with 400 minutes, 5,000 bytes and an empty market. The amounts cover a part,
  // the whole balance, nothing at all, and 401, one more than there is. That last script has an
  // extra Enter for the pause after the refusal.
  const Case cases[] = {
      {"time",
       "TD\r100\rQP\r",
       time_offer + Amount("100"),
       {Wait(30), "100", "0", "300", "5,000"},
       300,
       5000,
       100,
       0,
       {LogLine("MM: Deposited 100 minute(s) to Money Market.")}},
      {"bytes",
       "bd\r4500\rQP\r",
       byte_offer + Amount("4500"),
       {Wait(30), "0", "4,500", "400", "500"},
       400,
       500,
       0,
       4500,
       {LogLine("MM: Deposited 4,500 byte(s) to Money Market.")}},
      {"all",
       "TD\r400\rQP\r",
       time_offer + Amount("400"),
       {Wait(30), "400", "0", "0", "5,000"},
       0,
       5000,
       400,
       0,
       {LogLine("MM: Deposited 400 minute(s) to Money Market.")}},
      {"zero",
       "TD\r\rQP\r",
       time_offer + Amount(""),
       {Wait(30), "0", "0", "400", "5,000"},
       400,
       5000,
       0,
       0,
       {LogLine("MM: Deposited 0 minute(s) to Money Market.")}},
      {"too much",
       "TD\r401\r\rQP\r",
       time_offer + Amount("401") + "More than available!\n\r" + kPause,
       {kNoTerm, "0", "0", "400", "5,000"},
       400,
       5000,
       0,
       0,
       {}},
  };
  for (const Case& c : cases) {
    NewVisit();
    // The first two keys of a script are its command, and in capitals they are the echo expected
    // in the first pass.
    EXPECT_EQ(Run(c.keys),
              kEntry + Pass({kNoTerm, "0", "0", "400", "5,000"}, UpperCase(c.keys.substr(0, 2))) +
                  c.after_first + Pass(c.second, "QP") + kClear)
        << c.name;
    const AccountRecord& a = t_->visit.account.record;
    EXPECT_EQ(a.Minutes, c.minutes) << c.name;
    EXPECT_EQ(a.Bytes, c.bytes) << c.name;
    EXPECT_EQ(a.MarketMinutes, c.market_minutes) << c.name;
    EXPECT_EQ(a.MarketBytes, c.market_bytes) << c.name;
    // The expected stamp is derived from the second pass: a line other than kNoTerm means that the
    // term began on day 50. In the "zero" case this holds although both market balances are still
    // 0, because the stamp of an empty market is cleared on entry to the menu and not between
    // passes.
    bool started = c.second.wait_line != kNoTerm;
    EXPECT_EQ(a.TermStartDay, started ? 50 : 0) << c.name;
    EXPECT_EQ(LogLines(), c.log) << c.name;
  }
}

TEST_F(InvestmentTest, ADepositRestartsTheTermForBothKinds) {
  // Deposited on day 50, a deposit of nothing on day 60 starts 30 new days;
  // the 10 days already run are credited first (123.97 and 2,477.95).
  WithMarket(60);
  // The wait goes from 20 days to 30 while 124 and 2,478 stay the same: the second pass falls on
  // the same day and has no more interest to add.
  EXPECT_EQ(Run("BD\r0\rQP\r"), kEntry + Pass({Wait(20), "124", "2,478", "400", "5,000"}, "BD") +
                                    "You may deposit up to 5,000 byte(s).\n\r" + Amount("0") +
                                    Pass({Wait(30), "124", "2,478", "400", "5,000"}, "QP") +
                                    kClear);
  // The command was a byte deposit, yet there is one stamp for the whole market, so the minutes
  // wait 30 days again as well.
  EXPECT_EQ(t_->visit.account.record.TermStartDay, 60);
  EXPECT_EQ(t_->visit.account.record.MarketInterestDay, 60);
  EXPECT_EQ(LogLines(),
            std::vector<std::string>{LogLine("MM: Deposited 0 byte(s) to Money Market.")});
}

TEST_F(InvestmentTest, WithdrawalsAndTheEarlyPenalty) {
  struct Case {
    const char* name;
    int day;
    std::string keys;
    Figures first;
    std::string after_first;
    Figures second;
    int32_t minutes, bytes, market_minutes, market_bytes;
    std::vector<std::string> log;
  };
  // Day 60: 10 days credited, 100 -> 124 and 2,000 -> 2,478; 20 days left.
  // Day 80 and later: the whole term, 100 -> 190 and 2,000 -> 3,804.
  const Figures day60 = {Wait(20), "124", "2,478", "400", "5,000"};
  // The term ends on day 50 + 30 = 80. With 0 days left, the cases that use these figures expect
  // neither a warning nor a penalty.
  const Figures day80 = {Wait(0), "190", "3,804", "400", "5,000"};
  // On day 60 a confirmed time withdrawal first halves 124 to 62; taking all 62 gives 400 + 62 =
  // 462 minutes. For bytes 2,478 becomes 1,239, and taking 1,000 leaves 239 and gives 6,000. The
  // side that is not named by the command keeps its full balance.
  const Case cases[] = {
      {"penalty then all of the rest",
       60,
       "TW\rYES\r62\rQP\r",
       day60,
       TimeWarning("62") + AskYes("YES") + "You may withdraw up to 62 to your account.\n\r" +
           Amount("62"),
       {Wait(20), "0", "2,478", "462", "5,000"},
       462,
       5000,
       0,
       2478,
       {LogLine("MM: Withdrew 62 minute(s) from Money Market.")}},
      {"penalty stays when too much is asked",
       60,
       "TW\ryes\r70\r\rQP\r",
       day60,
       TimeWarning("62") + AskYes("YES") + "You may withdraw up to 62 to your account.\n\r" +
           Amount("70") + "More than available!\n\r" + kPause,
       {Wait(20), "62", "2,478", "400", "5,000"},
       400,
       5000,
       62,
       2478,
       {}},
      {"no YES, no penalty",
       60,
       "TW\r\rQP\r",
       day60,
       TimeWarning("62") + AskYes(""),
       day60,
       400,
       5000,
       124,
       2478,
       {}},
      {"YE is not YES",
       60,
       "TW\rYE\rQP\r",
       day60,
       TimeWarning("62") + AskYes("YE"),
       day60,
       400,
       5000,
       124,
       2478,
       {}},
      {"byte penalty",
       60,
       "BW\rYES\r1000\rQP\r",
       day60,
       std::string("WARNING: You will loose 1,239 Byte(s) because of penalties!\n\r") +
           AskYes("YES") + "You may withdraw up to 1,239 to your account.\n\r" + Amount("1000"),
       {Wait(20), "124", "239", "400", "6,000"},
       400,
       6000,
       124,
       239,
       {LogLine("MM: Withdrew 1,000 byte(s) from Money Market.")}},
      {"term over: no warning",
       80,
       "TW\r190\rQP\r",
       day80,
       "You may withdraw up to 190 to your account.\n\r" + Amount("190"),
       {Wait(0), "0", "3,804", "590", "5,000"},
       590,
       5000,
       0,
       3804,
       {LogLine("MM: Withdrew 190 minute(s) from Money Market.")}},
      {"term long over",
       200,
       "BW\r3804\rQP\r",
       day80,
       "You may withdraw up to 3,804 to your account.\n\r" + Amount("3804"),
       {Wait(0), "190", "0", "400", "8,804"},
       400,
       8804,
       190,
       0,
       {LogLine("MM: Withdrew 3,804 byte(s) from Money Market.")}},
      {"more than the market",
       80,
       "TW\r191\r\rQP\r",
       day80,
       "You may withdraw up to 190 to your account.\n\r" + Amount("191") +
           "More than available!\n\r" + kPause,
       day80,
       400,
       5000,
       190,
       3804,
       {}},
  };
  for (const Case& c : cases) {
    WithMarket(c.day);
    // The second pass shows what the command left behind, so a penalty that was taken without a
    // withdrawal is seen here as well as in the record below.
    EXPECT_EQ(Run(c.keys), kEntry + Pass(c.first, UpperCase(c.keys.substr(0, 2))) + c.after_first +
                               Pass(c.second, "QP") + kClear)
        << c.name;
    const AccountRecord& a = t_->visit.account.record;
    EXPECT_EQ(a.Minutes, c.minutes) << c.name;
    EXPECT_EQ(a.Bytes, c.bytes) << c.name;
    EXPECT_EQ(a.MarketMinutes, c.market_minutes) << c.name;
    EXPECT_EQ(a.MarketBytes, c.market_bytes) << c.name;
    // A withdrawal never restarts the term.
    EXPECT_EQ(a.TermStartDay, 50) << c.name;
    EXPECT_EQ(LogLines(), c.log) << c.name;
  }
}

TEST_F(InvestmentTest, ASecondEarlyWithdrawalHalvesAgain) {
  WithMarket(60);
  // An amount of 0 singles out the penalty: nothing is moved to the account, and 124 drops to 62
  // and then to 31 through the two confirmations alone.
  EXPECT_EQ(Run("TW\rYES\r0\rTW\rYES\r0\rQP\r"),
            kEntry + Pass({Wait(20), "124", "2,478", "400", "5,000"}, "TW") + TimeWarning("62") +
                AskYes("YES") + "You may withdraw up to 62 to your account.\n\r" + Amount("0") +
                Pass({Wait(20), "62", "2,478", "400", "5,000"}, "TW") + TimeWarning("31") +
                AskYes("YES") + "You may withdraw up to 31 to your account.\n\r" + Amount("0") +
                Pass({Wait(20), "31", "2,478", "400", "5,000"}, "QP") + kClear);
  EXPECT_EQ(t_->visit.account.record.MarketMinutes, 31);
}

TEST_F(InvestmentTest, EmptyBalancesAreRefused) {
  struct Case {
    std::string command;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"TD",
       {"You don't have any time in your account to deposit!",
        "Quit to the previous menu and deposit some time into your account."}},
      {"BD",
       {"You don't have any bytes in your account to deposit!",
        "Quit to the previous menu and deposit some bytes into your account."}},
      {"TW", {"You don't have any time in your Money Market to withdraw!"}},
      {"BW", {"You don't have any bytes in your Money Market to withdraw!"}},
  };
  for (const Case& c : cases) {
    NewVisit();
    // The market is already empty after NewVisit. Clearing the personal side too lets one setup
    // serve the deposit and the withdrawal commands.
    t_->visit.account.record.Minutes = 0;
    t_->visit.account.record.Bytes = 0;
    std::string said;
    for (const std::string& line : c.lines) said += line + "\n\r";
    const Figures empty = {kNoTerm, "0", "0", "0", "0"};
    // The second Enter answers the pause. No amount prompt is expected, since the refusal comes
    // before the amount is asked.
    EXPECT_EQ(Run(c.command + "\r\rQP\r"),
              kEntry + Pass(empty, c.command) + said + kPause + Pass(empty, "QP") + kClear)
        << c.command;
    // A refused deposit must not start a term, unlike an accepted deposit of 0.
    EXPECT_EQ(t_->visit.account.record.TermStartDay, 0) << c.command;
  }
}

TEST_F(InvestmentTest, BalancesAreHeldAtTheLargestValue) {
  // The market is nearly full: a deposit keeps what fits, the excess is lost.
  WithMarket(50);
  // Day 50 is also the interest day, so nothing is credited on entry and the market is exactly 10
  // short of the limit when the deposit comes.
  t_->visit.account.record.MarketMinutes = MaxBalance - 10;
  // All 400 minutes leave the account although the market has room for 10, so the next pass shows
  // 0 and the largest value.
  EXPECT_EQ(Run("TD\r400\rQP\r"),
            kEntry + Pass({Wait(30), "2,147,483,637", "2,000", "400", "5,000"}, "TD") +
                "You may deposit up to 400 minute(s).\n\r" + Amount("400") +
                Pass({Wait(30), "2,147,483,647", "2,000", "0", "5,000"}, "QP") + kClear);
  EXPECT_EQ(t_->visit.account.record.MarketMinutes, MaxBalance);
  EXPECT_EQ(t_->visit.account.record.Minutes, 0);
  // A full account takes a free withdrawal and stays at the largest value.
  WithMarket(80);
  // Day 80 keeps the penalty out of the sum, so the 190 minutes that vanish are lost to the full
  // account alone.
  t_->visit.account.record.Minutes = MaxBalance;
  EXPECT_EQ(Run("TW\r190\rQP\r"),
            kEntry + Pass({Wait(0), "190", "3,804", "2,147,483,647", "5,000"}, "TW") +
                "You may withdraw up to 190 to your account.\n\r" + Amount("190") +
                Pass({Wait(0), "0", "3,804", "2,147,483,647", "5,000"}, "QP") + kClear);
  EXPECT_EQ(t_->visit.account.record.Minutes, MaxBalance);
  EXPECT_EQ(t_->visit.account.record.MarketMinutes, 0);
}

TEST_F(InvestmentTest, WithoutBytesTheByteCommandsAreInvalid) {
  WithMarket(50);
  t_->visit.settings.BYTES = false;
  // The byte figures are left empty because Pass prints N/A in their place.
  const Figures figures = {Wait(30), "100", "", "400", ""};
  const std::string invalid = "Invalid command.\n\r" + kPause;
  // Each refused command needs its own Enter for the pause before the menu is drawn again.
  EXPECT_EQ(Run("BD\r\rBW\r\rQP\r"), kEntry + Pass(figures, "BD", false) + invalid +
                                         Pass(figures, "BW", false) + invalid +
                                         Pass(figures, "QP", false) + kClear);
  // The byte balances are hidden, not cleared. Day 50 again means that no interest is due, so both
  // must come back unchanged.
  EXPECT_EQ(t_->visit.account.record.Bytes, 5000);
  EXPECT_EQ(t_->visit.account.record.MarketBytes, 2000);
}

TEST_F(InvestmentTest, HelpAndInvalidCommands) {
  // Expected for an ANSI caller who is not in RIP mode: one run of text with a single pause at the
  // end. The words must match the menu letter for letter, spelling and trailing blank included.
  const std::string help =
      "Help!\n\r\n\rInvestment Banking Menu Help...\n\r" + kGreen +
      "You may store time and bytes here to collect a high rate of interest\n\r"
      "over a set period of time (30 days).  During this period of time\n\r"
      "your stored time and bytes will acrue interest.  However, an early\n\r"
      "withdraw will cause half of your time and/or bytes to be taken in\n\r"
      "penalties.  The interest rate for your Investment Banking has been set\n\r"
      "to 15.0% weekly.  Interest is compounded on a per day basis.  Thus\n\r"
      "your effective daily interest is about 2.0%.  All transactions are \n\r"
      "between your account and the Money Market. (Not from the BBS.)  The set\n\r"
      "period of time always resets after a deposit.  Days left appears near the\n\r"
      "top of the screen.\n\r\n\r" +
      kWhite + "<TD> Time Deposit : " + kGreen +
      "Deposit time TO the Money Market FROM your account.\n\r" + kWhite +
      "<BD> Byte Deposit : " + kGreen + "Deposit bytes TO the Money Market FROM your account.\n\r" +
      kWhite + "<TW> Time Withdraw: " + kGreen +
      "Withdraw time FROM the Money Market TO your account.\n\r" + kWhite +
      "<BW> Byte Withdraw: " + kGreen +
      "Withdraw bytes FROM the Money Market TO your account.\n\r" + kWhite +
      "<QP> Quit to Prev.: " + kGreen + "Quit to the Previous (Main) menu.\n\r" + kPause;
  const std::string invalid = "Invalid command.\n\r" + kPause;
  struct Case {
    std::string command;
    std::string answer;
  };
  // A question mark asks for help whatever follows it, while HE has to be complete. Enter alone,
  // single letters other than Q, and QQ are refused. Help and refusal both end in a pause, so the
  // same script of one extra Enter fits them all.
  for (const Case& c :
       {Case{"HE", help}, Case{"?", help}, Case{"?X", help}, Case{"??", help}, Case{"H", invalid},
        Case{"QQ", invalid}, Case{"", invalid}, Case{"T", invalid}, Case{"TX", invalid}}) {
    NewVisit();
    const Figures figures = {kNoTerm, "0", "0", "400", "5,000"};
    EXPECT_EQ(Run(c.command + "\r\rQP\r"),
              kEntry + Pass(figures, c.command) + c.answer + Pass(figures, "QP") + kClear)
        << c.command;
  }
  // With BYTES off the help still lists the byte commands.
  NewVisit();
  // The same help text is expected as before; the setting changes the figures and the option list
  // around it.
  t_->visit.settings.BYTES = false;
  const Figures figures = {kNoTerm, "0", "", "400", ""};
  EXPECT_EQ(Run("he\r\rQP\r"),
            kEntry + Pass(figures, "HE", false) + help + Pass(figures, "QP", false) + kClear);
}

TEST_F(InvestmentTest, HelpShowsTheCallersTermAndRate) {
  // Set after the fixture has made the visit and before the menu runs. A rate of 0.7 is 70.0% a
  // week, and a seventh of that is the 10.0% a day expected below.
  t_->visit.settings.MDAYS = 7;
  t_->visit.settings.MRATE = 0.7;
  std::string sent = Run("HE\r\rQP\r");
  EXPECT_NE(sent.find("Money Market weekly interest rate is 70.0%.\n\r"), std::string::npos);
  EXPECT_NE(sent.find("over a set period of time (7 days).  During this period of time\n\r"),
            std::string::npos);
  EXPECT_NE(sent.find("to 70.0% weekly.  Interest is compounded on a per day basis.  Thus\n\r"),
            std::string::npos);
  EXPECT_NE(sent.find("your effective daily interest is about 10.0%.  All transactions are \n\r"),
            std::string::npos);
}

TEST_F(InvestmentTest, RipCallersGetNoOptionListAndAPauseInTheHelp) {
  t_->visit.term.out.RipMode = true;
  const Figures figures = {kNoTerm, "0", "0", "400", "5,000"};
  // The help takes two Enters here, one for the pause before the command list and one for the
  // pause at its end.
  std::string sent = Run("HE\r\r\rQP\r");
  std::string expected_start = kEntry + Pass(figures, "HE", true, false) + "Help!\n\r";
  EXPECT_EQ(sent.substr(0, expected_start.size()), expected_start);
  // The first pause must stand between the last line of the explanation and the first command
  // label.
  EXPECT_NE(sent.find("top of the screen.\n\r\n\r" + kPause + kWhite + "<TD> Time Deposit : "),
            std::string::npos);
  // The last pass has no option list either, and leaving with QP still clears the screen.
  EXPECT_TRUE(sent.ends_with(Pass(figures, "QP", true, false) + kClear));
}

TEST_F(InvestmentTest, AVisitEndingMidCommandMovesNothing) {
  struct Case {
    std::string keys;
    std::string tail;  // after the command's line
  };
  // The caller stops typing: after 120 s the visit ends, the prompts return
  // and the menu ends without clearing the screen.
  for (const Case& c :
       {Case{"TD\r1",
             "You may deposit up to 400 minute(s).\n\r" + kWhite + "Amount: " + kYellow + "1"},
        Case{"TW\rYE", TimeWarning("62") + kWhite + "Type YES to continue anyways. " + kWhite +
                           ">    \b\b\b\b" + kYellow + "YE\n\r"},
        Case{"TW\rYES\r5", TimeWarning("62") + AskYes("YES") +
                               "You may withdraw up to 62 to your account.\n\r" + kWhite +
                               "Amount: " + kYellow + "5"},
        Case{"TD", ""}}) {
    // Ten days of interest are credited on entry, so the untouched figures are 124 minutes and
    // 2,478 bytes, and a confirmed penalty leaves 62.
    WithMarket(60);
    std::string sent = Run(c.keys);
    EXPECT_TRUE(t_->visit.term.ExitNow) << c.keys;
    // Used for the last case alone, where TD is typed without Enter. Its letters and the line end
    // are still sent.
    std::string first = kEntry + Pass({Wait(20), "124", "2,478", "400", "5,000"}, "TD");
    if (c.tail.empty()) {
      // The command typed without Enter is never carried out.
      EXPECT_EQ(sent, first) << c.keys;
    } else {
      std::string command = c.keys.substr(0, 2);
      std::string expected =
          kEntry + Pass({Wait(20), "124", "2,478", "400", "5,000"}, command) + c.tail;
      // Compares the beginning of the output, so text sent after the tail as the visit ends does
      // not matter here.
      EXPECT_EQ(sent.substr(0, expected.size()), expected) << c.keys;
      // Each pass starts with a clear, so the search begins behind the expected part. A clear
      // found there would mean another pass or the normal way out of the menu.
      EXPECT_EQ(sent.find(kClear, expected.size()), std::string::npos) << c.keys;
    }
    const AccountRecord& a = t_->visit.account.record;
    EXPECT_EQ(a.Minutes, 400) << c.keys;
    // Only a confirmed penalty is taken.
    EXPECT_EQ(a.MarketMinutes, c.keys.starts_with("TW\rYES") ? 62 : 124) << c.keys;
    // The log line is written after the balances have changed, so a command broken off at a prompt
    // leaves none, even when the penalty was taken.
    EXPECT_TRUE(LogLines().empty()) << c.keys;
  }
}

TEST(BankOptionsTest, TheListFollowsBytesAndThePasswordChoice) {
  struct Case {
    bool bytes, password;
    std::vector<std::string> lines;
  };
  // Two cases suffice to see each setting on and off. Both lists keep the same order, with the
  // password line after the withdrawals.
  const Case cases[] = {
      {true,
       false,
       {"  <TD>..Time Deposit", "  <BD>..Byte Deposit", "  <TW>..Time Withdraw",
        "  <BW>..Byte Withdraw", "  <QP>..Quit to Previous (Main Menu)", "  <HE>..Help!"}},
      {false,
       true,
       {"  <TD>..Time Deposit", "  <TW>..Time Withdraw", "  <CP>..Change Password",
        "  <QP>..Quit to Previous (Main Menu)", "  <HE>..Help!"}},
  };
  for (const Case& c : cases) {
    TestTerminal t;
    t.visit.settings.BYTES = c.bytes;
    ShowBankOptions(t.visit.term, c.password);
    std::string expected = kWhite + "\n\r";
    for (const std::string& line : c.lines) expected += line + "\n\r";
    // Calls the function directly, without the menu around it, so the blank lines before and after
    // are seen to be its own.
    EXPECT_EQ(t.line->sent(), expected + "\n\r");
  }
}

TEST(WeeklyRateTest, SendsTheLineInGreen) {
  TestTerminal t;
  // The rate is a fraction: 0.15 must read 15.0%. The second call expects green once more, so the
  // colour is sent with each line even when it is already set.
  ShowWeeklyRate(t.visit.term, "Money Market", 0.15);
  ShowWeeklyRate(t.visit.term, "Group Account", 0.05);
  EXPECT_EQ(t.line->sent(),
            "\x1b[1;32mMoney Market weekly interest rate is 15.0%.\n\r"
            "\x1b[1;32mGroup Account weekly interest rate is 5.0%.\n\r");
}

}  // namespace
}  // namespace kavro
