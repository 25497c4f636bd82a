// The main menu and the account screens around it. The menu's keys are one
// table: the line ShowMenuLines prints, when the choice is offered, what a
// key of a choice that is switched off does, and the action.
#include "core/main_menu.h"

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

#include "bank/investment.h"
#include "bank/transactions.h"
#include "core/info_screens.h"
#include "games/slots.h"
#include "term/input.h"
#include "term/output.h"
#include "term/sysop_console.h"
#include "util/text.h"

namespace kavro {
namespace {

// What a key does while its choice is switched off.
enum class WhenOff { kIgnore, kRedraw };

struct MenuChoice {
  uint8_t key;                 // as the key step gives it: letters upper-cased
  std::string_view menu_line;  // empty: never listed
  bool (*offered)(const Settings&);
  WhenOff when_off;
  void (*action)(Visit&);
  bool ends_visit;
};

bool Always(const Settings&) { return true; }
bool BytesOn(const Settings& s) { return s.BYTES; }
bool MoneyOn(const Settings& s) { return s.MONEY; }
bool GroupOn(const Settings& s) { return s.GROUP; }
bool LottoOn(const Settings& s) { return s.LOTTO; }
bool SlotsOn(const Settings& s) { return s.SLOTS; }

void ByteChoice(Visit& visit) {
  ShowRipScreen(visit, "TRANSACT");
  ByteTransaction(visit);
}

void TimeChoice(Visit& visit) {
  ShowRipScreen(visit, "TRANSACT");
  TimeTransaction(visit);
  ResetTimeWindow(visit);
  RefreshStatusBar(visit);
}

// Group accounts and the lotto games are not part of the door yet: their
// keys only redraw the screens.
void GroupAccountsChoice(Visit&) {}
void LottoChoice(Visit&) {}

// The menu's entry to the slots, with the door's own random numbers.
void SlotMachinesChoice(Visit& visit) { SlotMachines(visit); }

void QuitChoice(Visit& visit) { PrintLine(visit, "Quit to BBS"); }

constexpr std::array<MenuChoice, 9> kMenu = {{
    {'B', "  <B> .. Byte Transaction ", BytesOn, WhenOff::kIgnore, ByteChoice, false},
    {'T', "  <T> .. Time Transaction ", Always, WhenOff::kRedraw, TimeChoice, false},
    {'I', "  <I> .. Investment Banking", MoneyOn, WhenOff::kRedraw, InvestmentBanking, false},
    {'G', "  <G> .. Group Accounts", GroupOn, WhenOff::kRedraw, GroupAccountsChoice, false},
    {'L', "  <L> .. Lotto Access!", LottoOn, WhenOff::kRedraw, LottoChoice, false},
    {'S', "  <S> .. Slot-Machines", SlotsOn, WhenOff::kRedraw, SlotMachinesChoice, false},
    {'Q', "  <Q> .. Quit to BBS", Always, WhenOff::kRedraw, QuitChoice, true},
    {'?', "  <?> .. Help ", Always, WhenOff::kRedraw, ShowMenuHelp, false},
    {'^', "", Always, WhenOff::kRedraw, ShowSystemInfo, false},
}};

const MenuChoice* FindChoice(uint8_t key) {
  for (const MenuChoice& choice : kMenu) {
    if (choice.key == key) return &choice;
  }
  return nullptr;
}

bool CallerStillConnected(const Visit& visit) {
  // A visit at the local console has no carrier to lose: the sysop sees why
  // the visit ended, as a caller would.
  if (visit.out.LocalMode) return true;
  return visit.line && visit.line->Carrier();
}

const std::string kRule(25, '=');

}  // namespace

bool MainMenu(Visit& visit) {
  if (visit.ExitNow) return true;
  SetColor(visit, 15);
  SendText(visit, "[KAVRO] MAIN MENU >");
  SetColor(visit, 14);
  bool ends_visit = false;
  while (!visit.ExitNow) {
    WaitForInput(visit);
    std::optional<uint8_t> key = TakeKey(visit);
    if (visit.ExitNow) break;
    const MenuChoice* choice = key ? FindChoice(*key) : nullptr;
    if (!choice) continue;
    if (!choice->offered(visit.settings)) {
      if (choice->when_off == WhenOff::kIgnore) continue;
      break;
    }
    choice->action(visit);
    ends_visit = choice->ends_visit;
    break;
  }
  if (visit.ExitNow) {
    if (CallerStillConnected(visit)) {
      PrintLine(visit, "[Timeout]");
      SetColor(visit, 14);
      PrintLine(visit, "Inactivity or No-Time Left");
    }
    PrintLine(visit, "Returning to BBS control.");
  }
  return visit.ExitNow || ends_visit;
}

void ShowLedger(Visit& visit, std::string_view title, std::string_view name,
                std::string_view indent, int32_t minutes, int32_t bytes) {
  SetColor(visit, 10);
  SendText(visit, title);
  SetColor(visit, 14);
  PrintLine(visit, name);
  SetColor(visit, 10);
  SendText(visit, std::string(indent) + "Minutes: ");
  SetColor(visit, 14);
  PrintLine(visit, NumberWithCommas(minutes));
  SetColor(visit, 10);
  SendText(visit, std::string(indent) + "Bytes  : ");
  if (visit.settings.BYTES) {
    SetColor(visit, 14);
    PrintLine(visit, NumberWithCommas(bytes));
  } else {
    SetColor(visit, 8);
    PrintLine(visit, "N/A");
  }
}

void ShowBalance(Visit& visit) {
  if (visit.ExitNow) return;
  const AccountRecord& a = visit.account;
  ShowLedger(visit, "Account Balance for: ", a.Name, "        ", a.Minutes, a.Bytes);
}

void ShowMenuLines(Visit& visit) {
  if (visit.ExitNow) return;
  SetColor(visit, 15);
  for (const MenuChoice& choice : kMenu) {
    if (!choice.menu_line.empty() && choice.offered(visit.settings)) {
      PrintLine(visit, choice.menu_line);
    }
  }
}

void ShowDailyLimit(Visit& visit) {
  int32_t limit = visit.settings.DailyWithdrawLimit;
  if (limit == MaxBalance) return;
  int16_t withdrawn = visit.account.WithdrawnToday;
  SetColor(visit, 15);
  PrintLine(visit, kRule);
  SetColor(visit, 10);
  SendText(visit, "Daily time withdraw limit: ");
  SetColor(visit, 11);
  PrintLine(visit, NumberWithCommas(limit));
  SetColor(visit, 10);
  SendText(visit, "Time withdrawn today.....: ");
  if (withdrawn < 0) {
    SetColor(visit, 12);
    PrintLine(visit, "(Deposit Credit of " + NumberWithCommas(-int64_t{withdrawn}) + ")");
  } else {
    SetColor(visit, 11);
    PrintLine(visit, NumberWithCommas(withdrawn));
  }
  SetColor(visit, 15);
  PrintLine(visit, kRule);
}

void ShowTimeOn(Visit& visit) {
  TimeFigures time = CheckCarrier(visit);
  if (visit.ExitNow) return;
  SetColor(visit, 10);
  SendText(visit, "You have been on for ");
  SetColor(visit, 3);
  SendText(visit, RealToText(time.used / 60.0, 1));
  SetColor(visit, 10);
  SendText(visit, " minute(s) with ");
  SetColor(visit, 3);
  SendText(visit, RealToText(time.left / 60.0, 1));
  SetColor(visit, 10);
  PrintLine(visit, " remaining.");
}

void ShowMenuHelp(Visit& visit) {
  const Settings& settings = visit.settings;
  auto topic = [&visit](std::string_view heading, std::initializer_list<std::string_view> lines) {
    SetColor(visit, 15);
    SendText(visit, heading);
    SetColor(visit, 10);
    for (std::string_view line : lines) PrintLine(visit, line);
  };
  PrintLine(visit, "Help!");
  NewLine(visit);
  PrintLine(visit, "Main Menu Help...");
  if (settings.BYTES) {
    topic("  <B>yte Transaction: ", {"Allows transfer of bytes to and from the BBS",
                                     "                      and your Account."});
  }
  topic("  <T>ime Transaction: ", {"Allows transfer of time (minutes) to and from the BBS",
                                   "                      and your Account."});
  if (settings.MONEY) {
    topic("  <I>nvestment Banking: ",
          {"Enter Money Market menu which allows you to create",
           "                      a Money Market account that collects a high rate",
           "                      of interest over a set number of days.  Penalties",
           "                      exist for early withdraw (before # of days ends)."});
  }
  if (visit.out.RipMode) PressEnter(visit);
  if (settings.GROUP) {
    topic("  <G>roup Accounts  : ",
          {"Enter Group Accounts menu, which allows you and other",
           "                      users to share an account.  Just notify the other users",
           "                      of the password to the account, and your little group",
           "                      can pool time for use on team games, etc.!"});
  }
  if (settings.LOTTO) topic("  <L>otto!          : ", {"Gamble away your precious time!"});
  if (settings.SLOTS) topic("  <S>lot Machines   : ", {"Gamble away your precious time!"});
  if (settings.DailyWithdrawLimit != MaxBalance) {
    std::string limit_line = "                      your account.  You have a limit of " +
                             NumberWithCommas(settings.DailyWithdrawLimit) + " minute(s), and";
    std::string taken_line = "                      you have already taken out " +
                             NumberWithCommas(visit.account.WithdrawnToday) + " minute(s) today.";
    topic("  Daily Time Limit  : ",
          {"The maximum amount of time alowed to be withdrawn from", limit_line, taken_line});
  }
  topic("  <Q>uit to BBS     : ", {"Leave KAVRO and return to BBS."});
  PressEnter(visit);
}

}  // namespace kavro
