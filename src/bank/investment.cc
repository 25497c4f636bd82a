// The investment menu. Time and bytes go through the same deposit and
// withdrawal steps, told apart by a table of their fields and texts; every
// sum is clamped to 0..MaxBalance before it is stored.
#include "bank/investment.h"

#include <string>
#include <string_view>

#include "bank/transactions.h"
#include "core/main_menu.h"
#include "log/activity_log.h"
#include "storage/account_limits.h"
#include "storage/interest.h"
#include "term/input.h"
#include "term/output.h"
#include "util/text.h"

namespace kavro {
namespace {

// What tells a time transaction from a byte transaction.
struct MarketKind {
  int32_t AccountRecord::*personal;
  int32_t AccountRecord::*market;
  std::string_view nothing_to_deposit;
  std::string_view deposit_hint;
  std::string_view nothing_to_withdraw;
  std::string_view unit;  // as the deposit offer and the log lines name it
};

constexpr MarketKind kTime = {
    &AccountRecord::Minutes,
    &AccountRecord::MarketMinutes,
    "You don't have any time in your account to deposit!",
    "Quit to the previous menu and deposit some time into your account.",
    "You don't have any time in your Money Market to withdraw!",
    " minute(s)",
};

constexpr MarketKind kBytes = {
    &AccountRecord::Bytes,
    &AccountRecord::MarketBytes,
    "You don't have any bytes in your account to deposit!",
    "Quit to the previous menu and deposit some bytes into your account.",
    "You don't have any bytes in your Money Market to withdraw!",
    " byte(s)",
};

const std::string kEsc(1, '\x1b');

uint16_t Today(const Visit& visit) { return static_cast<uint16_t>(DayNumber(visit.clock)); }

void Deposit(Visit& visit, const MarketKind& kind) {
  AccountRecord& account = visit.account;
  int32_t& personal = account.*kind.personal;
  int32_t& market = account.*kind.market;
  if (personal == 0) {
    PrintLine(visit, kind.nothing_to_deposit);
    PrintLine(visit, kind.deposit_hint);
    PressEnter(visit);
    return;
  }
  PrintLine(visit,
            "You may deposit up to " + NumberWithCommas(personal) + std::string(kind.unit) + ".");
  int32_t amount = EnterAmount(visit);
  if (visit.ExitNow) return;
  if (amount > personal) {
    PrintLine(visit, "More than available!");
    PressEnter(visit);
    return;
  }
  // Any deposit, 0 included, starts the term again for both balances.
  account.TermStartDay = Today(visit);
  personal -= amount;
  market = ClampBalance(int64_t{market} + amount);
  account.MarketInterestDay = Today(visit);
  LogEvent(
      visit, false,
      "MM: Deposited " + NumberWithCommas(amount) + std::string(kind.unit) + " to Money Market.");
}

void WarnOfPenalty(Visit& visit, const MarketKind& kind, int32_t penalty) {
  if (&kind == &kTime) {
    SetColor(visit, 14);
    if (visit.out.AnsiMode) SendDisplayText(visit, kEsc + "[5m");
    SendText(visit, "WARNING:");
    if (visit.out.AnsiMode) SendDisplayText(visit, kEsc + "[0m");
    SetColor(visit, 14);
    PrintLine(visit,
              " You will loose " + NumberWithCommas(penalty) + " Minute(s) because of penalties!");
  } else {
    PrintLine(visit, "WARNING: You will loose " + NumberWithCommas(penalty) +
                         " Byte(s) because of penalties!");
  }
}

void Withdraw(Visit& visit, const MarketKind& kind) {
  AccountRecord& account = visit.account;
  int32_t& personal = account.*kind.personal;
  int32_t& market = account.*kind.market;
  if (market == 0) {
    PrintLine(visit, kind.nothing_to_withdraw);
    PressEnter(visit);
    return;
  }
  if (TermDaysLeft(visit) != 0) {
    WarnOfPenalty(visit, kind, market / 2);
    SetColor(visit, 15);
    SendText(visit, "Type YES to continue anyways. ");
    std::string answer = EditField(visit, 3, false);
    if (visit.ExitNow || answer != "YES") return;
  }
  // Taken at once, before the amount is asked, and kept whatever follows.
  if (TermDaysLeft(visit) != 0) market /= 2;
  PrintLine(visit, "You may withdraw up to " + NumberWithCommas(market) + " to your account.");
  int32_t amount = EnterAmount(visit);
  if (visit.ExitNow) return;
  if (amount > market) {
    PrintLine(visit, "More than available!");
    PressEnter(visit);
    return;
  }
  market -= amount;
  personal = ClampBalance(int64_t{personal} + amount);
  LogEvent(
      visit, false,
      "MM: Withdrew " + NumberWithCommas(amount) + std::string(kind.unit) + " from Money Market.");
}

void ShowHelp(Visit& visit) {
  const double rate = visit.settings.MRATE;
  PrintLine(visit, "Help!");
  NewLine(visit);
  PrintLine(visit, "Investment Banking Menu Help...");
  SetColor(visit, 10);
  const std::string lines[] = {
      "You may store time and bytes here to collect a high rate of interest",
      "over a set period of time (" + NumberWithCommas(visit.settings.MDAYS) +
          " days).  During this period of time",
      "your stored time and bytes will acrue interest.  However, an early",
      "withdraw will cause half of your time and/or bytes to be taken in",
      "penalties.  The interest rate for your Investment Banking has been set",
      "to " + WeeklyPercentText(rate) +
          "% weekly.  Interest is compounded on a per day basis.  Thus",
      "your effective daily interest is about " + DailyPercentText(rate) +
          "%.  All transactions are ",
      "between your account and the Money Market. (Not from the BBS.)  The set",
      "period of time always resets after a deposit.  Days left appears near the",
      "top of the screen.",
  };
  for (const std::string& line : lines) PrintLine(visit, line);
  NewLine(visit);
  if (visit.out.RipMode) PressEnter(visit);
  struct Topic {
    std::string_view label, text;
  };
  static constexpr Topic kTopics[] = {
      {"<TD> Time Deposit : ", "Deposit time TO the Money Market FROM your account."},
      {"<BD> Byte Deposit : ", "Deposit bytes TO the Money Market FROM your account."},
      {"<TW> Time Withdraw: ", "Withdraw time FROM the Money Market TO your account."},
      {"<BW> Byte Withdraw: ", "Withdraw bytes FROM the Money Market TO your account."},
      {"<QP> Quit to Prev.: ", "Quit to the Previous (Main) menu."},
  };
  for (const Topic& topic : kTopics) {
    SetColor(visit, 15);
    SendText(visit, topic.label);
    SetColor(visit, 10);
    PrintLine(visit, topic.text);
  }
  PressEnter(visit);
}

void ShowMarket(Visit& visit) {
  const AccountRecord& account = visit.account;
  SetColor(visit, 14);
  if (account.TermStartDay != 0) {
    PrintLine(visit, "You must wait " + NumberWithCommas(TermDaysLeft(visit)) +
                         " day(s) before an unpenalized withdraw.");
  } else {
    PrintLine(visit, "You haven't started a Money Market Account yet.");
  }
  NewLine(visit);
  ShowLedger(visit, "Money Market for: ", visit.caller.UserName, "      ", account.MarketMinutes,
             account.MarketBytes);
}

// Carries out one command; true when the caller leaves the menu.
bool RunCommand(Visit& visit, const std::string& command) {
  const bool bytes = visit.settings.BYTES;
  if (command == "TD") {
    Deposit(visit, kTime);
  } else if (command == "TW") {
    Withdraw(visit, kTime);
  } else if (bytes && command == "BD") {
    Deposit(visit, kBytes);
  } else if (bytes && command == "BW") {
    Withdraw(visit, kBytes);
  } else if (command == "HE" || command.starts_with('?')) {
    ShowHelp(visit);
  } else if (command == "QP" || command == "Q") {
    return true;
  } else if (!visit.ExitNow) {
    PrintLine(visit, "Invalid command.");
    PressEnter(visit);
  }
  return false;
}

}  // namespace

void ShowBankOptions(Visit& visit, bool with_change_password) {
  const bool bytes = visit.settings.BYTES;
  SetColor(visit, 15);
  NewLine(visit);
  PrintLine(visit, "  <TD>..Time Deposit");
  if (bytes) PrintLine(visit, "  <BD>..Byte Deposit");
  PrintLine(visit, "  <TW>..Time Withdraw");
  if (bytes) PrintLine(visit, "  <BW>..Byte Withdraw");
  if (with_change_password) PrintLine(visit, "  <CP>..Change Password");
  PrintLine(visit, "  <QP>..Quit to Previous (Main Menu)");
  PrintLine(visit, "  <HE>..Help!");
  NewLine(visit);
}

void InvestmentBanking(Visit& visit) {
  AccountRecord& account = visit.account;
  // An emptied money market has no term left to count.
  if (account.MarketMinutes == 0 && account.MarketBytes == 0) account.TermStartDay = 0;
  PrintLine(visit, "Investment Banking.");
  bool leave = false;
  while (!leave && !visit.ExitNow) {
    ShowRipScreen(visit, "KVRINV");
    ClearScreen(visit);
    ShowWeeklyRate(visit, "Money Market", visit.settings.MRATE);
    CreditMarketInterest(visit);
    ShowMarket(visit);
    ShowBalance(visit);
    if (!visit.out.RipMode) ShowBankOptions(visit, false);
    ShowTimeOn(visit);
    SetColor(visit, 15);
    SendText(visit, "[KAVRO] INVESTMENT OPTIONS ");
    std::string command = EditField(visit, 2, false);
    if (visit.ExitNow) break;
    leave = RunCommand(visit, command);
  }
  if (!visit.ExitNow) ClearScreen(visit);
}

}  // namespace kavro
