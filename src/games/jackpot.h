// The jackpot as the games use it: the pool of minutes every game of every
// node pays from and into, with the name of its last winner. Nothing of it
// is kept in memory: every operation is a transaction on KAVRO.LTO
// (storage/transaction), alone or with the caller's record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/account_book.h"
#include "storage/jackpot_codec.h"
#include "storage/jackpot_record.h"
#include "term/terminal.h"

namespace kavro {

// FPATH + "KAVRO.LTO".
std::string JackpotPath(const Terminal& term);

// The jackpot as it counts while KAVRO.LTO holds no record: JKPOT, won
// last by nobody known.
JackpotRecord JackpotDefaults(const Terminal& term);

// The jackpot, never below JKPOT (a lower one is raised in the file, which
// is created on first use). The last winner's name goes to *winner. A file
// this node may only read is shown as it is, raised to the floor on the
// screen alone.
int32_t GetJackpot(Terminal& term, std::string* winner = nullptr);
// Each of these changes the jackpot alone, as a settlement does (a record
// another node holds is waited for; a file that cannot be written ends the
// visit with nothing moved). Adds the LRATE share of a lost ante, rounded
// half away from zero.
void AddToJackpot(Terminal& term, int32_t ante);
// Takes a win out of the jackpot; amount is lowered to what it could pay,
// and a jackpot paid out whole starts again at JKPOT.
void PayFromJackpot(Terminal& term, int32_t& amount);
// The name is stored cut to 30 characters; the jackpot is left alone.
void SetJackpotWinner(Terminal& term, std::string_view name);
// The one rule by which a game changes the caller's minutes and the
// jackpot. A win of 0 is a lost game: the caller loses `loss` and the
// jackpot gains its share. Otherwise the caller gains what the jackpot can
// pay of `win`, and the jackpot gives exactly that.
void SettleGame(Terminal& term, AccountBook& book, int32_t loss, int32_t win);
// "The current jackpot is ..." and "The last jackpot winner was ...".
void ShowJackpot(Terminal& term);

}  // namespace kavro
