// The network-delay dialogue. Every wait in it is bounded: a pause of a
// tenth of a second between attempts while keys are still served, and half
// a minute once the visit is ending, and none past a stop signal's grace.
#include "term/screen/account_dialogue.h"

#include <cstdint>
#include <optional>

#include "term/screen/failure_end.h"
#include "term/screen/log_event.h"
#include "term/screen/output.h"
#include "term/screen/wait.h"
#include "util/dos_error.h"
#include "util/stop_signals.h"

namespace kavro {
namespace {

constexpr int kRetryPauseMs = 100;
constexpr int kRetryAfterExitMs = 30000;
constexpr uint8_t kCtrlX = 0x18;

}  // namespace

bool RetryThroughNetworkDelay(Terminal& term, const std::function<int()>& attempt,
                              std::string_view log_line) {
  // Only a record held by another node clears by waiting: a right the
  // door lacks or a read-only disk would keep the caller here for ever.
  const auto tried = [&] {
    const int code = attempt();
    if (code != 0 && !HeldByAnotherNode(code)) EndOnFailedRecords(term, code);
    return code == 0;
  };
  if (tried()) return true;
  LogEvent(term, false, log_line);
  SetColor(term, 14);
  PrintLine(term, "KAVRO: Networking delay, please wait...");
  PrintLine(term, "Hit Ctrl-X to abort save, and continue.");
  // The bounds count the clock's time, the lock waits of the tries
  // included, not the pauses alone.
  int64_t last = MsOfDay(term.clock);
  int64_t idle_ms = 0;
  int64_t waited_after_exit = 0;
  bool done = false;
  for (;;) {
    // A stop signal promises the BBS an end within 2 s: the tries stop
    // with the lock waits, and nothing is written.
    if (MsSinceStopSignal() >= kStopGraceMs) break;
    BlockForInput(term, kRetryPauseMs);
    if (InputReady(term)) {
      std::optional<uint8_t> key = TakeKey(term);
      if (key && *key == kCtrlX) return false;  // abandoned: nothing is written
      if (key) idle_ms = 0;
    }
    if (tried()) {
      done = true;
      break;
    }
    const int64_t now = MsOfDay(term.clock);
    const int64_t elapsed = MsSince(last, now);
    last = now;
    idle_ms += elapsed;
    // A caller who hangs up, runs out of time or leaves the wait alone for
    // as long as a prompt waits ends the visit as at any prompt, so the
    // retries are bounded then too instead of holding the node.
    if (!term.ExitNow) {
      if (CheckCarrier(term).left <= 0 || idle_ms > int64_t{kInactivitySeconds} * 1000)
        term.ExitNow = true;
    }
    if (term.ExitNow) {
      waited_after_exit += elapsed;
      if (waited_after_exit >= kRetryAfterExitMs) break;
    }
  }
  RefreshStatusBar(term);
  return done;
}

namespace {

Settlement Settle(Terminal& term, const std::function<AccountResult()>& change) {
  AccountResult result;
  const bool reached = RetryThroughNetworkDelay(term, [&] {
    result = change();
    // Written but not finished: never tried again, whatever the code.
    if (result.status == AccountStatus::kIoError) EndOnFailedRecords(term, result.dos_code);
    return result.dos_code;
  });
  if (!reached) {
    SetColor(term, 14);
    PrintLine(term, "Nothing was moved.");
    return Settlement::kAbandoned;
  }
  return result.status == AccountStatus::kRefused ? Settlement::kRefused : Settlement::kDone;
}

}  // namespace

Settlement SettleChange(Terminal& term, AccountBook& book, const AccountEdit& edit) {
  return Settle(term, [&] { return book.Change(edit); });
}

Settlement SettleChange(Terminal& term, AccountBook& book, const JackpotRecord& if_short,
                        const JackpotEdit& edit) {
  return Settle(term, [&] { return book.ChangeWithJackpot(if_short, edit); });
}

}  // namespace kavro
