// How far the BBS's next scheduled event is, and the emergency withdrawal:
// when a wait ends with a minute or less left, the caller may move up to ten
// minutes from the account back onto the BBS clock, never past the event.
#include "host/events.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "log/activity_log.h"
#include "term/input.h"
#include "term/output.h"
#include "util/clock.h"
#include "util/text.h"

namespace kavro {
namespace {

constexpr int32_t kSecondsPerDay = 86400;
constexpr int64_t kMinutesPerDay = 1440;
constexpr uint8_t kEnter = 13;

// The event's time of day without its fraction. A stored time outside any
// 32-bit figure is held at the nearest bound rather than converted wildly.
int64_t WholeSeconds(const Real6& time) {
  double seconds = std::trunc(Real6ToDouble(time));
  return static_cast<int64_t>(std::clamp<double>(seconds, std::numeric_limits<int32_t>::min(),
                                                 std::numeric_limits<int32_t>::max()));
}

// Waits for Enter, Y or N. Carrier and time are looked at once a second
// while the caller thinks; a lost carrier, the time running out or the
// sysop's quick exit set ExitNow and end the question.
void AwaitAnswer(Visit& visit, std::optional<uint8_t>& key) {
  for (;;) {
    const TimeFigures figures = CheckCarrier(visit);
    if (figures.left <= 0) visit.ExitNow = true;
    if (visit.ExitNow) return;
    if (!InputReady(visit)) {
      BlockForInput(visit, visit.clock.MsToNextSecond());
      continue;
    }
    key = TakeKey(visit);
    if (visit.ExitNow) return;
    if (key && (*key == kEnter || *key == 'Y' || *key == 'N')) return;
  }
}

void IssueTime(Visit& visit, int32_t offer) {
  visit.account.Minutes -= offer;
  const int64_t extra = int64_t{visit.caller.ExtraSeconds} + int64_t{60} * offer;
  visit.caller.ExtraSeconds = static_cast<int32_t>(std::clamp<int64_t>(
      extra, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  ResetTimeWindow(visit);
  LogEvent(visit, false, "EM: Emergency Time Issued.");
}

}  // namespace

uint16_t MinutesUntilEvent(int32_t now, int today, const EventRecord& event) {
  const int64_t t = WholeSeconds(event.Time);
  const bool due_today = now <= t;
  const int64_t diff = due_today ? t - now : t + kSecondsPerDay - now;
  int64_t minutes = diff / 60;
  if (event.Day < kEveryDay) {
    const int ref = due_today ? today : (today + 1) % 7;
    if (event.Day > ref) {
      minutes += (event.Day - ref) * kMinutesPerDay;
    } else if (event.Day < ref) {
      minutes += (event.Day + 7 - ref) * kMinutesPerDay;
    }
  }
  // Only a stored time outside the day can leave the 16-bit range.
  return static_cast<uint16_t>(std::clamp<int64_t>(minutes, 0, kNoEvent));
}

uint16_t MinutesToNextEvent(Visit& visit, const std::string& directory) {
  const std::vector<EventRecord> table = ReadEventTable(directory + "SFEVENTS.DAT");
  if (table.empty()) return kNoEvent;
  const int32_t now = SecondsOfDay(visit.clock);
  const int today = visit.clock.Now().weekday;
  uint16_t soonest = kNoEvent;
  for (const EventRecord& event : table)
    soonest = std::min(soonest, MinutesUntilEvent(now, today, event));
  return soonest;
}

void EmergencyWithdrawal(Visit& visit, int32_t /*seconds_used*/, int32_t seconds_left) {
  if (!visit.out.LocalMode && visit.line && !visit.line->Carrier()) return;
  // The wait ended for another reason (inactivity, the sysop's quick exit).
  if (seconds_left > kLowTimeSeconds) return;
  if (visit.account.Minutes <= 0) return;
  const std::string interrupted = visit.out.LastOutputLine;

  const uint16_t event = MinutesToNextEvent(visit, visit.settings.EPATH);
  const int32_t room = int32_t{event} - seconds_left / 60;
  const int32_t offer = std::min({visit.account.Minutes, room, kEmergencyMinutes});
  if (offer <= 0) return;

  NewLine(visit);
  NewLine(visit);
  seconds_left = CheckCarrier(visit).left;
  SetColor(visit, 12);
  PrintLine(visit, "EMERGENCY WITHDRAWL: ");
  SetColor(visit, 7);
  if (event < kNoEvent)
    PrintLine(visit, "There is a scheduled event in " + NumberWithCommas(room) + " minutes.");
  PrintLine(visit,
            "You have less than " + NumberWithCommas(seconds_left) + " seconds before logoff.");
  SendText(visit,
           "Do you wish to withdraw " + NumberWithCommas(offer) + " minutes from your account? ");
  SetColor(visit, 15);
  SendText(visit, " [Y/n] ");

  visit.ExitNow = false;
  std::optional<uint8_t> key;
  AwaitAnswer(visit, key);
  if (!visit.ExitNow && key == 'N') visit.ExitNow = true;
  if (visit.ExitNow) {
    PrintLine(visit, "No!");
    return;
  }
  IssueTime(visit, offer);
  PrintLine(visit, "Yes!");
  SendText(visit, interrupted);
}

}  // namespace kavro
