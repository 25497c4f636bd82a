// The main menu and the account screens around it. The menu's keys are one
// table: the line ShowMenuLines prints, when the choice is offered, what a
// key of a choice that is switched off does, and the action.
#include "core/main_menu.h"

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

#include "bank/group_screens.h"
#include "bank/investment.h"
#include "bank/transactions.h"
#include "games/lotto_screens.h"
#include "games/slots.h"
#include "term/screen/info_screens.h"
#include "term/screen/output.h"
#include "term/screen/prompts.h"
#include "term/screen/wait.h"
#include "util/text.h"

namespace kavro {
namespace {

// What a key does while its choice is switched off.
enum class WhenOff { kIgnore, kRedraw };

// One row of the menu. The offered test is a function, not a stored flag, so it is asked against
// the visit's settings each time the menu is listed or a key arrives.
struct MenuChoice {
  uint8_t key;                 // as the key step gives it: letters upper-cased
  std::string_view menu_line;  // empty: never listed
  bool (*offered)(const Settings&);
  WhenOff when_off;
  void (*action)(Visit&);
  // Becomes MainMenu's result once the action has run; the action itself has no say in it, short
  // of setting ExitNow.
  bool ends_visit;
};

bool Always(const Settings&) { return true; }
bool BytesOn(const Settings& s) { return s.BYTES; }
bool MoneyOn(const Settings& s) { return s.MONEY; }
bool GroupOn(const Settings& s) { return s.GROUP; }
bool LottoOn(const Settings& s) { return s.LOTTO; }
bool SlotsOn(const Settings& s) { return s.SLOTS; }

void ByteChoice(Visit& visit) {
  ShowRipScreen(visit.term, "TRANSACT");
  ByteTransaction(visit.term, *visit.book);
}

// Unlike the byte choice, this one resets the time window after the transaction and only then
// refreshes the status bar. Keep that order, so that the bar is not drawn ahead of the reset.
void TimeChoice(Visit& visit) {
  ShowRipScreen(visit.term, "TRANSACT");
  TimeTransaction(visit.term, *visit.book);
  ResetTimeWindow(visit.term);
  RefreshStatusBar(visit.term);
}

void GroupAccountsChoice(Visit& visit) {
  GroupAccounts(visit.term, visit.book->account(), visit.journal, ConfiguredPasswordCost(visit.settings));
}
void LottoChoice(Visit& visit) { LottoAccess(visit.term, *visit.book); }

void InvestmentChoice(Visit& visit) { InvestmentBanking(visit.term, *visit.book); }
void SlotMachinesChoice(Visit& visit) { SlotMachines(visit.term, *visit.book); }
void SystemInfoChoice(Visit& visit) { ShowSystemInfo(visit.term); }

// Only prints the farewell. The visit ends because this choice's row in kMenu has ends_visit set.
void QuitChoice(Visit& visit) { PrintLine(visit.term, "Quit to BBS"); }

// Row order is the order of the printed menu. The '^' row works as a key but has an empty line, so
// ShowMenuLines skips it. Keep the array size equal to the number of rows: a larger size would add
// zeroed rows whose function pointers are null, and key 0 would then match one of them.
constexpr std::array<MenuChoice, 9> kMenu = {{
    {'B', "  <B> .. Byte Transaction ", BytesOn, WhenOff::kIgnore, ByteChoice, false},
    {'T', "  <T> .. Time Transaction ", Always, WhenOff::kRedraw, TimeChoice, false},
    {'I', "  <I> .. Investment Banking", MoneyOn, WhenOff::kRedraw, InvestmentChoice, false},
    {'G', "  <G> .. Group Accounts", GroupOn, WhenOff::kRedraw, GroupAccountsChoice, false},
    {'L', "  <L> .. Lotto Access!", LottoOn, WhenOff::kRedraw, LottoChoice, false},
    {'S', "  <S> .. Slot-Machines", SlotsOn, WhenOff::kRedraw, SlotMachinesChoice, false},
    {'Q', "  <Q> .. Quit to BBS", Always, WhenOff::kRedraw, QuitChoice, true},
    {'?', "  <?> .. Help ", Always, WhenOff::kRedraw, ShowMenuHelp, false},
    {'^', "", Always, WhenOff::kRedraw, SystemInfoChoice, false},
}};

// Returns a pointer into the constant table, so it stays valid for the whole run, or null for a
// key without a row. The comparison is exact: 'b' would not find 'B'.
const MenuChoice* FindChoice(uint8_t key) {
  for (const MenuChoice& choice : kMenu) {
    if (choice.key == key) return &choice;
  }
  return nullptr;
}

bool CallerStillConnected(const Visit& visit) {
  // A visit at the local console has no carrier to lose: the sysop sees why
  // the visit ended, as a caller would.
  if (visit.term.out.LocalMode) return true;
  // A visit that is not local and has no line object counts as disconnected; the null test also
  // guards the Carrier call.
  return visit.term.line && visit.term.line->Carrier();
}

// The parentheses matter: with braces this would be a string of two characters, code 25 and '=',
// not 25 equals signs.
const std::string kRule(25, '=');

}  // namespace

// Handles at most one choice per call. True means the visit is over; false means the caller of
// this function may show the menu again and call once more. If ExitNow is already set on entry, it
// returns true without printing anything.
bool MainMenu(Visit& visit) {
  if (visit.term.ExitNow) return true;
  SetColor(visit.term, 15);
  SendText(visit.term, "[KAVRO] MAIN MENU >");
  SetColor(visit.term, 14);
  bool ends_visit = false;
  while (!visit.term.ExitNow) {
    WaitForInput(visit.term);
    std::optional<uint8_t> key = TakeKey(visit.term);
    // ExitNow can be set while waiting or taking the key, so it is tested again before the key is
    // acted on. An empty key or one without a row just goes back to waiting.
    if (visit.term.ExitNow) break;
    const MenuChoice* choice = key ? FindChoice(*key) : nullptr;
    if (!choice) continue;
    if (!choice->offered(visit.settings)) {
      // With BYTES off, 'B' is passed over and the wait goes on under the same prompt. With LOTTO
      // off, 'L' leaves the loop with ends_visit still false, so the function returns false and
      // the menu can be drawn afresh.
      if (choice->when_off == WhenOff::kIgnore) continue;
      break;
    }
    choice->action(visit);
    ends_visit = choice->ends_visit;
    break;
  }
  // Reached with ExitNow set either by the wait or by an action that has just run. The two timeout
  // lines need someone to read them; the closing line is printed in both cases.
  if (visit.term.ExitNow) {
    if (CallerStillConnected(visit)) {
      PrintLine(visit.term, "[Timeout]");
      SetColor(visit.term, 14);
      PrintLine(visit.term, "Inactivity or No-Time Left");
    }
    PrintLine(visit.term, "Returning to BBS control.");
  }
  return visit.term.ExitNow || ends_visit;
}

// Uses the same offered test as MainMenu, so a choice that is switched off is neither listed nor
// run.
void ShowMenuLines(Visit& visit) {
  if (visit.term.ExitNow) return;
  SetColor(visit.term, 15);
  for (const MenuChoice& choice : kMenu) {
    if (!choice.menu_line.empty() && choice.offered(visit.settings)) {
      PrintLine(visit.term, choice.menu_line);
    }
  }
}

void ShowDailyLimit(Visit& visit) {
  int32_t limit = visit.settings.DailyWithdrawLimit;
  // MaxBalance as the limit stands for no limit, and then nothing is printed, not even the rules.
  // ShowMenuHelp makes the same test.
  if (limit == MaxBalance) return;
  int16_t withdrawn = visit.account.record.WithdrawnToday;
  SetColor(visit.term, 15);
  PrintLine(visit.term, kRule);
  SetColor(visit.term, 10);
  SendText(visit.term, "Daily time withdraw limit: ");
  SetColor(visit.term, 11);
  PrintLine(visit.term, NumberWithCommas(limit));
  SetColor(visit.term, 10);
  SendText(visit.term, "Time withdrawn today.....: ");
  // The day's figure is signed: below zero, deposits outweigh withdrawals. A value of -30 is shown
  // as "(Deposit Credit of 30)". It is widened before the sign is turned, so even -32768, whose
  // positive counterpart does not fit in 16 bits, comes out right.
  if (withdrawn < 0) {
    SetColor(visit.term, 12);
    PrintLine(visit.term, "(Deposit Credit of " + NumberWithCommas(-int64_t{withdrawn}) + ")");
  } else {
    SetColor(visit.term, 11);
    PrintLine(visit.term, NumberWithCommas(withdrawn));
  }
  SetColor(visit.term, 15);
  PrintLine(visit.term, kRule);
}

// The topics are written out here, apart from kMenu, but depend on the same settings. A new row in
// the table needs its own topic added by hand.
void ShowMenuHelp(Visit& visit) {
  const Settings& settings = visit.settings;
  // The heading is sent without a line end, so the first line of text continues on its row.
  // Headings are padded to 22 columns, and the later lines carry their own indent to match.
  auto topic = [&visit](std::string_view heading, std::initializer_list<std::string_view> lines) {
    SetColor(visit.term, 15);
    SendText(visit.term, heading);
    SetColor(visit.term, 10);
    for (std::string_view line : lines) PrintLine(visit.term, line);
  };
  PrintLine(visit.term, "Help!");
  NewLine(visit.term);
  PrintLine(visit.term, "Main Menu Help...");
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
  // In RIP mode the help is split here by an extra pause; otherwise it runs on to the single pause
  // at the end.
  if (visit.term.out.RipMode) PressEnter(visit.term);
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
    // These strings are named locals because topic takes views, which own no text: both must
    // outlive the call.
    std::string limit_line = "                      your account.  You have a limit of " +
                             NumberWithCommas(settings.DailyWithdrawLimit) + " minute(s), and";
    std::string taken_line = "                      you have already taken out " +
                             NumberWithCommas(visit.account.record.WithdrawnToday) +
                             " minute(s) today.";
    topic("  Daily Time Limit  : ",
          {"The maximum amount of time alowed to be withdrawn from", limit_line, taken_line});
  }
  topic("  <Q>uit to BBS     : ", {"Leave KAVRO and return to BBS."});
  // Holds the help on screen until the caller answers; without it MainMenu would return at once
  // and the menu could follow straight after the text.
  PressEnter(visit.term);
}

}  // namespace kavro
