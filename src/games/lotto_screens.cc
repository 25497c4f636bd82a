// Each screen in the order the caller sees it; every text comes from
// games/lotto_texts.h and every decision from games/lotto_rules and
// games/lotto_flow. The generator is reseeded where the menu lines are
// prepared and at every letter draw; Lucky Guess's digit is not reseeded.
#include "games/lotto_screens.h"

#include "games/lotto_flow.h"
#include "games/lotto_texts.h"
#include "util/text.h"

namespace kavro {
namespace {

namespace t = lotto_text;

// Runs the lotto menu and its games through a LottoDoor. LottoAccess shows the menu, reads a
// command and hands control to a game or the help, until the caller quits or the visit ends. A
// game first turns away a low balance, then takes a pick, compares it with a draw, calls Settle
// once and waits for Enter. DailyLotto has no ante: ClaimVisitDay guards it and PayDaily pays it.
// The screens keep no state; the balance is read from the door, and the random sequence belongs to
// the generator passed along.
void Blink(LottoDoor& door, bool on) {
  if (door.AnsiMode()) door.SendText(on ? t::kBlinkOn : t::kBlinkOff);
}

// Blinking is switched off after the line so that it doesn't spread to later text. The colour
// stays light cyan, so whoever prints next in another colour must set it.
void Shout(LottoDoor& door, std::string_view text) {
  door.SetColor(t::kLightCyan);
  Blink(door, true);
  door.PrintLine(text);
  Blink(door, false);
}

// True means that the refusal has been shown and the game must return at once, before anything is
// drawn or settled. With an ante of 5, a balance of 4 is refused and 5 gets in.
bool TurnedAway(LottoDoor& door, const LottoPrizes& prizes, LottoGame game) {
  if (CanPlay(door.Account().Minutes, prizes, game)) return false;
  door.NewLine();
  door.PrintLine(t::kNotEnoughTime);
  door.PressEnter();
  return true;
}

// The text before the first amount takes the colour left by the caller, so light green has to be
// set before the call. Each line ends in light green again, ready for the next one.
void ShowPrizeTable(LottoDoor& door, const std::vector<PrizeLine>& table) {
  for (const PrizeLine& line : table) {
    door.SendText(t::kPrizeBefore);
    door.SetColor(t::kLightCyan);
    door.SendText(NumberWithCommas(line.amount));
    door.SetColor(t::kLightGreen);
    door.PrintLine(line.text);
  }
}

// The draw, each letter shown as it is drawn: light cyan when it used up a
// letter of the choice, cyan when not.
int ShowDraw(LottoDoor& door, RandomSource& random, std::string_view choice) {
  // The whole draw is finished here; the loop below just shows it and takes no more random
  // numbers.
  const LetterDraw draw = DrawAndMatch(choice, random, door.Now());
  for (std::size_t i = 0; i < draw.drawn.size(); ++i) {
    door.SetColor(t::kCyan);
    // Cyan has been sent already, so a match sends two colours in a row. The tests compare that
    // exact sequence.
    if (draw.matched[i]) door.SetColor(t::kLightCyan);
    door.SendText(std::string(1, draw.drawn[i]));
  }
  return draw.matches;
}

void ShowMenu(LottoDoor& door, RandomSource& random, const LottoPrizes& prizes) {
  door.ShowRipScreen(t::kRipMenu);
  door.SetColor(t::kYellow);
  door.ClearScreen();
  door.PrintLine(t::kWelcome);
  door.NewLine();
  door.ShowBalance();
  door.NewLine();
  door.ShowJackpot();
  door.NewLine();
  // With the reseed below, a text caller gets two for each pass of the menu and a RIP caller one.
  // The tests count them.
  random.Reseed(door.Now());
  if (!door.RipMode()) {
    random.Reseed(door.Now());  // once more as the lines are prepared
    door.SetColor(t::kWhite);
    for (const std::string& line : LottoMenuLines(prizes)) door.PrintLine(line);
    door.NewLine();
  }
  door.ShowTimeOn();
  door.SetColor(t::kWhite);
  door.SendText(t::kPrompt);
}

}  // namespace

void LottoAccess(LottoDoor& door, RandomSource& random, const LottoPrizes& prizes) {
  door.PrintLine(t::kTitle);
  door.NewLine();
  // Guards the menu as a whole, while each game checks its own ante. At the default antes a caller
  // with 1 minute sees the menu, but every game turns him away.
  if (!MayEnterLotto(door.Account().Minutes)) {
    door.PrintLine(t::kNeedTime1);
    door.PrintLine(t::kNeedTime2);
    door.PressEnter();
    return;
  }
  LottoCommand command;
  // The condition is tested after a pass, so the menu is shown once even when the visit is already
  // over.
  do {
    ShowMenu(door, random, prizes);
    command = ParseLottoCommand(door.EditField(2, false));
    switch (command) {
      case LottoCommand::kSuperLotto:
        SuperLotto(door, random, prizes);
        break;
      case LottoCommand::kLotto:
        Lotto(door, random, prizes);
        break;
      case LottoCommand::kLuckyGuess:
        LuckyGuess(door, random, prizes);
        break;
      case LottoCommand::kHelp:
        LottoHelp(door);
        break;
      case LottoCommand::kQuit:
      // Input that is no command falls through to the loop condition, and the menu is shown again.
      case LottoCommand::kNothing:
        break;
    }
  } while (command != LottoCommand::kQuit && !door.ExitNow());
}

void LuckyGuess(LottoDoor& door, RandomSource& random, const LottoPrizes& prizes) {
  if (TurnedAway(door, prizes, LottoGame::kLuckyGuess)) return;
  door.ShowRipScreen(t::kRipLuckyGuess);
  door.SetColor(t::kLightGreen);
  door.PrintLine(t::kPickANumber);
  door.SendText(t::kPickTheSame);
  door.SetColor(t::kLightCyan);
  door.SendText(NumberWithCommas(prizes.LGWIN));
  door.SetColor(t::kLightGreen);
  door.PrintLine(t::kMinutesBang);
  // Drawn before the guess is read, so the line saying that the computer has selected is true when
  // the caller sees it.
  const char digit = DrawDigit(random);
  door.SetColor(t::kYellow);
  door.PrintLine(t::kComputerSelected);
  door.SetColor(t::kWhite);
  door.SendText(t::kYourGuess);
  // Anything but a digit is filtered out, so the guess may be empty. It is still a play and costs
  // the ante, since an empty string can't equal the one-character digit below.
  const std::string guess = PlayedPick(door.EditText(1, false), 1, PickKind::kDigits);
  door.NewLine();
  door.SetColor(t::kLightGreen);
  door.SendText(t::kYouPicked);
  door.SetColor(t::kYellow);
  door.SendText(guess);
  door.SetColor(t::kLightGreen);
  door.SendText(t::kComputerPicked);
  door.SetColor(t::kYellow);
  door.SendText(std::string(1, digit));
  door.SetColor(t::kLightGreen);
  door.SendText(t::kPickedEnd);
  const bool guessed = guess == std::string(1, digit);
  // The win is announced before the settlement and the loss after it; the recorded screens in the
  // tests depend on this order.
  if (guessed) Shout(door, t::kYouWin);
  door.Settle(LuckyGuessResult(prizes, guessed));
  if (!guessed) door.PrintLine(t::kYouLost);
  door.PressEnter();
}

void Lotto(LottoDoor& door, RandomSource& random, const LottoPrizes& prizes) {
  if (TurnedAway(door, prizes, LottoGame::kLotto)) return;
  door.ShowRipScreen(t::kRipLotto);
  door.SetColor(t::kLightGreen);
  door.NewLine();
  door.PrintLine(t::kLottoTable);
  ShowPrizeTable(door, LottoPrizeTable(prizes));
  door.NewLine();
  door.SetColor(t::kWhite);
  door.SendText(t::kChooseLotto);
  // May be shorter than three letters: two letters get two draws and so at most two matches. An
  // empty pick draws nothing and loses the ante.
  const std::string choice =
      PlayedPick(door.EditText(kLottoLetters, true), kLottoLetters, PickKind::kLetters);
  door.SetColor(t::kLightGreen);
  door.SendText(t::kComputerChose);
  const int matches = ShowDraw(door, random, choice);
  door.SetColor(t::kLightGreen);
  door.SendText(GameMatchedText(matches));
  if (matches >= kLottoLetters) Shout(door, t::kGotAllThree);
  door.Settle(LottoResultFor(prizes, matches));
  door.PressEnter();
}

void SuperLotto(LottoDoor& door, RandomSource& random, const LottoPrizes& prizes) {
  if (TurnedAway(door, prizes, LottoGame::kSuperLotto)) return;
  door.ShowRipScreen(t::kRipSuperLotto);
  door.SetColor(t::kLightGreen);
  door.PrintLine(t::kSuperLottoTable);
  ShowPrizeTable(door, SuperLottoPrizeTable(prizes));
  door.PrintLine(t::kMatchAllFive);
  door.NewLine();
  door.SetColor(t::kWhite);
  door.SendText(t::kChooseSuperLotto);
  // The draw is as long as the pick, so only a full pick of five letters can reach the jackpot.
  const std::string choice = PlayedPick(door.EditText(kSuperLottoLetters, true),
                                        kSuperLottoLetters, PickKind::kLetters);
  door.SetColor(t::kLightGreen);
  door.SendText(t::kComputerChose);
  const int matches = ShowDraw(door, random, choice);
  door.SetColor(t::kLightGreen);
  door.SendText(GameMatchedText(matches));
  // Ends the line with the match count, so that the jackpot text starts on a line of its own.
  // Lotto sends no such line end.
  door.NewLine();
  if (matches >= kSuperLottoLetters) Shout(door, t::kJackpot);
  // For five matches the result has a prize of 0 and whole_jackpot set, so the door must take the
  // amount from the jackpot.
  door.Settle(SuperLottoResultFor(prizes, matches));
  door.PressEnter();
}

void LottoHelp(LottoDoor& door) {
  door.PrintLine(t::kHelpTitle);
  door.NewLine();
  door.ClearScreen();
  door.SetColor(t::kYellow);
  door.PrintLine(t::kHelpHeading);
  door.SetColor(t::kLightGreen);
  for (std::string_view line : t::kHelpLines) door.PrintLine(line);
  door.SetColor(t::kWhite);
  // A RIP caller gets an extra pause here, before the descriptions of the three games.
  if (door.RipMode()) door.PressEnter();
  door.PrintLine(t::kHelpLuckyGuess);
  door.SetColor(t::kLightGreen);
  door.PrintLine(t::kHelpLuckyGuessText);
  door.SetColor(t::kWhite);
  door.PrintLine(t::kHelpLotto);
  door.SetColor(t::kLightGreen);
  door.PrintLine(t::kHelpLottoText);
  door.SetColor(t::kWhite);
  door.PrintLine(t::kHelpSuperLotto);
  door.SetColor(t::kLightGreen);
  door.PrintLine(t::kHelpSuperLottoText1);
  door.PrintLine(t::kHelpSuperLottoText2);
  door.NewLine();
  door.PressEnter();
}

void DailyLotto(LottoDoor& door, RandomSource& random, const LottoPrizes& prizes, int today) {
  // The day is claimed before the question is asked, so declining uses up the offer as well.
  if (door.ClaimVisitDay(today)) {
    door.SetColor(t::kLightCyan);
    door.SendText(t::kDailyOffer);
    // The question comes first, so a visit that ends while it is open is noticed by ExitNow, and
    // nothing is drawn or paid.
    if (door.AskYesNo(false) && !door.ExitNow()) {
      door.ShowRipScreen(t::kRipLotto);
      door.SendText(t::kDailyChoice);
      const std::string choice = PlayedPick(door.EditText(kDailyLottoLetters, true),
                                            kDailyLottoLetters, PickKind::kLetters);
      door.SetColor(t::kWhite);
      door.SendText(t::kWinningSelection);
      const int matches = ShowDraw(door, random, choice);
      door.SetColor(t::kWhite);
      door.PrintLine(DailyMatchedText(matches));
      door.SetColor(t::kLightCyan);
      door.PrintLine(DailyLottoResultLine(prizes, matches));
      // Skipped without a match, when there is nothing to pay. No ante is charged and no balance
      // is checked, so a caller with 0 minutes may play.
      if (matches > 0) door.PayDaily(DailyLottoPrize(prizes, matches));
      door.PressEnter();
    }
  }
}

}  // namespace kavro
