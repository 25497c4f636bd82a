// The lines of the usage log, as the door and the sysop's tool write them:
// stamped lines ("    KAVRO [2026.12.22](09:05:41) " and the text) and
// continuation lines (ten blanks, DDh, the text), and in their texts the
// events the bank's figures are made of. docs/ADMIN.md lists every text
// read here; any other line is passed over.
#pragma once

#include <cstdint>
#include <string_view>

namespace kavro {

// A stamp's date and time as one number, YYYYMMDDhhmmss.
using LogTime = int64_t;
constexpr int64_t DateOf(LogTime t) { return t / 1000000; }  // YYYYMMDD

enum class LineKind { kStamped, kContinuation, kOther };

struct LogLine {
  LineKind kind = LineKind::kOther;
  LogTime stamp = 0;      // stamped lines only
  std::string_view text;  // after the prefix
};

LogLine SplitLogLine(std::string_view line);

enum class Game : uint8_t { kLuckyGuess, kLotto, kSuperLotto, kSlots };
constexpr int kGames = 4;

enum class EventKind : uint8_t {
  kNone,
  kEntered,  // name: the caller
  kExited,
  kBbsDeposit,      // minutes or bytes from the BBS into the account
  kBbsWithdrawal,   // from the account to the BBS
  kEmergency,       // an emergency withdrawal (its amount is not logged)
  kMarketDeposit,   // account to money market
  kMarketWithdrawal,
  kGroupDeposit,    // account to group; name: the group
  kGroupWithdrawal,
  kGroupCreated,
  kGroupEntered,
  kGroupPasswordFailure,
  kWin,         // game: a prize in minutes
  kJackpotWon,  // the whole jackpot, in minutes
  kGrant,       // the sysop's tool: currency into an account
  kLevy,        // out of an account
  kForfeit,     // an account removed with what it held
  kJackpotSet,  // minutes: the change (after less before)
  kRecoveryOf,  // name: the journal a recovery puts right, as its line names it
  kReversal,    // minutes, bytes: the record's change; transaction, record_named
  kShortfall,   // minutes, bytes: what could not be taken or given
};

struct LogEvent {
  EventKind kind = EventKind::kNone;
  Game game = Game::kSlots;
  int64_t minutes = 0;
  int64_t bytes = 0;
  std::string_view name;    // the caller, the group or the journal
  std::string_view record_named;  // a reversal's record ("account record 3")
  uint64_t transaction = 0;
  bool again = false;       // a reversal told again by a later recovery
};

LogEvent ParseEvent(std::string_view text);

}  // namespace kavro
