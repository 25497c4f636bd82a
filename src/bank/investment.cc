// The investment menu. Time and bytes go through the same deposit and
// withdrawal steps, told apart by a table of their fields and texts; every
// sum is clamped to 0..MaxBalance before it is stored.
#include "bank/investment.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "bank/transactions.h"
#include "storage/account_limits.h"
#include "storage/interest.h"
#include "term/account_dialogue.h"
#include "term/info_screens.h"
#include "term/input.h"
#include "term/balance_block.h"
#include "term/log_event.h"
#include "term/output.h"
#include "util/text.h"

namespace kavro {
namespace {

// What tells a time transaction from a byte transaction.
struct MarketKind {
  // Pointers to members rather than to the fields of one record, so record.*kind.personal reads
  // the right balance both in the book's record and in the one SettleChange hands to a step.
  // personal is the caller's own account, market the balance that stands in the money market.
  int32_t AccountRecord::*personal;
  int32_t AccountRecord::*market;
  std::string_view nothing_to_deposit;
  std::string_view deposit_hint;
  std::string_view nothing_to_withdraw;
  // Starts with a space because it is joined straight to a number, as in "5 minute(s)".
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

// A std::string rather than a literal, so that + can join the rest of an escape sequence to it.
const std::string kEsc(1, '\x1b');

// Day number in the 16 bits used for the record's day fields. In TermStartDay the value 0 means
// that no term is running.
uint16_t Today(const Terminal& term) { return static_cast<uint16_t>(DayNumber(term.clock)); }

void Deposit(Terminal& term, AccountBook& book, const MarketKind& kind) {
  const int32_t personal = book.record().*kind.personal;
  if (personal == 0) {
    PrintLine(term, kind.nothing_to_deposit);
    PrintLine(term, kind.deposit_hint);
    PressEnter(term);
    return;
  }
  PrintLine(term,
            "You may deposit up to " + NumberWithCommas(personal) + std::string(kind.unit) + ".");
  int32_t amount = EnterAmount(term);
  // EnterAmount returns 0 when the session ends, and a deposit of 0 is a valid one that restarts
  // the term. Without this test a hang-up at the prompt would go on as such a deposit.
  if (term.ExitNow) return;
  if (amount > personal) {
    PrintLine(term, "More than available!");
    PressEnter(term);
    return;
  }
  // Checked again on the record as the file holds it; what the market can
  // still take below MaxBalance bounds what moves.
  int32_t moved = 0;
  // Carried out of the step: the balance found when the change was made, which may be lower than
  // the one offered above, so that a refusal can name the new limit.
  int32_t held = 0;
  // The list of legs stays empty because both balances lie in the same record. Transfers with the
  // board, in transactions.cc, add one for the host's side.
  const Settlement settled = SettleChange(term, book, [&](AccountRecord& now, std::vector<Leg>&) {
    held = now.*kind.personal;
    if (amount > held) return false;
    // Worked out in 64 bits, then narrowed, as the result is no larger than amount. With the
    // market 300 below MaxBalance, a deposit of 1000 moves 300 and the other 700 stay in the
    // personal account.
    moved = static_cast<int32_t>(std::min<int64_t>(amount, int64_t{MaxBalance} - now.*kind.market));
    // Any deposit, 0 included, starts the term again for both balances.
    now.TermStartDay = Today(term);
    now.*kind.personal -= moved;
    now.*kind.market += moved;
    now.MarketInterestDay = Today(term);
    return true;
  });
  if (settled == Settlement::kRefused) {
    PrintLine(term, "More than available!");
    PrintLine(term,
              "You may deposit up to " + NumberWithCommas(held) + std::string(kind.unit) + ".");
    PressEnter(term);
  }
  // A refusal has been explained by now. With any result but kDone nothing may be reported as
  // moved or written to the log.
  if (settled != Settlement::kDone) return;
  if (moved != amount)
    PrintLine(term,
              "Only " + NumberWithCommas(moved) + std::string(kind.unit) + " could be moved.");
  LogEvent(
      term, false,
      "MM: Deposited " + NumberWithCommas(moved) + std::string(kind.unit) + " to Money Market.");
}

void WarnOfPenalty(Terminal& term, const MarketKind& kind, int32_t penalty) {
  // Compares addresses, not contents, so callers must pass kTime itself: a copy of it would get
  // the byte wording.
  if (&kind == &kTime) {
    SetColor(term, 14);
    if (term.out.AnsiMode) SendDisplayText(term, kEsc + "[5m");
    SendText(term, "WARNING:");
    if (term.out.AnsiMode) SendDisplayText(term, kEsc + "[0m");
    // The reset sequence that ends the blinking also drops the colour, so it is set again for the
    // rest of the line.
    SetColor(term, 14);
    PrintLine(term,
              " You will loose " + NumberWithCommas(penalty) + " Minute(s) because of penalties!");
  } else {
    PrintLine(term, "WARNING: You will loose " + NumberWithCommas(penalty) +
                        " Byte(s) because of penalties!");
  }
}

// An early withdrawal has two separate changes to the record: first the penalty, then the move of
// what is left. TermStartDay is not touched by either, so a second early withdrawal is halved
// again: 1000 becomes 500, and if nothing is taken out, the next attempt leaves 250.
void Withdraw(Terminal& term, AccountBook& book, const MarketKind& kind) {
  if (book.record().*kind.market == 0) {
    PrintLine(term, kind.nothing_to_withdraw);
    PressEnter(term);
    return;
  }
  if (TermDaysLeft(book.record(), term.settings, term.clock) != 0) {
    WarnOfPenalty(term, kind, book.record().*kind.market / 2);
    SetColor(term, 15);
    SendText(term, "Type YES to continue anyways. ");
    std::string answer = EditField(term, 3, false);
    // Anything but the exact word, an empty answer included, leaves before the penalty is taken.
    if (term.ExitNow || answer != "YES") return;
    // Taken at once, before the amount is asked, and kept whatever follows.
    const Settlement penalty = SettleChange(term, book, [&](AccountRecord& now, std::vector<Leg>&) {
      // The term may have run out while the caller was answering, at midnight for instance. The
      // step then refuses and takes nothing.
      if (TermDaysLeft(now, term.settings, term.clock) == 0) return false;
      // Only the balance of this kind is halved, and integer division rounds down: 101 leaves 50,
      // and 1 leaves 0.
      now.*kind.market /= 2;
      return true;
    });
    // kRefused is let through on purpose: it means the term is over, and the withdrawal goes on
    // without a penalty.
    if (penalty == Settlement::kAbandoned) return;
  }
  // Read after the penalty step, not before it, because that step may have changed the balance on
  // offer.
  const int32_t market = book.record().*kind.market;
  PrintLine(term, "You may withdraw up to " + NumberWithCommas(market) + " to your account.");
  int32_t amount = EnterAmount(term);
  if (term.ExitNow) return;
  if (amount > market) {
    PrintLine(term, "More than available!");
    PressEnter(term);
    return;
  }
  int32_t moved = 0;
  int32_t held = 0;
  const Settlement settled = SettleChange(term, book, [&](AccountRecord& now, std::vector<Leg>&) {
    held = now.*kind.market;
    if (amount > held) return false;
    // The room left in the personal account bounds the move, and the rest stays in the market. A
    // full account gives moved = 0, which is still reported and logged.
    moved =
        static_cast<int32_t>(std::min<int64_t>(amount, int64_t{MaxBalance} - now.*kind.personal));
    now.*kind.market -= moved;
    now.*kind.personal += moved;
    return true;
  });
  if (settled == Settlement::kRefused) {
    PrintLine(term, "More than available!");
    PrintLine(term, "You may withdraw up to " + NumberWithCommas(held) + " to your account.");
    PressEnter(term);
  }
  if (settled != Settlement::kDone) return;
  if (moved != amount)
    PrintLine(term,
              "Only " + NumberWithCommas(moved) + std::string(kind.unit) + " could be moved.");
  LogEvent(
      term, false,
      "MM: Withdrew " + NumberWithCommas(moved) + std::string(kind.unit) + " from Money Market.");
}

void ShowHelp(Terminal& term) {
  const double rate = term.settings.MRATE;
  PrintLine(term, "Help!");
  NewLine(term);
  PrintLine(term, "Investment Banking Menu Help...");
  SetColor(term, 10);
  const std::string lines[] = {
      "You may store time and bytes here to collect a high rate of interest",
      "over a set period of time (" + NumberWithCommas(term.settings.MDAYS) +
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
  for (const std::string& line : lines) PrintLine(term, line);
  NewLine(term);
  if (term.out.RipMode) PressEnter(term);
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
    SetColor(term, 15);
    SendText(term, topic.label);
    SetColor(term, 10);
    PrintLine(term, topic.text);
  }
  PressEnter(term);
}

void ShowMarket(Terminal& term, const AccountRecord& account) {
  SetColor(term, 14);
  // Tests the start day, not the days left, since 0 days left also describes a term that has run
  // its course.
  if (account.TermStartDay != 0) {
    PrintLine(term, "You must wait " +
                        NumberWithCommas(TermDaysLeft(account, term.settings, term.clock)) +
                        " day(s) before an unpenalized withdraw.");
  } else {
    PrintLine(term, "You haven't started a Money Market Account yet.");
  }
  NewLine(term);
  ShowBalanceBlock(term, "Money Market for: ", term.caller.UserName, "      ", account.MarketMinutes,
             account.MarketBytes);
}

// Carries out one command; true when the caller leaves the menu.
bool RunCommand(Terminal& term, AccountBook& book, const std::string& command) {
  // With bytes switched off, BD and BW fall through to "Invalid command.", in line with
  // ShowBankOptions, which then leaves them out of the list.
  const bool bytes = term.settings.BYTES;
  if (command == "TD") {
    Deposit(term, book, kTime);
  } else if (command == "TW") {
    Withdraw(term, book, kTime);
  } else if (bytes && command == "BD") {
    Deposit(term, book, kBytes);
  } else if (bytes && command == "BW") {
    Withdraw(term, book, kBytes);
  } else if (command == "HE" || command.starts_with('?')) {
    ShowHelp(term);
  } else if (command == "QP" || command == "Q") {
    return true;
  } else if (!term.ExitNow) {
    PrintLine(term, "Invalid command.");
    PressEnter(term);
  }
  return false;
}

}  // namespace

void ShowWeeklyRate(Terminal& term, std::string_view label, double weekly_rate) {
  SetColor(term, 10);
  PrintLine(term, std::string(label) + " weekly interest rate is " +
                      WeeklyPercentText(weekly_rate) + "%.");
}

void ShowBankOptions(Terminal& term, bool with_change_password) {
  const bool bytes = term.settings.BYTES;
  SetColor(term, 15);
  NewLine(term);
  PrintLine(term, "  <TD>..Time Deposit");
  if (bytes) PrintLine(term, "  <BD>..Byte Deposit");
  PrintLine(term, "  <TW>..Time Withdraw");
  if (bytes) PrintLine(term, "  <BW>..Byte Withdraw");
  if (with_change_password) PrintLine(term, "  <CP>..Change Password");
  PrintLine(term, "  <QP>..Quit to Previous (Main Menu)");
  PrintLine(term, "  <HE>..Help!");
  NewLine(term);
}

namespace {

// Brings the money market's record up to the day: an emptied market has no
// term left to count, and interest due is credited, each once in the file.
void SettleMarketDay(Terminal& term, AccountBook& book,
                     void (*step)(AccountRecord&, const Terminal&)) {
  // The result is not used: the menu goes on with the record as it stands, and interest is tried
  // again on the next pass.
  SettleChange(term, book, [&](AccountRecord& now, std::vector<Leg>&) {
    const AccountRecord before = now;
    step(now, term);
    // False when the step altered nothing, so that a day already settled is not stored again.
    return !(now == before);
  });
}

void EndEmptyTerm(AccountRecord& account, const Terminal&) {
  // Time and bytes share one term, so both must be gone before it ends. Taking out all minutes
  // while bytes remain keeps the days counting.
  if (account.MarketMinutes == 0 && account.MarketBytes == 0) account.TermStartDay = 0;
}

void CreditInterest(AccountRecord& account, const Terminal& term) {
  CreditMarketInterest(account, term.settings, term.clock);
}

}  // namespace

void InvestmentBanking(Terminal& term, AccountBook& book) {
  // Done once, before the loop: a market emptied during this visit keeps its start day until the
  // menu is entered again.
  SettleMarketDay(term, book, EndEmptyTerm);
  PrintLine(term, "Investment Banking.");
  bool leave = false;
  while (!leave && !term.ExitNow) {
    ShowRipScreen(term, "KVRINV");
    ClearScreen(term);
    ShowWeeklyRate(term, "Money Market", term.settings.MRATE);
    // Inside the loop and ahead of ShowMarket, so the figures shown include the interest just
    // credited, and a visit that runs past midnight gets the new day's interest too.
    SettleMarketDay(term, book, CreditInterest);
    ShowMarket(term, book.record());
    ShowBalance(term, book.record());
    if (!term.out.RipMode) ShowBankOptions(term, false);
    ShowTimeOn(term);
    SetColor(term, 15);
    SendText(term, "[KAVRO] INVESTMENT OPTIONS ");
    std::string command = EditField(term, 2, false);
    // Leaves before RunCommand, so that whatever was typed when the session ended is not carried
    // out.
    if (term.ExitNow) break;
    leave = RunCommand(term, book, command);
  }
  if (!term.ExitNow) ClearScreen(term);
}

}  // namespace kavro
