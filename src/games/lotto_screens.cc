// Each screen in the order the caller sees it; every text comes from
// games/lotto_texts.h and every decision from games/lotto_rules and
// games/lotto_flow. The generator is reseeded where the menu lines are
// prepared and at every letter draw; Lucky Guess's digit is not reseeded.
#include "games/lotto_screens.h"

#include "games/daily_lotto.h"
#include "games/jackpot.h"
#include "games/lotto_flow.h"
#include "games/lotto_settle.h"
#include "games/lotto_texts.h"
#include "term/screen/balance_block.h"
#include "term/screen/info_screens.h"
#include "term/screen/output.h"
#include "term/screen/prompts.h"
#include "util/clock.h"
#include "util/text.h"

namespace kavro {
namespace {

namespace t = lotto_text;

// Without AnsiMode nothing is sent, so a caller on a plain terminal gets no stray escape codes.
void Blink(Terminal& term, bool on) {
  if (term.out.AnsiMode) SendText(term, on ? t::kBlinkOn : t::kBlinkOff);
}

// Blinking is switched off after the line has gone out; left on, it would carry over to whatever
// is printed next.
void Shout(Terminal& term, std::string_view text) {
  SetColor(term, t::kLightCyan);
  Blink(term, true);
  PrintLine(term, text);
  Blink(term, false);
}

// True means the game must not start: the notice has been shown and Enter awaited, so the game
// just returns. No ante is taken here; that waits for the settlement after the draw. A balance
// equal to the ante may play, so with an ante of 15 a balance of 15 goes on and 14 is turned away.
bool TurnedAway(Terminal& term, AccountBook& book, const LottoPrizes& prizes, LottoGame game) {
  if (CanPlay(book.record().Minutes, prizes, game)) return false;
  NewLine(term);
  PrintLine(term, t::kNotEnoughTime);
  PressEnter(term);
  return true;
}

// Three pieces make one line, because the colour changes around the amount. The text brings its
// own closing bracket: an amount of 10 gives " [10] minutes for one match!".
void ShowPrizeTable(Terminal& term, const std::vector<PrizeLine>& table) {
  for (const PrizeLine& line : table) {
    SendText(term, t::kPrizeBefore);
    SetColor(term, t::kLightCyan);
    SendText(term, NumberWithCommas(line.amount));
    SetColor(term, t::kLightGreen);
    PrintLine(term, line.text);
  }
}

// The draw, each letter shown as it is drawn: light cyan when it used up a
// letter of the choice, cyan when not.
int ShowDraw(Terminal& term, std::string_view choice) {
  // The whole draw and its matching are done before the first letter is sent; the loop below just
  // displays them. For the choice ABA and a draw of AAA, the first two letters use up both A's and
  // the third finds none left, giving 2 matches.
  const LetterDraw draw = DrawAndMatch(choice, term.random, term.clock.Now());
  // The bound is the number of letters drawn, which follows the length of the choice; matched has
  // five entries whatever was drawn. An empty choice shows nothing and returns 0.
  for (std::size_t i = 0; i < draw.drawn.size(); ++i) {
    SetColor(term, t::kCyan);
    // Cyan goes out before every letter, so the highlight of a matched letter does not spill over
    // to the next one.
    if (draw.matched[i]) SetColor(term, t::kLightCyan);
    SendText(term, std::string(1, draw.drawn[i]));
  }
  return draw.matches;
}

// Runs again before every command, so the balance and jackpot lines follow what the last game
// settled. In RIP mode the text menu is left out, but the balance, jackpot, time and prompt are
// still sent.
void ShowMenu(Terminal& term, AccountBook& book, const LottoPrizes& prizes) {
  ShowRipScreen(term, t::kRipMenu);
  SetColor(term, t::kYellow);
  ClearScreen(term);
  PrintLine(term, t::kWelcome);
  NewLine(term);
  ShowBalance(term, book.record());
  NewLine(term);
  ShowJackpot(term);
  NewLine(term);
  // Done in RIP mode too. Lucky Guess draws its digit without reseeding, so it depends on the seed
  // set here.
  term.random.Reseed(term.clock.Now());
  if (!term.out.RipMode) {
    term.random.Reseed(term.clock.Now());  // once more as the lines are prepared
    SetColor(term, t::kWhite);
    for (const std::string& line : LottoMenuLines(prizes)) PrintLine(term, line);
    NewLine(term);
  }
  ShowTimeOn(term);
  SetColor(term, t::kWhite);
  SendText(term, t::kPrompt);
}

}  // namespace

void LottoAccess(Terminal& term, AccountBook& book) {
  const LottoPrizes prizes = LottoPrizesOf(term.settings);
  PrintLine(term, t::kTitle);
  NewLine(term);
  // Checked once, on entry. A balance of 3 gets in although the default antes are all higher, and
  // TurnedAway then refuses each game. A balance that falls to 0 during play does not close the
  // menu.
  if (!MayEnterLotto(book.record().Minutes)) {
    PrintLine(term, t::kNeedTime1);
    PrintLine(term, t::kNeedTime2);
    PressEnter(term);
    return;
  }
  // Declared outside the loop body because the loop's condition reads it.
  LottoCommand command;
  do {
    ShowMenu(term, book, prizes);
    command = ParseLottoCommand(EditField(term, 2, false));
    switch (command) {
      case LottoCommand::kSuperLotto:
        SuperLotto(term, book);
        break;
      case LottoCommand::kLotto:
        Lotto(term, book);
        break;
      case LottoCommand::kLuckyGuess:
        LuckyGuess(term, book);
        break;
      case LottoCommand::kHelp:
        LottoHelp(term);
        break;
      case LottoCommand::kQuit:
      // The break leaves the switch alone: quitting is decided by the loop's condition, while an
      // unknown command brings the menu up again.
      case LottoCommand::kNothing:
        break;
    }
  } while (command != LottoCommand::kQuit && !term.ExitNow);
}

void LuckyGuess(Terminal& term, AccountBook& book) {
  const LottoPrizes prizes = LottoPrizesOf(term.settings);
  if (TurnedAway(term, book, prizes, LottoGame::kLuckyGuess)) return;
  ShowRipScreen(term, t::kRipLuckyGuess);
  SetColor(term, t::kLightGreen);
  PrintLine(term, t::kPickANumber);
  SendText(term, t::kPickTheSame);
  SetColor(term, t::kLightCyan);
  SendText(term, NumberWithCommas(prizes.LGWIN));
  SetColor(term, t::kLightGreen);
  PrintLine(term, t::kMinutesBang);
  // The digit is fixed before the caller types, so the guess cannot influence it.
  const char digit = DrawDigit(term.random);
  SetColor(term, t::kYellow);
  PrintLine(term, t::kComputerSelected);
  SetColor(term, t::kWhite);
  SendText(term, t::kYourGuess);
  // Anything but a digit is dropped, so the guess may be empty.
  const std::string guess = PlayedPick(EditText(term, 1, false), 1, PickKind::kDigits);
  NewLine(term);
  SetColor(term, t::kLightGreen);
  SendText(term, t::kYouPicked);
  SetColor(term, t::kYellow);
  SendText(term, guess);
  SetColor(term, t::kLightGreen);
  SendText(term, t::kComputerPicked);
  SetColor(term, t::kYellow);
  SendText(term, std::string(1, digit));
  SetColor(term, t::kLightGreen);
  SendText(term, t::kPickedEnd);
  // Comparing whole strings lets an empty guess count as a loss, with no character of it being
  // read.
  const bool guessed = guess == std::string(1, digit);
  if (guessed) Shout(term, t::kYouWin);
  // Called for both outcomes, since the ante is charged here on a loss. At the defaults a wrong
  // guess costs 5, and a right one costs nothing and asks the jackpot for 15.
  SettleLotto(term, book, LuckyGuessResult(prizes, guessed));
  if (!guessed) PrintLine(term, t::kYouLost);
  PressEnter(term);
}

void Lotto(Terminal& term, AccountBook& book) {
  const LottoPrizes prizes = LottoPrizesOf(term.settings);
  if (TurnedAway(term, book, prizes, LottoGame::kLotto)) return;
  ShowRipScreen(term, t::kRipLotto);
  SetColor(term, t::kLightGreen);
  NewLine(term);
  PrintLine(term, t::kLottoTable);
  ShowPrizeTable(term, LottoPrizeTable(prizes));
  NewLine(term);
  SetColor(term, t::kWhite);
  SendText(term, t::kChooseLotto);
  // Fewer than three letters are still played, with as many draws as letters.
  const std::string choice =
      PlayedPick(EditText(term, kLottoLetters, true), kLottoLetters, PickKind::kLetters);
  SetColor(term, t::kLightGreen);
  SendText(term, t::kComputerChose);
  const int matches = ShowDraw(term, choice);
  SetColor(term, t::kLightGreen);
  SendText(term, GameMatchedText(matches));
  // There is one draw for each letter of the pick, so a shortened pick can never get here.
  if (matches >= kLottoLetters) Shout(term, t::kGotAllThree);
  // At the defaults no match costs the ante of 10, and two matches ask the jackpot for 15.
  SettleLotto(term, book, LottoResultFor(prizes, matches));
  PressEnter(term);
}

void SuperLotto(Terminal& term, AccountBook& book) {
  const LottoPrizes prizes = LottoPrizesOf(term.settings);
  if (TurnedAway(term, book, prizes, LottoGame::kSuperLotto)) return;
  ShowRipScreen(term, t::kRipSuperLotto);
  SetColor(term, t::kLightGreen);
  PrintLine(term, t::kSuperLottoTable);
  ShowPrizeTable(term, SuperLottoPrizeTable(prizes));
  // Five matches get a line of their own because their prize is the whole jackpot, not one of the
  // four configured amounts.
  PrintLine(term, t::kMatchAllFive);
  NewLine(term);
  SetColor(term, t::kWhite);
  SendText(term, t::kChooseSuperLotto);
  const std::string choice = PlayedPick(EditText(term, kSuperLottoLetters, true),
                                        kSuperLottoLetters, PickKind::kLetters);
  SetColor(term, t::kLightGreen);
  SendText(term, t::kComputerChose);
  const int matches = ShowDraw(term, choice);
  SetColor(term, t::kLightGreen);
  SendText(term, GameMatchedText(matches));
  NewLine(term);
  if (matches >= kSuperLottoLetters) Shout(term, t::kJackpot);
  // Five matches take the whole jackpot and charge no ante: a balance of 15 and a jackpot of 1,234
  // end as 1,249 in the account, with the jackpot started again at its floor.
  SettleLotto(term, book, SuperLottoResultFor(prizes, matches));
  PressEnter(term);
}

void LottoHelp(Terminal& term) {
  PrintLine(term, t::kHelpTitle);
  NewLine(term);
  ClearScreen(term);
  SetColor(term, t::kYellow);
  PrintLine(term, t::kHelpHeading);
  SetColor(term, t::kLightGreen);
  for (std::string_view line : t::kHelpLines) PrintLine(term, line);
  SetColor(term, t::kWhite);
  // RIP callers pause between the general lines and the rules of the games; others read on to the
  // Enter at the end.
  if (term.out.RipMode) PressEnter(term);
  PrintLine(term, t::kHelpLuckyGuess);
  SetColor(term, t::kLightGreen);
  PrintLine(term, t::kHelpLuckyGuessText);
  SetColor(term, t::kWhite);
  PrintLine(term, t::kHelpLotto);
  SetColor(term, t::kLightGreen);
  PrintLine(term, t::kHelpLottoText);
  SetColor(term, t::kWhite);
  PrintLine(term, t::kHelpSuperLotto);
  SetColor(term, t::kLightGreen);
  PrintLine(term, t::kHelpSuperLottoText1);
  PrintLine(term, t::kHelpSuperLottoText2);
  NewLine(term);
  PressEnter(term);
}

void DailyLotto(Terminal& term, AccountBook& book) {
  const LottoPrizes prizes = LottoPrizesOf(term.settings);
  // The day is recorded before the offer is made, so declining or hanging up uses it up as well.
  // When the caller is on two nodes, the one that records the day first makes the offer and the
  // other skips it.
  if (SettleVisitDay(term, book, DayNumber(term.clock))) {
    SetColor(term, t::kLightCyan);
    SendText(term, t::kDailyOffer);
    // ExitNow is tested after the answer, as the visit may end while the question is waiting.
    if (AskYesNo(term, false) && !term.ExitNow) {
      ShowRipScreen(term, t::kRipLotto);
      SendText(term, t::kDailyChoice);
      const std::string choice = PlayedPick(EditText(term, kDailyLottoLetters, true),
                                            kDailyLottoLetters, PickKind::kLetters);
      SetColor(term, t::kWhite);
      SendText(term, t::kWinningSelection);
      const int matches = ShowDraw(term, choice);
      SetColor(term, t::kWhite);
      PrintLine(term, DailyMatchedText(matches));
      SetColor(term, t::kLightCyan);
      PrintLine(term, DailyLottoResultLine(prizes, matches));
      // The house pays this prize, so the jackpot stays as it is, and no ante is charged when
      // nothing matches. A pick of two letters can match twice at most, for 5 minutes at the
      // defaults.
      if (matches > 0) PayDailyLotto(term, book, DailyLottoPrize(prizes, matches));
      PressEnter(term);
    }
  }
}

}  // namespace kavro
