// Every text the caller sees in the Lotto Access menu, its three games,
// its help and the daily lotto, character for character (the spelling
// included); the screens take them from here only.
#pragma once

#include <string_view>

namespace kavro::lotto_text {

// The Lotto Access menu.
constexpr std::string_view kTitle = "Lotto!";
// One sentence in two pieces with no space at the join, so they belong on separate lines; run
// together they would read "orderto".
constexpr std::string_view kNeedTime1 = "You must have time deposited into your account in order";
constexpr std::string_view kNeedTime2 = "to participate in the Lotto!";
constexpr std::string_view kRipMenu = "KVRLOTT";
constexpr std::string_view kWelcome = "Welcome to the KAVRO Lotto Access!";
// The bracket opened here is closed by the text after the ante: 15 gives "[15 Min. Ante]   (Win
// the Jackpot!)". This and the two openings below are padded to 24 characters, which keeps the
// brackets in one column.
constexpr std::string_view kMenuSuperLotto = "  <SL>  Super Lotto    [";  // ante
constexpr std::string_view kMenuSuperLottoAfter = " Min. Ante]   (Win the Jackpot!)";
constexpr std::string_view kMenuLotto = "  <LO>  Lotto          [";
constexpr std::string_view kMenuLuckyGuess = "  <LG>  Lucky Guess    [";
// The plain ending, without the jackpot remark that the Super Lotto line carries.
constexpr std::string_view kMenuAnteAfter = " Min. Ante]";
constexpr std::string_view kMenuQuit = "  <QP>  Quit to Previous (Main menu)";
constexpr std::string_view kMenuHelp = "  <HE>  Help!";
constexpr std::string_view kPrompt = "[**] LOTTO ACCESS ";

// Every game.
constexpr std::string_view kNotEnoughTime = "You don't have enough time in your account!";
// ANSI escape that starts blinking text.
constexpr std::string_view kBlinkOn = "\x1b[5m";
// Resets every attribute, not just the blinking, so a colour set earlier has to be set again after
// it.
constexpr std::string_view kBlinkOff = "\x1b[0m";
// Opens a bracket that the match texts below close: a prize of 10 gives " [10] minutes for one
// match!". Splitting there lets the number alone change colour.
constexpr std::string_view kPrizeBefore = " [";  // then the prize in colour 11

// Lucky Guess.
constexpr std::string_view kRipLuckyGuess = "09LOTTO";
constexpr std::string_view kPickANumber = "Pick a number between 0 and 9.";
// The trailing space here and the leading one in kMinutesBang surround the prize: "and win 80
// minutes!".
constexpr std::string_view kPickTheSame = "Pick the same one the computer picked and win ";
constexpr std::string_view kMinutesBang = " minutes!";
constexpr std::string_view kComputerSelected = "The computer has selected.";
constexpr std::string_view kYourGuess = "Your guess is ";
// Built from three pieces around two digits: "You picked [4] and the computer picked [7].  ". The
// two blanks at the end leave room for the verdict on the same line.
constexpr std::string_view kYouPicked = "You picked [";
constexpr std::string_view kComputerPicked = "] and the computer picked [";
constexpr std::string_view kPickedEnd = "].  ";
constexpr std::string_view kYouWin = "YOU WIN!!!";
constexpr std::string_view kYouLost = "Sorry, you lost.";

// Lotto.
constexpr std::string_view kRipLotto = "AZLOTTO";
constexpr std::string_view kLottoTable = "LOTTO: Chose 3 letters, and win the following: ";
constexpr std::string_view kOneMatch = "] minutes for one match!";
constexpr std::string_view kTwoMatches = "] minutes for two matches!";
constexpr std::string_view kAllThree = "] minutes for matching all three!";
constexpr std::string_view kChooseLotto = "Choose your 3 Lotto letters ";
// With kMatchedBefore and kMatchedAfter this makes "The computer chose [ABC].  2 Matched."
constexpr std::string_view kComputerChose = "The computer chose [";
constexpr std::string_view kMatchedBefore = "].  ";  // then the matches
constexpr std::string_view kMatchedAfter = " Matched.";
constexpr std::string_view kGotAllThree = "YOU GOT ALL THREE!!!";

// Super Lotto.
constexpr std::string_view kRipSuperLotto = "azlotto";
constexpr std::string_view kSuperLottoTable =
    "SUPER LOTTO: Chose 5 letters, and win the following: ";
// SLWN holds four prizes, but only the endings for three and four matches stand here; those for
// one and two are worded among the Lotto texts.
constexpr std::string_view kThreeMatches = "] minutes for three matches!";
constexpr std::string_view kFourMatches = "] minutes for four matches!";
// Has no bracket to close, since five matches pay whatever the jackpot holds and not a configured
// prize.
constexpr std::string_view kMatchAllFive = " MATCH ALL FIVE AND WIN THE JACKPOT!!! ";
constexpr std::string_view kChooseSuperLotto = "Choose your Super Lotto 5 letters ";
// The settlement tests expect these same words in the log line of a jackpot win.
constexpr std::string_view kJackpot = "*** JACKPOT ***";

// The help.
constexpr std::string_view kHelpTitle = "Help!";
constexpr std::string_view kHelpHeading = "Lotto Access Help!";
// The array takes its length from the list, so a line can be added without changing a count. Its
// last lines state the rule the settlement keeps: a prize of 80 against a jackpot of 60 pays 60.
constexpr std::string_view kHelpLines[] = {
    "The Lotto Access section allows you to play several different games",
    "of chance to allow you to increase the time you have w/o waiting for",
    "interest to build up in either the Money Market Account or Group",
    "Group Accounts.  The three games have an 'ANTE' attached to them.",
    "This is the amount time you need in your Account to play, and the amount.",
    "you will forfeit if you lose the game.  All winings and losses are taken",
    "from and to the Jackpot, so if you win 100 minutes, and the jackpot only",
    "has 50 minutes, that's all you win.",
};
constexpr std::string_view kHelpLuckyGuess = "Lucky Guess: ";
constexpr std::string_view kHelpLuckyGuessText =
    "In this game, you choose a number between 0 and 9.";
// Ends at the colon, while the labels of the other two games carry a space after it.
constexpr std::string_view kHelpLotto = "Lotto:";
constexpr std::string_view kHelpLottoText =
    "In this game, you choose three letters and get paid as per match.";
constexpr std::string_view kHelpSuperLotto = "Super Lotto: ";
// Continued by kHelpSuperLottoText2 with no space at the join, so the two are separate lines.
constexpr std::string_view kHelpSuperLottoText1 =
    "Similar to Lotto, but you must choose 5 letters, and you could win";
constexpr std::string_view kHelpSuperLottoText2 = "the entire Jackpot!";

// The daily lotto.
constexpr std::string_view kDailyOffer = "Do you want to participate in the Daily Lotto? ";
constexpr std::string_view kDailyChoice = "Enter your 4 letter choice: ";
// Gives "The winning selection was : [ABCD]  2 matched." The pieces differ from Lotto's in the
// full stop after the bracket and the capital M, so the two sets cannot be exchanged.
constexpr std::string_view kWinningSelection = "The winning selection was : [";
constexpr std::string_view kDailyMatchedBefore = "]  ";  // then the matches
constexpr std::string_view kDailyMatchedAfter = " matched.";
constexpr std::string_view kDailyNothing = "Sorry, you did not win anything today.";
// With a prize of 20 this reads "You won 20 minutes!".
constexpr std::string_view kDailyWonBefore = "You won ";  // then DLOTn
constexpr std::string_view kDailyWonAfter = " minutes!";

// Colours of the lotto screens.
constexpr int kCyan = 3;
constexpr int kLightGreen = 10;
constexpr int kLightCyan = 11;
constexpr int kYellow = 14;
constexpr int kWhite = 15;

}  // namespace kavro::lotto_text
