// The jackpot's rules over KAVRO.LTO: the floor, the LRATE share of a lost
// ante, what a win can take; each change one transaction on the file's one
// record (storage/transaction), with the caller's record when a game
// settles, so two nodes never lose each other's updates and no reader meets
// half a record.
#include "games/jackpot.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "storage/account_limits.h"
#include "storage/jackpot_file.h"
#include "storage/transaction.h"
#include "term/screen/account_dialogue.h"
#include "term/screen/output.h"
#include "util/dos_error.h"
#include "util/text.h"

namespace kavro {
namespace {

constexpr char kUnknownWinner[] = "Unknown!";

// The pool is a count of minutes: never below 0, so a floor configured
// below 0 is 0.
int32_t Floor(const Terminal& term) { return std::max<int32_t>(term.settings.JKPOT, 0); }

int32_t ClampJackpot(int64_t jackpot) { return ClampBalance(jackpot); }

RecordFiles Files(Terminal& term) { return RecordFiles::In(term.settings.FPATH, term.clock); }

// One try at a change of the jackpot alone, as the file holds it now: one
// record and nothing with the BBS, so no journal line. A file too short
// for the record (just created) is filled in whatever the change.
TransactionResult TryJackpot(Terminal& term, const std::function<void(JackpotRecord&)>& change) {
  NullJournal unjournaled;
  return Transact(Files(term), unjournaled, {.jackpot = JackpotDefaults(term)},
                  [&](TransactionContents& c) {
                    change(c.jackpot);
                    return true;
                  });
}

// A change of the jackpot's minutes alone, settled as every change of
// money is: another node holding the record is waited for, any other
// failure ends the visit with nothing moved.
void ChangeJackpot(Terminal& term, const std::function<void(JackpotRecord&)>& change) {
  if (!RetryThroughNetworkDelay(term, [&] { return TryJackpot(term, change).dos_code; })) {
    SetColor(term, 14);
    PrintLine(term, "Nothing was moved.");
  }
}

// The jackpot after the LRATE share of a lost ante, rounded half away from
// zero; worked out in doubles so that neither a large jackpot nor a large
// rate can wrap, the result clamped to the pool's bounds.
int32_t WithShare(const Terminal& term, int32_t jackpot, int32_t ante) {
  double share = std::round(static_cast<double>(ante) * term.settings.LRATE);
  if (std::isnan(share)) share = 0;
  double sum = static_cast<double>(jackpot) + share;
  return sum >= MaxBalance ? MaxBalance : sum <= 0 ? 0 : static_cast<int32_t>(sum);
}

// Raises a jackpot found below the floor.
void RaiseToFloor(const Terminal& term, JackpotRecord& record) {
  record.Jackpot = std::max(record.Jackpot, Floor(term));
}

// Takes `amount` out of the jackpot: what is left when the jackpot holds
// more, else all of it and the jackpot restarts at the floor. Returns what
// the jackpot paid.
int32_t Take(const Terminal& term, JackpotRecord& record, int32_t amount) {
  int64_t left = int64_t{record.Jackpot} - amount;
  if (left > 0) {
    record.Jackpot = ClampJackpot(left);
    return amount;
  }
  int32_t paid = record.Jackpot;
  record.Jackpot = Floor(term);
  return paid;
}

}  // namespace

JackpotRecord JackpotDefaults(const Terminal& term) { return {Floor(term), kUnknownWinner}; }

std::string JackpotPath(const Terminal& term) { return term.settings.FPATH + "KAVRO.LTO"; }

int32_t GetJackpot(Terminal& term, std::string* winner) {
  // Raised to the floor in the file, and filled in when short.
  const TransactionResult r = TryJackpot(term, [&term](JackpotRecord& j) { RaiseToFloor(term, j); });
  JackpotRecord shown = r.contents.jackpot;
  if (r.status != TransactionStatus::kDone) {
    // Only shown: a file this node may not write is read as it is; one
    // another node keeps, or none at all, shows the defaults.
    shown = JackpotDefaults(term);
    if (!HeldByAnotherNode(r.dos_code) && ReadJackpot(Files(term), shown, &shown) != 0)
      shown = JackpotDefaults(term);
    RaiseToFloor(term, shown);
  }
  if (winner) *winner = shown.WinnerName;
  return shown.Jackpot;
}

void AddToJackpot(Terminal& term, int32_t ante) {
  ChangeJackpot(term, [&](JackpotRecord& r) { r.Jackpot = WithShare(term, r.Jackpot, ante); });
}

void PayFromJackpot(Terminal& term, int32_t& amount) {
  int32_t paid = 0;
  ChangeJackpot(term, [&](JackpotRecord& r) { paid = Take(term, r, amount); });
  amount = paid;
}

void SetJackpotWinner(Terminal& term, std::string_view name) {
  std::string cut(name.substr(0, kJackpotNameLength));
  // No money moves: a name that cannot be written is not written, and the
  // win's settlement that follows meets the same file and says why.
  (void)TryJackpot(term, [&cut](JackpotRecord& r) { r.WinnerName = cut; });
}

void SettleGame(Terminal& term, AccountBook& book, int32_t loss, int32_t win) {
  // The caller's record and the jackpot change in one transaction: both
  // locked (the caller's first), the amounts worked out on what the files
  // hold now. A jackpot that cannot be written moves nothing: the
  // transaction fails whole, as any other.
  SettleChange(term, book, JackpotDefaults(term), [&](AccountRecord& now, JackpotRecord& pool) {
    if (win == 0) {
      // A lost game takes what the account holds of the loss; the jackpot
      // gains its share of it.
      const int32_t lost = std::min(loss, now.Minutes);
      now.Minutes -= lost;
      pool.Jackpot = WithShare(term, pool.Jackpot, lost);
      return true;
    }
    // Bounding the payment and taking it from the jackpot happen under the
    // same locks, so what the caller is credited is exactly what the
    // jackpot gives, whatever other nodes do meanwhile.
    RaiseToFloor(term, pool);
    const int64_t room = int64_t{MaxBalance} - now.Minutes;
    const int32_t asked = static_cast<int32_t>(std::clamp<int64_t>(win, -int64_t{now.Minutes}, room));
    const int32_t paid = Take(term, pool, asked);
    now.Minutes = ClampBalance(int64_t{now.Minutes} + paid);
    return true;
  });
}

void ShowJackpot(Terminal& term) {
  std::string winner;
  int32_t jackpot = GetJackpot(term, &winner);
  SetColor(term, 10);
  SendText(term, "The current jackpot is ");
  SetColor(term, 14);
  SendText(term, NumberWithCommas(jackpot));
  SetColor(term, 10);
  PrintLine(term, " minutes.");
  SendText(term, "The last jackpot winner was ");
  SetColor(term, 12);
  PrintLine(term, winner);
  SetColor(term, 10);
}

}  // namespace kavro
