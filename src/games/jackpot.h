// KAVRO.LTO: the pool of minutes every game of every node pays from and
// into, with the name of its last winner. Nothing of it is kept in memory:
// every operation reads the file and writes it back at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/account_record.h"
#include "term/terminal.h"

namespace kavro {

constexpr std::size_t kJackpotRecordSize = 35;
constexpr std::size_t kJackpotNameLength = 30;

// The file's one record: a signed 32-bit jackpot, little-endian, then the
// winner's name as a length byte and 30 characters.
struct JackpotRecord {
  int32_t Jackpot = 0;
  std::string WinnerName;
};

void EncodeJackpot(const JackpotRecord& record, uint8_t* bytes);
JackpotRecord DecodeJackpot(const uint8_t* bytes);

// FPATH + "KAVRO.LTO".
std::string JackpotPath(const Terminal& term);

// The jackpot, never below JKPOT (a lower one is raised in the file, which
// is created on first use). The last winner's name goes to *winner.
int32_t GetJackpot(Terminal& term, std::string* winner = nullptr);
// Adds the LRATE share of a lost ante, rounded half away from zero.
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
void SettleGame(Terminal& term, AccountRecord& account, int32_t loss, int32_t win);
// "The current jackpot is ..." and "The last jackpot winner was ...".
void ShowJackpot(Terminal& term);

}  // namespace kavro
