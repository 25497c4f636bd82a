// The slot machine. Each reel stops at the next tick of the visit's seconds
// count; the wait sleeps to that tick instead of spinning, and reels 2 and
// 3 are drawn again when it ends, so the symbol shown is the one drawn as
// the reel stops.
#include "games/slots.h"

#include <string>

#include "core/info_screens.h"
#include "core/main_menu.h"
#include "games/jackpot.h"
#include "log/activity_log.h"
#include "term/input.h"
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
int32_t Win0(const Visit& visit, int digit) { return visit.settings.WIN[digit]; }
int32_t Win1(const Visit& visit, int digit) { return visit.settings.WIN[8 + digit]; }

// Pads on the right, never cuts.
std::string PadRight(std::string_view text, std::size_t width) {
  std::string padded(text);
  if (padded.size() < width) padded.resize(width, ' ');
  return padded;
}

std::string Bracketed(uint8_t symbol) {
  return PadRight("[" + std::string(kSlotSymbols[symbol]) + "]", 10);
}

void Reseed(Visit& visit, RandomSource& random) { random.Reseed(visit.clock.Now()); }

bool Ticked(Visit& visit, int32_t start) {
  return visit.ExitNow || CheckCarrier(visit).used > start;
}

// Sleeps to the next whole second, the earliest the seconds count moves.
void SleepToTick(Visit& visit) { visit.clock.SleepMs(visit.clock.MsToNextSecond()); }

void ShowReel(Visit& visit, uint8_t symbol) {
  SetColor(visit, 12);
  SendText(visit, PadRight(kSlotSymbols[symbol], 7));
  SetColor(visit, 14);
}

// Reel 1: drawn at once, shown when the seconds count has moved on.
uint8_t FirstReel(Visit& visit, RandomSource& random, int32_t start) {
  uint8_t symbol = static_cast<uint8_t>(random.Below(10));
  while (!Ticked(visit, start)) SleepToTick(visit);
  return symbol;
}

// Reels 2 and 3: drawn as the wait starts and again after every pause; the
// draw made once the seconds count has moved on counts.
uint8_t LaterReel(Visit& visit, RandomSource& random) {
  const int32_t start = CheckCarrier(visit).used;
  for (;;) {
    uint8_t symbol = static_cast<uint8_t>(random.Below(10));
    if (Ticked(visit, start)) return symbol;
    SleepToTick(visit);
  }
}

void Settle(Visit& visit, int32_t payout) {
  if (payout == 0) {
    SettleGame(visit, kPullCost, 0);
  } else {
    // The pull's cost comes out of the payout: a payout of 2 leaves the
    // balance as it was, one of 1 costs a minute that the jackpot gains.
    SettleGame(visit, 0, payout - kPullCost);
  }
}

void ShowMenu(Visit& visit, RandomSource& random) {
  ShowRipScreen(visit, "KVRSLOT");
  SetColor(visit, 14);
  ClearScreen(visit);
  PrintLine(visit, "Welcome to the KAVRO Slot Machines!");
  NewLine(visit);
  ShowBalance(visit);
  NewLine(visit);
  ShowJackpot(visit);
  NewLine(visit);
  if (!visit.out.RipMode) {
    Reseed(visit, random);
    SetColor(visit, 15);
    PrintLine(visit, "  <P>  Play the Slots!");
    PrintLine(visit, "  <Q>  Quit to Previous");
    PrintLine(visit, "  <?>  Help!");
    NewLine(visit);
  }
  ShowTimeOn(visit);
  SetColor(visit, 15);
  SendText(visit, "[**] SLOTS >");
}

// Single keys until one is handled or the visit ends; the handled key, or
// nothing when the visit ended first.
std::optional<uint8_t> MenuKey(Visit& visit, RandomSource& random) {
  while (!visit.ExitNow) {
    WaitForInput(visit);
    if (visit.ExitNow) break;
    std::optional<uint8_t> key = TakeKey(visit);
    if (!key) continue;
    switch (*key) {
      case 'Q':
        PrintLine(visit, "Quit to Previous!");
        return key;
      case 'P':
        if (visit.account.Minutes < kPullCost) break;
        PrintLine(visit, "Pull!");
        PullLoop(visit, random);
        return key;
      case '?':
        PrintLine(visit, "Help!");
        SlotHelp(visit);
        return key;
      case '^':
        ShowSystemInfo(visit);
        return key;
      default:
        break;
    }
  }
  return std::nullopt;
}

}  // namespace

void SlotMachines(Visit& visit) { SlotMachines(visit, DoorRandom()); }

