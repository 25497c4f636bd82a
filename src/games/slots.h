// The slot machine: three reels of ten symbols at 2 minutes a pull, paid
// by the configurable WIN table from the shared jackpot; three product
// symbols win the jackpot itself.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "storage/account_record.h"
#include "term/terminal.h"

namespace kavro {

constexpr int32_t kPullCost = 2;

// The reel symbols, 0-9, at most 7 characters each.
extern const std::array<std::string_view, 10> kSlotSymbols;

// The slots menu, drawing on the terminal's source of chance.
void SlotMachines(Terminal& term, AccountRecord& account);
// Pulls until the caller declines (or the balance or the visit runs out);
// the last answer to "play again".
bool PullLoop(Terminal& term, AccountRecord& account);
// What reels r1, r2, r3 (0-9) pay; three product symbols pay the jackpot
// and make the caller its last winner.
int32_t SlotPayout(Terminal& term, uint8_t r1, uint8_t r2, uint8_t r3);
void SlotHelp(Terminal& term);

}  // namespace kavro
