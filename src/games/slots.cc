// The slot machine. Each reel stops at the next tick of the term's seconds
// count; the wait sleeps to that tick instead of spinning, and reels 2 and
// 3 are drawn again when it ends, so the symbol shown is the one drawn as
// the reel stops.
#include "games/slots.h"

#include <string>

#include "games/jackpot.h"
#include "term/info_screens.h"
#include "term/input.h"
#include "term/balance_block.h"
#include "term/log_event.h"
#include "term/output.h"
#include "term/sysop_console.h"
#include "util/text.h"

namespace kavro {

const std::array<std::string_view, 10> kSlotSymbols = {"  BAR  ", "CHERRY",  "DBL*BAR", "ORANGE",
                                                       "BANANNA", "CLOVERS", " BELLS ", "  777  ",
                                                       "LEMMON",  " KAVRO "};

namespace {

constexpr uint8_t kLemmon = 8;
constexpr uint8_t kProduct = 9;
// The balance a further pull from the "play again" question asks for.
constexpr int32_t kPlayAgainMinimum = 3;

// Payouts WIN00-WIN07 are WIN[0..7], WIN10-WIN17 are WIN[8..15].
int32_t Win0(const Terminal& term, int digit) { return term.settings.WIN[digit]; }
int32_t Win1(const Terminal& term, int digit) { return term.settings.WIN[8 + digit]; }

// Pads on the right, never cuts.
std::string PadRight(std::string_view text, std::size_t width) {
  std::string padded(text);
  if (padded.size() < width) padded.resize(width, ' ');
  return padded;
}

std::string Bracketed(uint8_t symbol) {
  return PadRight("[" + std::string(kSlotSymbols[symbol]) + "]", 10);
}

void Reseed(Terminal& term, RandomSource& random) { random.Reseed(term.clock.Now()); }

bool Ticked(Terminal& term, int32_t start) {
  return term.ExitNow || CheckCarrier(term).used > start;
}

// Sleeps to the next whole second, the earliest the seconds count moves.
// The reel drawn so far is on the caller's screen before the pause.
void SleepToTick(Terminal& term) {
  if (term.line && !term.out.LocalMode) term.line->Flush();
  term.clock.SleepMs(term.clock.MsToNextSecond());
}

void ShowReel(Terminal& term, uint8_t symbol) {
  SetColor(term, 12);
  SendText(term, PadRight(kSlotSymbols[symbol], 7));
  SetColor(term, 14);
}

// Reel 1: drawn at once, shown when the seconds count has moved on.
uint8_t FirstReel(Terminal& term, RandomSource& random, int32_t start) {
  uint8_t symbol = static_cast<uint8_t>(random.Below(10));
  while (!Ticked(term, start)) SleepToTick(term);
  return symbol;
}

// Reels 2 and 3: drawn as the wait starts and again after every pause; the
// draw made once the seconds count has moved on counts.
uint8_t LaterReel(Terminal& term, RandomSource& random) {
  const int32_t start = CheckCarrier(term).used;
  for (;;) {
    uint8_t symbol = static_cast<uint8_t>(random.Below(10));
    if (Ticked(term, start)) return symbol;
    SleepToTick(term);
  }
}

void Settle(Terminal& term, AccountBook& book, int32_t payout) {
  if (payout == 0) {
    SettleGame(term, book, kPullCost, 0);
  } else {
    // The pull's cost comes out of the payout: a payout of 2 leaves the
    // balance as it was, one of 1 costs a minute that the jackpot gains.
    SettleGame(term, book, 0, payout - kPullCost);
  }
}

void ShowMenu(Terminal& term, const AccountRecord& account) {
  RandomSource& random = term.random;
  ShowRipScreen(term, "KVRSLOT");
  SetColor(term, 14);
  ClearScreen(term);
  PrintLine(term, "Welcome to the KAVRO Slot Machines!");
  NewLine(term);
  ShowBalance(term, account);
  NewLine(term);
  ShowJackpot(term);
  NewLine(term);
  if (!term.out.RipMode) {
    Reseed(term, random);
    SetColor(term, 15);
    PrintLine(term, "  <P>  Play the Slots!");
    PrintLine(term, "  <Q>  Quit to Previous");
    PrintLine(term, "  <?>  Help!");
    NewLine(term);
  }
  ShowTimeOn(term);
  SetColor(term, 15);
  SendText(term, "[**] SLOTS >");
}

// Single keys until one is handled or the term ends; the handled key, or
// nothing when the term ended first.
std::optional<uint8_t> MenuKey(Terminal& term, AccountBook& book) {
  while (!term.ExitNow) {
    WaitForInput(term);
    if (term.ExitNow) break;
    std::optional<uint8_t> key = TakeKey(term);
    if (!key) continue;
    switch (*key) {
      case 'Q':
        PrintLine(term, "Quit to Previous!");
        return key;
      case 'P':
        if (book.record().Minutes < kPullCost) break;
        PrintLine(term, "Pull!");
        PullLoop(term, book);
        return key;
      case '?':
        PrintLine(term, "Help!");
        SlotHelp(term);
        return key;
      case '^':
        ShowSystemInfo(term);
        return key;
      default:
        break;
    }
  }
  return std::nullopt;
}

}  // namespace

void SlotMachines(Terminal& term, AccountBook& book) {
  PrintLine(term, "Slot-Machines!");
  NewLine(term);
  if (book.record().Minutes < kPullCost) {
    PrintLine(term, "You must have more time deposited into your account");
    PrintLine(term, "in order to play on the Slot-Machines");
    PressEnter(term);
    return;
  }
  std::optional<uint8_t> key;
  do {
    ShowMenu(term, book.record());
    key = MenuKey(term, book);
  } while (key != 'Q' && !term.ExitNow);
}

bool PullLoop(Terminal& term, AccountBook& book) {
  RandomSource& random = term.random;
  bool again = false;
  do {
    Reseed(term, random);
    NewLine(term);
    SetColor(term, 11);
    SendText(term, "The dials spin and land on... ");
    int32_t start = CheckCarrier(term).used;
    SetColor(term, 14);
    SendText(term, "[");
    uint8_t r1 = FirstReel(term, random, start);
    ShowReel(term, r1);
    SendText(term, "|");
    uint8_t r2 = LaterReel(term, random);
    ShowReel(term, r2);
    SendText(term, "|");
    uint8_t r3 = LaterReel(term, random);
    ShowReel(term, r3);
    PrintLine(term, "]");

    int32_t payout = SlotPayout(term, r1, r2, r3);
    PrintLine(term, "You Win: " + NumberWithCommas(payout));
    Settle(term, book, payout);
    // The log is a file: its numbers are plain decimal, as the screen's are not.
    if (payout != 0) LogEvent(term, false, "SM: User just won " + IntToText(payout));
    SetColor(term, 11);
    PrintLine(term, "Account Total: " + NumberWithCommas(book.record().Minutes));

    SetColor(term, 2);
    SendText(term, "(" + IntToText(CheckCarrier(term).left / 60) + ") Do you wish to play again? ");
    RefreshStatusBar(term);
    again = AskYesNo(term, true);
  } while (again && !term.ExitNow && book.record().Minutes >= kPlayAgainMinimum);
  return again;
}

int32_t SlotPayout(Terminal& term, uint8_t r1, uint8_t r2, uint8_t r3) {
  if (r1 <= 3) {
    const int k = r1;
    if (r2 != k) return Win0(term, 2 * k);
    if (r3 != k) return Win0(term, 2 * k + 1);
    return Win1(term, k);
  }
  if (r1 < kLemmon) return r2 == r1 && r3 == r1 ? Win1(term, r1) : 0;
  if (r1 == kProduct && r2 == kProduct && r3 == kProduct) {
    int32_t jackpot = GetJackpot(term);
    SetJackpotWinner(term, term.caller.UserName);
    return jackpot;
  }
  return 0;
}

void SlotHelp(Terminal& term) {
  SetColor(term, 14);
  NewLine(term);
  NewLine(term);
  PrintLine(term, "The KAVRO Slot-Machines cost 2 minutes a pull.  Time is");
  PrintLine(term, "pulled out of your current account, and winnings are to");
  PrintLine(term, "and from the Jackpot.  You may play as much as you have");
  PrintLine(term, "time in your account.  The below explains the winnings:");
  NewLine(term);
  SetColor(term, 10);
  const std::string none = "  ---";
  for (int i = 0; i < 4; ++i) {
    const auto one = static_cast<uint8_t>(i);
    const auto left = static_cast<uint8_t>(2 * i);
    const auto right = static_cast<uint8_t>(2 * i + 1);
    auto three = [](uint8_t s) { return Bracketed(s) + Bracketed(s) + Bracketed(s); };
    SendText(term, IntToText(2 * i) + " " + Bracketed(one) + PadRight(none, 10) +
                       PadRight(none, 7) + "= " + PadRight(NumberWithCommas(Win0(term, 2 * i)), 6));
    PrintLine(term, IntToText(2 * i + 10) + " " + three(left) + "= " +
                        NumberWithCommas(Win1(term, left)));
    SendText(term, IntToText(2 * i + 1) + " " + Bracketed(one) + Bracketed(one) +
                       PadRight(none, 7) + "= " +
                       PadRight(NumberWithCommas(Win0(term, 2 * i + 1)), 6));
    PrintLine(term, IntToText(2 * i + 11) + " " + three(right) + "= " +
                        NumberWithCommas(Win1(term, right)));
  }
  NewLine(term);
  PrintLine(term,
            "  " + Bracketed(kProduct) + Bracketed(kProduct) + Bracketed(kProduct) + "= JACKPOT!");
  PressEnter(term);
}

}  // namespace kavro
