// report: what the bank holds now, summed from its records, and what moved
// in a period, counted from the usage log; with --bulletin, the display
// file for callers.
#include <string>

#include "admin/account_rows.h"
#include "admin/bank_files.h"
#include "admin/bulletin.h"
#include "admin/dispatch.h"
#include "admin/listing.h"
#include "admin/period.h"
#include "admin/shown_text.h"
#include "admin/usage_log.h"
#include "storage/group_codec.h"
#include "util/dos_path.h"

namespace kavro {
namespace {

// The defaults are told here but set in the code: 10 for --top is the number given to NumberFlag
// in Report, and an absent --since or --until leaves its end of the Period at 0. Change them
// together.
constexpr FlagSpec kReportFlags[] = {
    {"--since", "DATE", "the period's first day (2026-12-01); default: the log's first"},
    {"--until", "DATE", "the period's last day; default: the log's last"},
    {"--days", "N", "the last N days, today among them"},
    {"--top", "N", "how many of the largest accounts to list (default 10)"},
    {"--bulletin", "FILE", "also write the bulletin display file FILE (plain text for a .BBS name)"},
};

// The figures the usage log does not hold: the door writes no line for
// them, so no period figure can be given.
constexpr const char* kNotLogged[] = {"antes_lost", "interest", "emergency_amounts", "market_penalties",
                                      "daily_lotto_prizes"};

// Sums over the records as they stand now; the period flags have no effect on them.
struct Holdings {
  int64_t accounts = 0, minutes = 0, bytes = 0, market_minutes = 0, market_bytes = 0;
  int64_t groups = 0, group_minutes = 0, group_bytes = 0;
  // Tells a jackpot of 0 from one that could not be read whole. In both cases jackpot is 0 and the
  // totals hold, but the output shows the second as null or "not yet made".
  bool jackpot_kept = false;
  int64_t jackpot = 0;
  // The jackpot is held in minutes only, so it is part of this total and not of the bytes.
  int64_t TotalMinutes() const { return minutes + market_minutes + group_minutes + jackpot; }
  int64_t TotalBytes() const { return bytes + market_bytes + group_bytes; }
};

// Without bytes for wins and jackpots, whose prizes are in minutes; the key is then left out
// rather than given as 0.
Json AmountJson(const Amounts& a, bool bytes = true) {
  Json j = {{"count", a.count}, {"minutes", a.minutes}};
  if (bytes) j["bytes"] = a.bytes;
  return j;
}

// A missing file passes, so a bank that has not been used yet gives a report of zeros instead of
// an error. Only a file that is there and cannot be read stops the report, and the message is
// printed here, so the caller just returns its code.
bool Readable(const Invocation& inv, const BankFile& file) {
  if (file.ok() || file.missing) return true;
  *inv.err << "kavro-admin: cannot read " << file.path << ": " << file.Why() << "\n";
  return false;
}

// The period from the flags; false after a usage error.
bool ReadPeriod(const Invocation& inv, Period* period) {
  // Each flag is paired with a pointer to the end it sets, so both go through the same check. A
  // flag that is not given leaves its end at 0, which is open.
  for (const auto& [flag, end] : {std::pair{"--since", &period->from}, std::pair{"--until", &period->to}}) {
    if (const std::string* text = inv.Value(flag)) {
      const auto date = ParseDate(*text);
      if (!date) {
        UsageError(inv, std::string(flag) + " takes a date as 2026-12-22, not \"" + *text + "\"");
        return false;
      }
      *end = *date;
    }
  }
  if (inv.Has("--days")) {
    if (inv.Has("--since") || inv.Has("--until")) {
      UsageError(inv, "--days goes without --since and --until");
      return false;
    }
    const auto days = NumberFlag(inv, "--days", 1, 1, 100000);
    if (!days) return false;
    period->to = TodayOf(*inv.clock);
    // Less one because today is one of the N days: --days 7 on 2027-01-03 begins on 2026-12-28,
    // and --days 1 is today alone.
    period->from = DaysBefore(period->to, static_cast<int>(*days) - 1);
  }
  // Checked only when both ends are set; an open end has the value 0 and would compare wrongly.
  // Equal dates are allowed and mean one day.
  if (period->from != 0 && period->to != 0 && period->from > period->to) {
    UsageError(inv, "the period ends before it begins");
    return false;
  }
  return true;
}

// Among the wins, the largest of the last seven days (today among them);
// the first of equal ones.
void NoteWin(const UsageLine& u, int64_t week_from, BiggestWin& best) {
  const LogEvent& e = u.event;
  // A line with no date cannot be placed in the week, so it is left out.
  if ((e.kind != EventKind::kWin && e.kind != EventKind::kJackpotWon) || u.time == 0) return;
  if (DateOf(u.time) < week_from || e.minutes <= best.minutes) return;
  // The caller's name is copied into a string of its own, because best is used after the walk,
  // when the line is gone.
  best = {e.minutes, u.time, std::string(u.caller), e.kind == EventKind::kJackpotWon, e.game};
}

// Prints every figure, zeros included, so the lines stay the same from one period to the next. The
// labels are padded by hand to a common column.
void PrintFigures(std::ostream& out, const PeriodFigures& f) {
  auto both = [](const Amounts& a) {
    return Commas(a.minutes) + " minute(s) and " + Commas(a.bytes) + " byte(s) in " + Commas(a.count) + " line(s)";
  };
  out << "  Visits                      " << Commas(f.visits) << "\n"
      << "  From the BBS into the bank  " << both(f.bbs_in) << "\n"
      << "  From the bank to the BBS    " << both(f.bbs_out) << "\n"
      << "  Emergency withdrawals       " << Commas(f.emergencies) << " (their minutes are not logged)\n"
      << "  Into money markets          " << both(f.market_in) << "\n"
      << "  Out of money markets        " << both(f.market_out) << "\n"
      << "  Into groups                 " << both(f.group_in) << "\n"
      << "  Out of groups               " << both(f.group_out) << "\n";
  for (int g = 0; g < kGames; ++g) {
    const Amounts& w = f.wins[static_cast<std::size_t>(g)];
    std::string label = "  Won at " + GameName(static_cast<Game>(g));
    // Pads the game's name to the column of the fixed labels; a label longer than 30 characters
    // would be cut.
    label.resize(30, ' ');
    out << label << Commas(w.minutes) << " minute(s) in " << Commas(w.count) << " win(s)\n";
  }
  out << "  Jackpots won                " << Commas(f.jackpots.minutes) << " minute(s) in " << Commas(f.jackpots.count)
      << " win(s)\n"
      << "  Antes lost, interest        not in the usage log (the door writes no line for them)\n"
      << "  Sysop's grants              " << both(f.grants) << "\n"
      << "  Sysop's levies              " << both(f.levies) << "\n"
      << "  Forfeits of removed accounts " << both(f.forfeits) << "\n"
      << "  Jackpot set higher          " << Commas(f.jackpot_raised.minutes) << " minute(s) in "
      << Commas(f.jackpot_raised.count) << " line(s)\n"
      << "  Jackpot set lower           " << Commas(f.jackpot_lowered.minutes) << " minute(s) in "
      << Commas(f.jackpot_lowered.count) << " line(s)\n"
      << "  Recovery's reversals        " << both(f.reversals) << " (the records' changes)\n"
      << "  Recovery's shortfalls       " << both(f.shortfalls) << "\n";
}

// Works in a fixed order: flags, the bank's files, the sums, the usage log, the bulletin, and only
// then the output. Whatever can fail comes before the first line of the report, so a run that ends
// with an error has printed no half report.
int Report(Invocation& inv) {
  Period period;
  if (!ReadPeriod(inv, &period)) return kExitUsage;
  const auto top = NumberFlag(inv, "--top", 10, 0, 65535);
  if (!top) return kExitUsage;

  const AccountsFile accounts(inv.board);
  const GroupsFile groups(inv.board);
  const JackpotFile jackpot = ReadJackpot(inv.board);
  if (!Readable(inv, accounts.file()) || !Readable(inv, groups.file()) || !Readable(inv, jackpot.file))
    return kExitFileError;

  Holdings h;
  std::vector<AccountRow> rows = AccountRows(accounts);
  h.accounts = static_cast<int64_t>(rows.size());
  for (const AccountRow& r : rows) {
    h.minutes += r.minutes;
    h.bytes += r.bytes;
    h.market_minutes += r.market_minutes;
    h.market_bytes += r.market_bytes;
  }
  for (std::size_t i = 0; i < groups.count(); ++i) {
    // Free slots stay in the file, so groups.count() is the number of slots and not of groups.
    if (IsFreeGroup(groups.Bytes(i))) continue;
    ++h.groups;
    const GroupRecord g = groups.At(i);
    h.group_minutes += g.Minutes;
    h.group_bytes += g.Bytes;
  }
  h.jackpot_kept = jackpot.whole;
  h.jackpot = jackpot.whole ? jackpot.jackpot : 0;
  // Hands the rows over, so the sums and the number of accounts must be taken before this line.
  const std::vector<AccountRow> largest = Richest(std::move(rows), static_cast<std::size_t>(*top));

  const int64_t today = TodayOf(*inv.clock);
  FigureCounter counter(period);
  BiggestWin win;
  BankFile log;
  // No log named is different from a log named but not there: the first leaves the period out of
  // the report, the second gives a period of zeros.
  const bool has_log = !inv.board.usage.empty();
  if (has_log) {
    // Six days back plus today makes seven. This week is reckoned from today and not from the
    // flags.
    const int64_t week_from = DaysBefore(today, 6);
    // One walk serves both uses. It hands on lines outside the period too, as the counter must see
    // earlier reversals and the biggest win has its own week.
    log = WalkUsageLog(inv.board.usage, [&](const UsageLine& u) {
      counter.Take(u);
      NoteWin(u, week_from, win);
    });
    if (!Readable(inv, log)) return kExitFileError;
  }
  const PeriodFigures& f = counter.figures();

  std::string bulletin;
  if (const std::string* file = inv.Value("--bulletin")) {
    BulletinFacts facts;
    facts.today = today;
    facts.savers = Richest(largest, 5);
    // What a caller is told: a jackpot not in the file, or below its
    // floor, is the floor; a winner not in the file is "Unknown!".
    const int32_t floor = std::max<int32_t>(inv.board.JKPOT, 0);
    // With a floor of 500, a jackpot of 300 is told as 500 and one of 800 as 800. The report
    // itself shows the number in the file.
    facts.jackpot = jackpot.whole ? std::max(jackpot.jackpot, floor) : floor;
    facts.winner = jackpot.whole ? jackpot.winner : "Unknown!";
    facts.win = win;
    const std::string name = BaseName(*file);
    // The name must have something before the extension: ".BBS" alone does not count as a .BBS
    // name.
    const bool plain = name.size() > 4 && (name.substr(name.size() - 4) == ".BBS" || name.substr(name.size() - 4) == ".bbs");
    std::string why;
    // Written before the report is printed, so the closing "is written" and the JSON's bulletin
    // entry are true when they appear.
    if (WriteFileBeside(*file, BulletinText(facts, !plain), &why) != 0) {
      *inv.err << "kavro-admin: the bulletin " << *file << " is not written: " << why << "\n";
      return kExitFileError;
    }
    bulletin = *file;
  }

  if (inv.json) {
    Json doc = JsonDocument(inv);
    doc["today"] = {{"date", DateText(today)}, {"day", DayNumber(*inv.clock)}};
    doc["holdings"] = {
        {"accounts", {{"count", h.accounts}, {"minutes", h.minutes}, {"bytes", h.bytes}}},
        {"money_markets", {{"minutes", h.market_minutes}, {"bytes", h.market_bytes}}},
        {"groups", {{"count", h.groups}, {"minutes", h.group_minutes}, {"bytes", h.group_bytes}}},
        {"jackpot", {{"minutes", h.jackpot_kept ? Json(h.jackpot) : Json(nullptr)}}},
        {"total", {{"minutes", h.TotalMinutes()}, {"bytes", h.TotalBytes()}}}};
    if (has_log) {
      Json wins;
      // In the order of enum Game, whose values index both this list and f.wins. A new game needs
      // its key here at the same place, or the loop up to kGames runs past the end.
      const char* kGameKeys[] = {"lucky_guess", "lotto", "super_lotto", "slots"};
      for (int g = 0; g < kGames; ++g) wins[kGameKeys[g]] = AmountJson(f.wins[static_cast<std::size_t>(g)], false);
      doc["period"] = {
          {"from", period.from ? Json(DateText(period.from)) : Json(nullptr)},
          {"to", period.to ? Json(DateText(period.to)) : Json(nullptr)},
          {"usage_log", log.path},
          {"lines", f.lines},
          {"visits", f.visits},
          {"bbs", {{"in", AmountJson(f.bbs_in)}, {"out", AmountJson(f.bbs_out)}, {"emergency_withdrawals", f.emergencies}}},
          {"inside",
           {{"to_markets", AmountJson(f.market_in)},
            {"from_markets", AmountJson(f.market_out)},
            {"to_groups", AmountJson(f.group_in)},
            {"from_groups", AmountJson(f.group_out)}}},
          {"games", {{"wins", wins}, {"jackpots_won", AmountJson(f.jackpots, false)}}},
          {"sysop",
           {{"grants", AmountJson(f.grants)},
            {"levies", AmountJson(f.levies)},
            {"forfeits", AmountJson(f.forfeits)},
            {"jackpot_raised", AmountJson(f.jackpot_raised, false)},
            {"jackpot_lowered", AmountJson(f.jackpot_lowered, false)}}},
          {"recovery", {{"reversals", AmountJson(f.reversals)}, {"shortfalls", AmountJson(f.shortfalls)}}},
          {"not_in_usage_log", kNotLogged}};
    } else {
      // The key stays, with null, when no log is named.
      doc["period"] = nullptr;
    }
    Json list = Json::array();
    for (const AccountRow& r : largest) {
      list.push_back({{"record", r.index},
                      {"name", JsonText(r.name)},
                      {"minutes", r.minutes},
                      {"bytes", r.bytes},
                      {"market_minutes", r.market_minutes},
                      {"market_bytes", r.market_bytes},
                      {"total_minutes", r.TotalMinutes()}});
    }
    doc["largest_accounts"] = std::move(list);
    // The name is set only after the file was written, so it is empty exactly when no bulletin was
    // made.
    doc["bulletin"] = bulletin.empty() ? Json(nullptr) : Json(bulletin);
    PrintJson(inv, doc);
    return kExitOk;
  }

  std::ostream& out = *inv.out;
  TextTable held({"The bank holds", ">Records", ">Minutes", ">Bytes"});
  held.Add({"accounts", Commas(h.accounts), Commas(h.minutes), Commas(h.bytes)});
  held.Add({"money markets", "", Commas(h.market_minutes), Commas(h.market_bytes)});
  held.Add({"groups", Commas(h.groups), Commas(h.group_minutes), Commas(h.group_bytes)});
  held.Add({"the jackpot", "", h.jackpot_kept ? Commas(h.jackpot) : "not yet made", ""});
  held.Add({"in all", "", Commas(h.TotalMinutes()), Commas(h.TotalBytes())});
  out << "KAVRO bank report, " << DateText(today) << " (day " << DayNumber(*inv.clock) << ")\n\n";
  held.Print(out);
  out << "\n";
  if (!has_log) {
    out << "No usage log is named (KAVRO.CFG has no USAGE line; give it with -u FILE): no period figures.\n";
  } else {
    // A log that is not there yet is said to be so, as its zeros would otherwise look like a quiet
    // period.
    out << "In " << log.path << (log.missing ? " (not there yet)" : "") << ", "
        << (period.from ? DateText(period.from) : std::string("its first day")) << " to "
        << (period.to ? DateText(period.to) : std::string("its last")) << ": " << Commas(static_cast<int64_t>(f.lines))
        << " line(s)\n";
    PrintFigures(out, f);
  }
  // With --top 0 or a bank without accounts the whole section is left out, heading included.
  if (!largest.empty()) {
    out << "\nThe largest accounts (minutes, money market included)\n";
    TextTable table({">#", "Name", ">Minutes", ">Bytes", ">Market min", ">Market bytes", ">In all"});
    for (const AccountRow& r : largest) {
      table.Add({std::to_string(r.index), ShownText(r.name), Commas(r.minutes), Commas(r.bytes),
                 Commas(r.market_minutes), Commas(r.market_bytes), Commas(r.TotalMinutes())});
    }
    table.Print(out);
  }
  if (!bulletin.empty()) out << "\nThe bulletin is written to " << bulletin << ".\n";
  return kExitOk;
}

}  // namespace

const AdminCommand kReportCommand = {
    "report", "", 0, 0, "the bank's totals, a period's figures from the usage log, the largest accounts",
    kReportFlags, Effect::kReads, Report};

}  // namespace kavro
