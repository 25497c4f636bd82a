// Dates of the usage log and the counting of its lines.
#include "admin/period.h"

#include <cstdio>
#include <ctime>

namespace kavro {
namespace {

// The table gives February 29 days, and the last line takes the 29th away in years that are not
// leap years: 1900 divides by 100 but not by 400, so it has none, while 2000 has. The month is
// checked before it is used as an index.
bool ValidDate(int year, int month, int day) {
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  if (day > kDays[month - 1]) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return !(month == 2 && day == 29 && !leap);
}

}  // namespace

// Compares whole days, so the last day counts up to 23:59:59. Time 0 means no date is known, and
// such a line passes only when both ends are open.
bool Period::Contains(LogTime time) const {
  if (whole()) return true;
  if (time == 0) return false;
  const int64_t date = DateOf(time);
  return (from == 0 || date >= from) && (to == 0 || date <= to);
}

std::optional<int64_t> ParseDate(std::string_view t) {
  // Both separators must be the same: "2026-12.22" is refused.
  if (t.size() != 10 || (t[4] != '-' && t[4] != '.') || t[7] != t[4]) return std::nullopt;
  int parts[3] = {0, 0, 0};
  const std::size_t at[3] = {0, 5, 8};
  const std::size_t len[3] = {4, 2, 2};
  for (int p = 0; p < 3; ++p) {
    for (std::size_t i = at[p]; i < at[p] + len[p]; ++i) {
      if (t[i] < '0' || t[i] > '9') return std::nullopt;
      parts[p] = parts[p] * 10 + (t[i] - '0');
    }
  }
  if (!ValidDate(parts[0], parts[1], parts[2])) return std::nullopt;
  // 2026, 12 and 22 become 20260000 + 1200 + 22 = 20261222, so dates compare as plain numbers.
  return int64_t{parts[0]} * 10000 + parts[1] * 100 + parts[2];
}

int64_t DaysBefore(int64_t date, int days) {
  std::tm tm{};
  tm.tm_year = static_cast<int>(date / 10000) - 1900;
  tm.tm_mon = static_cast<int>(date / 100 % 100) - 1;
  // The day may fall to zero or below; timegm carries it into the months before. Six days before
  // 20270103 is January -3, which comes out as 20261228.
  tm.tm_mday = static_cast<int>(date % 100) - days;
  // Noon in UTC, read back in UTC, keeps the time zone of the machine out of the sum.
  tm.tm_hour = 12;
  const time_t t = timegm(&tm);
  std::tm out{};
  gmtime_r(&t, &out);
  return int64_t{out.tm_year + 1900} * 10000 + (out.tm_mon + 1) * 100 + out.tm_mday;
}

int64_t TodayOf(const Clock& clock) {
  const LocalTime now = clock.Now();
  return int64_t{now.year} * 10000 + now.month * 100 + now.day;
}

std::string DateText(int64_t date) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(date / 10000),
                static_cast<int>(date / 100 % 100), static_cast<int>(date % 100));
  return text;
}

std::string TimeText(LogTime time) {
  // The low six digits, as a number: 20261222090541 leaves 90541, which splits into 9, 5 and 41
  // and is padded back to 09:05:41.
  const int64_t clock = time % 1000000;
  char text[16];
  std::snprintf(text, sizeof text, " %02d:%02d:%02d", static_cast<int>(clock / 10000),
                static_cast<int>(clock / 100 % 100), static_cast<int>(clock % 100));
  return DateText(DateOf(time)) + text;
}

// Must be given the lines in the order of the log, since a reversal's journal is named on an
// earlier line and a shortfall follows the fate of the reversal before it.
void FigureCounter::Take(const UsageLine& u) {
  const LogEvent& e = u.event;
  // Which journal a recovery's lines are about, and whether a reversal was
  // told before, follow the lines whatever the period.
  bool counts = true;
  if (e.kind == EventKind::kRecoveryOf) journal_.assign(e.name);
  if (e.kind == EventKind::kReversal) {
    const std::string key = journal_ + "\n" + std::to_string(e.transaction) + "\n" + std::string(e.record_named);
    // The first telling wins, even if it lies outside the period: told on the 1st and again on the
    // 2nd, a reversal is not counted in a period that starts on the 2nd. The event's own again
    // flag is not consulted.
    counts = reversed_.insert(key).second;
    last_reversal_counted_ = counts;
  }
  if (e.kind == EventKind::kShortfall) counts = last_reversal_counted_;
  if (!period_.Contains(u.time)) return;
  // Counted before repeats are dropped, so this is the number of lines in the period, not of
  // events.
  ++figures_.lines;
  if (!counts) return;
  PeriodFigures& f = figures_;
  switch (e.kind) {
    case EventKind::kEntered:
      if (u.line.kind == LineKind::kStamped) ++f.visits;
      break;
    case EventKind::kBbsDeposit: f.bbs_in.Add(e); break;
    case EventKind::kBbsWithdrawal: f.bbs_out.Add(e); break;
    case EventKind::kEmergency: ++f.emergencies; break;
    case EventKind::kMarketDeposit: f.market_in.Add(e); break;
    case EventKind::kMarketWithdrawal: f.market_out.Add(e); break;
    case EventKind::kGroupDeposit: f.group_in.Add(e); break;
    case EventKind::kGroupWithdrawal: f.group_out.Add(e); break;
    case EventKind::kWin: f.wins[static_cast<std::size_t>(e.game)].Add(e); break;
    case EventKind::kJackpotWon: f.jackpots.Add(e); break;
    case EventKind::kGrant: f.grants.Add(e); break;
    case EventKind::kLevy: f.levies.Add(e); break;
    case EventKind::kForfeit: f.forfeits.Add(e); break;
    case EventKind::kJackpotSet: {
      LogEvent change = e;
      // A change of 0 counts as raised, adding one to the count and nothing to the minutes.
      if (e.minutes >= 0) {
        f.jackpot_raised.Add(change);
      } else {
        change.minutes = -e.minutes;
        f.jackpot_lowered.Add(change);
      }
      break;
    }
    case EventKind::kReversal: f.reversals.Add(e); break;
    case EventKind::kShortfall: f.shortfalls.Add(e); break;
    default: break;
  }
}

}  // namespace kavro
