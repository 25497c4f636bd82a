// The emergency withdrawal: when a wait ends with a minute or less left,
// the caller may move up to ten minutes from the account back onto the BBS
// clock, never past the BBS's next event.
#include "bank/emergency.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "host/events.h"
#include "term/account_dialogue.h"
#include "term/bbs_gate.h"
#include "term/input.h"
#include "term/log_event.h"
#include "term/output.h"
#include "util/text.h"

namespace kavro {
namespace {

constexpr uint8_t kEnter = 13;

// Waits for Enter, Y or N. Carrier and time are looked at once a second
// while the caller thinks; a lost carrier, the time running out or the
// sysop's quick exit set ExitNow and end the question.
void AwaitAnswer(Terminal& term, std::optional<uint8_t>& key) {
  WaitRules rules;
  rules.inactivity_seconds = 0;
  rules.ends_at_seconds_left = 0;
  rules.refresh_status = false;
  rules.offer_low_time = false;
  for (;;) {
    WaitUntilInput(term, rules);
    if (term.ExitNow) return;
    key = TakeKey(term);
    if (term.ExitNow) return;
    if (key && (*key == kEnter || *key == 'Y' || *key == 'N')) return;
  }
}

// Moves the offer onto the BBS clock, taken from the record as the file
// holds it now: what it still holds of the offer. False when nothing moved.
bool IssueTime(Terminal& term, AccountBook& book, int32_t offer) {
  int32_t moved = 0;
  const Settlement settled =
      SettleChange(term, book, [&](AccountRecord& now, std::vector<Leg>& legs) {
        moved = std::min(offer, now.Minutes);
        if (moved <= 0) return false;
        now.Minutes -= moved;
        legs.push_back({Pot::kBbs, -1, moved, 0});
        return true;
      });
  if (settled != Settlement::kDone) return false;
  const int64_t extra = int64_t{term.caller.ExtraSeconds} + int64_t{60} * moved;
  term.caller.ExtraSeconds = static_cast<int32_t>(std::clamp<int64_t>(
      extra, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  ResetTimeWindow(term);
  LogEvent(term, false, "EM: Emergency Time Issued.");
  return true;
}

}  // namespace

void EmergencyWithdrawal(Terminal& term, AccountBook& book, int32_t /*seconds_used*/,
                         int32_t seconds_left) {
  const AccountRecord& account = book.record();
  if (!term.out.LocalMode && term.line && !term.line->Carrier()) return;
  // The wait ended for another reason (inactivity, the sysop's quick exit).
  if (seconds_left > kLowTimeSeconds) return;
  if (account.Minutes <= 0) return;
  const std::string interrupted = term.out.LastOutputLine;

  const uint16_t event = MinutesToNextEvent(term.clock, term.settings.EPATH);
  const int32_t room = int32_t{event} - seconds_left / 60;
  const int32_t offer = std::min({account.Minutes, room, kEmergencyMinutes});
  if (offer <= 0) return;

  NewLine(term);
  NewLine(term);
  // A host that would not hand the minutes on gets no offer: the caller is
  // told why, and the visit ends as the time runs out.
  if (RefuseBbsTransfer(term, BbsDirection::kTimeWithdrawal, offer)) return;
  seconds_left = CheckCarrier(term).left;
  SetColor(term, 12);
  PrintLine(term, "EMERGENCY WITHDRAWL: ");
  SetColor(term, 7);
  if (event < kNoEvent)
    PrintLine(term, "There is a scheduled event in " + NumberWithCommas(room) + " minutes.");
  PrintLine(term,
            "You have less than " + NumberWithCommas(seconds_left) + " seconds before logoff.");
  SendText(term,
           "Do you wish to withdraw " + NumberWithCommas(offer) + " minutes from your account? ");
  SetColor(term, 15);
  SendText(term, " [Y/n] ");

  term.ExitNow = false;
  std::optional<uint8_t> key;
  AwaitAnswer(term, key);
  if (!term.ExitNow && key == 'N') term.ExitNow = true;
  if (!term.ExitNow && !IssueTime(term, book, offer)) term.ExitNow = true;
  if (term.ExitNow) {
    PrintLine(term, "No!");
    return;
  }
  PrintLine(term, "Yes!");
  SendText(term, interrupted);
}

LowTimeHook EmergencyWithdrawalHook(AccountBook& book) {
  return [&book](Terminal& term, const TimeFigures& figures) {
    EmergencyWithdrawal(term, book, figures.used, figures.left);
  };
}

}  // namespace kavro