void SlotMachines(Visit& visit, RandomSource& random) {
  PrintLine(visit, "Slot-Machines!");
  NewLine(visit);
  if (visit.account.Minutes < kPullCost) {
    PrintLine(visit, "You must have more time deposited into your account");
    PrintLine(visit, "in order to play on the Slot-Machines");
    PressEnter(visit);
    return;
  }
  std::optional<uint8_t> key;
  do {
    ShowMenu(visit, random);
    key = MenuKey(visit, random);
  } while (key != 'Q' && !visit.ExitNow);
}

bool PullLoop(Visit& visit, RandomSource& random) {
  bool again = false;
  do {
    Reseed(visit, random);
    NewLine(visit);
    SetColor(visit, 11);
    SendText(visit, "The dials spin and land on... ");
    int32_t start = CheckCarrier(visit).used;
    SetColor(visit, 14);
    SendText(visit, "[");
    uint8_t r1 = FirstReel(visit, random, start);
    ShowReel(visit, r1);
    SendText(visit, "|");
    uint8_t r2 = LaterReel(visit, random);
    ShowReel(visit, r2);
    SendText(visit, "|");
    uint8_t r3 = LaterReel(visit, random);
    ShowReel(visit, r3);
    PrintLine(visit, "]");

    int32_t payout = SlotPayout(visit, r1, r2, r3);
    PrintLine(visit, "You Win: " + NumberWithCommas(payout));
    Settle(visit, payout);
    // The log is a file: its numbers are plain decimal, as the screen's are not.
    if (payout != 0) LogEvent(visit, false, "SM: User just won " + IntToText(payout));
    SetColor(visit, 11);
    PrintLine(visit, "Account Total: " + NumberWithCommas(visit.account.Minutes));

    SetColor(visit, 2);
    SendText(visit,
             "(" + IntToText(CheckCarrier(visit).left / 60) + ") Do you wish to play again? ");
    RefreshStatusBar(visit);
    again = AskYesNo(visit, true);
  } while (again && !visit.ExitNow && visit.account.Minutes >= kPlayAgainMinimum);
  return again;
}

int32_t SlotPayout(Visit& visit, uint8_t r1, uint8_t r2, uint8_t r3) {
  if (r1 <= 3) {
    const int k = r1;
    if (r2 != k) return Win0(visit, 2 * k);
    if (r3 != k) return Win0(visit, 2 * k + 1);
    return Win1(visit, k);
  }
  if (r1 < kLemmon) return r2 == r1 && r3 == r1 ? Win1(visit, r1) : 0;
  if (r1 == kProduct && r2 == kProduct && r3 == kProduct) {
    int32_t jackpot = GetJackpot(visit);
    SetJackpotWinner(visit, visit.caller.UserName);
    return jackpot;
  }
  return 0;
}

void SlotHelp(Visit& visit) {
  SetColor(visit, 14);
  NewLine(visit);
  NewLine(visit);
  PrintLine(visit, "The KAVRO Slot-Machines cost 2 minutes a pull.  Time is");
  PrintLine(visit, "pulled out of your current account, and winnings are to");
  PrintLine(visit, "and from the Jackpot.  You may play as much as you have");
  PrintLine(visit, "time in your account.  The below explains the winnings:");
  NewLine(visit);
  SetColor(visit, 10);
  const std::string none = "  ---";
  for (int i = 0; i < 4; ++i) {
    const auto one = static_cast<uint8_t>(i);
    const auto left = static_cast<uint8_t>(2 * i);
    const auto right = static_cast<uint8_t>(2 * i + 1);
    auto three = [](uint8_t s) { return Bracketed(s) + Bracketed(s) + Bracketed(s); };
    SendText(visit, IntToText(2 * i) + " " + Bracketed(one) + PadRight(none, 10) +
                        PadRight(none, 7) + "= " +
                        PadRight(NumberWithCommas(Win0(visit, 2 * i)), 6));
    PrintLine(visit, IntToText(2 * i + 10) + " " + three(left) + "= " +
                         NumberWithCommas(Win1(visit, left)));
    SendText(visit, IntToText(2 * i + 1) + " " + Bracketed(one) + Bracketed(one) +
                        PadRight(none, 7) + "= " +
                        PadRight(NumberWithCommas(Win0(visit, 2 * i + 1)), 6));
    PrintLine(visit, IntToText(2 * i + 11) + " " + three(right) + "= " +
                         NumberWithCommas(Win1(visit, right)));
  }
  NewLine(visit);
  PrintLine(visit,
            "  " + Bracketed(kProduct) + Bracketed(kProduct) + Bracketed(kProduct) + "= JACKPOT!");
  PressEnter(visit);
}

}  // namespace kavro
