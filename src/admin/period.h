// The period a report covers, in whole days of the usage log's stamps, and
// the figures the usage log holds for it: what moved between the bank and
// the BBS, inside the bank, through the games, by the sysop's hand and by
// recovery. docs/ADMIN.md says which line counts where.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "admin/usage_log.h"
#include "util/clock.h"

namespace kavro {

// Dates as YYYYMMDD; 0 leaves that end open.
struct Period {
  int64_t from = 0;
  int64_t to = 0;
  bool whole() const { return from == 0 && to == 0; }
  // A line without a date lies in the whole log's period only.
  bool Contains(LogTime time) const;
};

// "2026-12-22" or "2026.12.22" as YYYYMMDD; nothing for anything else.
std::optional<int64_t> ParseDate(std::string_view text);
// The day `days` before (negative: after) the date.
int64_t DaysBefore(int64_t date, int days);
int64_t TodayOf(const Clock& clock);
// YYYYMMDD as "2026-12-22".
std::string DateText(int64_t date);
// YYYYMMDDhhmmss as "2026-12-22 09:05:41".
std::string TimeText(LogTime time);

struct Amounts {
  int64_t count = 0;
  int64_t minutes = 0;
  int64_t bytes = 0;
  void Add(const LogEvent& e) {
    ++count;
    minutes += e.minutes;
    bytes += e.bytes;
  }
};

struct PeriodFigures {
  uint64_t lines = 0;   // lines of the log dated in the period
  int64_t visits = 0;   // "entered" lines
  Amounts bbs_in;       // deposits from the BBS into accounts
  Amounts bbs_out;      // withdrawals from accounts to the BBS
  int64_t emergencies = 0;
  Amounts market_in;    // accounts to money markets
  Amounts market_out;
  Amounts group_in;     // accounts to groups
  Amounts group_out;
  std::array<Amounts, kGames> wins{};
  Amounts jackpots;     // whole jackpots won
  Amounts grants;
  Amounts levies;
  Amounts forfeits;
  Amounts jackpot_raised;   // the sysop set the jackpot higher: minutes added
  Amounts jackpot_lowered;  // lower: minutes taken (as a positive number)
  Amounts reversals;        // the records' changes, signed
  Amounts shortfalls;
};

// Counts the lines of one walk through the usage log.
class FigureCounter {
 public:
  explicit FigureCounter(Period period) : period_(period) {}
  void Take(const UsageLine& line);
  const PeriodFigures& figures() const { return figures_; }

 private:
  Period period_;
  PeriodFigures figures_;
  // A recovery cut short has its steps told again by the next one: the
  // same journal, transaction and record are one reversal.
  std::string journal_;
  std::set<std::string> reversed_;
  bool last_reversal_counted_ = false;
};

}  // namespace kavro
