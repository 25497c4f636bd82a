// accounts list and accounts show: KAVRO.USR as the sysop reads it.
#include <fnmatch.h>

#include <algorithm>
#include <string>

#include "admin/account_rows.h"
#include "admin/dispatch.h"
#include "admin/listing.h"
#include "admin/period.h"
#include "admin/shown_text.h"
#include "storage/interest.h"

namespace kavro {
namespace {

int Today(const Invocation& inv) { return DayNumber(*inv.clock); }

// Whatever stops the file from being read: missing is an empty bank.
bool Readable(const Invocation& inv, const BankFile& file) {
  // A missing file passes: accounts list then shows no accounts and ends well, while accounts show
  // ends with the name not found.
  if (file.ok() || file.missing) return true;
  *inv.err << "kavro-admin: cannot read " << file.path << ": " << file.Why() << "\n";
  return false;
}

Json RowJson(const AccountRow& r, const Invocation& inv) {
  const int today = Today(inv);
  Json j;
  j["record"] = r.index;
  j["name"] = JsonText(r.name);
  j["minutes"] = r.minutes;
  j["bytes"] = r.bytes;
  Json market;
  market["minutes"] = r.market_minutes;
  market["bytes"] = r.market_bytes;
  market["term_start_day"] = r.term_start;
  // Worked out even when no term has begun; a reader of the JSON tells that case by a
  // term_start_day of 0.
  market["term_days_left"] = TermDaysLeft(r.term_start, inv.board.MDAYS, static_cast<uint16_t>(today));
  market["interest_day"] = r.interest_day;
  j["market"] = market;
  j["last_visit_day"] = r.last_visit;
  // Null marks a record without a real day, so it cannot be mistaken for 0, which means visited
  // today.
  if (auto idle = IdleDays(r.last_visit, today)) {
    j["idle_days"] = *idle;
  } else {
    j["idle_days"] = nullptr;
  }
  j["withdrawn_today"] = r.withdrawn;
  return j;
}

std::string LastVisitText(const AccountRow& r, int today) {
  const auto idle = IdleDays(r.last_visit, today);
  // Day 0 reads as "none"; any other day outside 1 to 365 is shown with a question mark, so 400
  // gives "day 400?".
  if (!idle) return r.last_visit == 0 ? "none" : "day " + std::to_string(r.last_visit) + "?";
  // A last visit on day 100 reads "day 100 (3 d ago)" on day 103.
  return "day " + std::to_string(r.last_visit) + " (" +
         (*idle == 0 ? std::string("today") : std::to_string(*idle) + " d ago") + ")";
}

std::string TermText(const AccountRow& r, const Invocation& inv) {
  // Start day 0 means no term, shown as a dash; a term with no days left reads "over".
  if (r.term_start == 0) return "-";
  const uint16_t left = TermDaysLeft(r.term_start, inv.board.MDAYS, static_cast<uint16_t>(Today(inv)));
  return "day " + std::to_string(r.term_start) + ", " + (left == 0 ? std::string("over") : std::to_string(left) + " d left");
}

// The head of a listing's document: the day the figures are counted on.
void AddToday(Json& doc, const Invocation& inv) {
  doc["today"] = {{"date", DateText(TodayOf(*inv.clock))}, {"day", Today(inv)}};
  doc["mdays"] = inv.board.MDAYS;
}

enum class SortKey { kRecord, kName, kMinutes, kBytes, kMarket, kTotal, kIdle };

// Leaves *key alone when nothing matches, and compares the whole word, letter case included.
bool ParseSort(const std::string& text, SortKey* key) {
  static const std::pair<const char*, SortKey> kKeys[] = {
      {"record", SortKey::kRecord}, {"name", SortKey::kName},     {"minutes", SortKey::kMinutes},
      {"bytes", SortKey::kBytes},   {"market", SortKey::kMarket}, {"total", SortKey::kTotal},
      {"idle", SortKey::kIdle}};
  for (const auto& [name, value] : kKeys) {
    if (text == name) {
      *key = value;
      return true;
    }
  }
  return false;
}

void Sort(std::vector<AccountRow>& rows, SortKey key, int today) {
  auto idle = [today](const AccountRow& r) {
    // A record without a day counts as idle longest.
    return IdleDays(r.last_visit, today).value_or(366);
  };
  // Sorts largest first by the given figure. The sort is stable, so rows with equal figures stay
  // in the file's order.
  auto by = [&](auto value) {
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const AccountRow& a, const AccountRow& b) { return value(a) > value(b); });
  };
  switch (key) {
    // Nothing to do: AccountRows already gives the rows in record order.
    case SortKey::kRecord: break;
    // The one key sorted upwards. Names compare byte by byte, so "Zed" comes before "adam".
    case SortKey::kName:
      std::stable_sort(rows.begin(), rows.end(),
                       [](const AccountRow& a, const AccountRow& b) { return a.name < b.name; });
      break;
    case SortKey::kMinutes: by([](const AccountRow& r) { return int64_t{r.minutes}; }); break;
    case SortKey::kBytes: by([](const AccountRow& r) { return int64_t{r.bytes}; }); break;
    // Goes by the market's minutes alone; its bytes play no part.
    case SortKey::kMarket: by([](const AccountRow& r) { return int64_t{r.market_minutes}; }); break;
    case SortKey::kTotal: by([](const AccountRow& r) { return r.TotalMinutes(); }); break;
    case SortKey::kIdle: by([&](const AccountRow& r) { return int64_t{idle(r)}; }); break;
  }
}

constexpr FlagSpec kListFlags[] = {
    {"--sort", "KEY", "record (the file's order), name, minutes, bytes, market, total or idle"},
    {"--top", "N", "only the first N (sorted by total minutes unless --sort says otherwise)"},
    {"--name", "PATTERN", "names matching the pattern (* and ?, any letter case)"},
    {"--idle", "DAYS", "accounts not visited for DAYS days or more (and those without a day)"},
    {"--min-minutes", "N", "accounts holding N minutes or more, money market included"},
    {"--min-bytes", "N", "accounts holding N bytes or more, money market included"},
};

// Reads all rows, drops those that fail a filter, sorts the rest and cuts to --top last. So --top
// 10 with a name pattern gives the first ten among the matching accounts, not the matches among
// the first ten.
int AccountsList(Invocation& inv) {
  const AccountsFile file(inv.board);
  if (!Readable(inv, file.file())) return kExitFileError;
  // Only a default: with --top 5 and --sort record the first five records of the file are listed,
  // whatever they hold.
  SortKey key = inv.Has("--top") ? SortKey::kTotal : SortKey::kRecord;
  if (const std::string* sort = inv.Value("--sort"); sort && !ParseSort(*sort, &key))
    return UsageError(inv, "--sort takes record, name, minutes, bytes, market, total or idle");
  // -1 stands for a flag not given, as the range begins at 0. So --top 0 is a real request and
  // lists no rows.
  const auto top = NumberFlag(inv, "--top", -1, 0, INT32_MAX);
  const auto idle = NumberFlag(inv, "--idle", -1, 0, 366);
  // Without the flag the bound is the lowest 64-bit value, which no total falls below, so the
  // filter passes every row.
  const auto min_minutes = NumberFlag(inv, "--min-minutes", INT64_MIN, INT64_MIN + 1, INT64_MAX);
  const auto min_bytes = NumberFlag(inv, "--min-bytes", INT64_MIN, INT64_MIN + 1, INT64_MAX);
  if (!top || !idle || !min_minutes || !min_bytes) return kExitUsage;
  const std::string* pattern = inv.Value("--name");
  const int today = Today(inv);

  std::vector<AccountRow> rows = AccountRows(file);
  // The test returns true for a row to drop; a row stays only if it meets all the filters given.
  std::erase_if(rows, [&](const AccountRow& r) {
    // fnmatch needs text that ends in a zero byte, which a view into a record does not promise,
    // hence the copy.
    if (pattern && fnmatch(pattern->c_str(), std::string(r.name).c_str(), FNM_CASEFOLD) != 0) return true;
    // A row without a real day counts as 366 days idle, the flag's upper limit, so it passes
    // whatever --idle asks.
    if (*idle >= 0 && IdleDays(r.last_visit, today).value_or(366) < *idle) return true;
    return r.TotalMinutes() < *min_minutes || r.TotalBytes() < *min_bytes;
  });
  Sort(rows, key, today);
  if (*top >= 0 && rows.size() > static_cast<std::size_t>(*top)) rows.resize(static_cast<std::size_t>(*top));

  if (inv.json) {
    Json doc = JsonDocument(inv);
    AddToday(doc, inv);
    doc["file"] = file.file().path;
    // The number of records in the file, freed ones included, before any filter; the list's own
    // length may be smaller.
    doc["records"] = file.count();
    PrintJsonList(inv, doc, "accounts", rows.size(), [&](std::size_t i) { return RowJson(rows[i], inv); });
    return kExitOk;
  }
  // With no rows the table and its head are left out, but the summary line below is still printed.
  if (!rows.empty()) {
    PrintTable(*inv.out, {">#", "Name", ">Minutes", ">Bytes", ">Market min", ">Market bytes", "Term", "Last visit"},
               rows.size(), [&](std::size_t i) -> std::vector<std::string> {
                 const AccountRow& r = rows[i];
                 return {std::to_string(r.index), ShownText(r.name), Commas(r.minutes), Commas(r.bytes),
                         Commas(r.market_minutes), Commas(r.market_bytes), TermText(r, inv), LastVisitText(r, today)};
               });
  }
  *inv.out << rows.size() << " of " << file.count() << " account(s) in " << file.file().path
           << " (today is day " << today << ", MDAYS " << int{inv.board.MDAYS} << ")\n";
  return kExitOk;
}

// Shows the record Find gives for the name, then looks through the rest of the file for others
// that bear the same name. These are reported but do not change the exit code.
int AccountsShow(Invocation& inv) {
  const AccountsFile file(inv.board);
  if (!Readable(inv, file.file())) return kExitFileError;
  const std::string& name = inv.args[0];
  const int64_t found = file.Find(name);
  if (found < 0) {
    *inv.err << "kavro-admin: no account named \"" << ShownText(name) << "\" in " << file.file().path
             << " (names are compared whole, letter case included)\n";
    return kExitNotFound;
  }
  const AccountRow r = RowOf(file, static_cast<std::size_t>(found));
  // Records after the first of a name are never reached by the door.
  std::vector<uint32_t> unreached;
  // Starts just past the record found and goes to the end of the file, so every further duplicate
  // is listed, not only the next one.
  for (std::size_t i = static_cast<std::size_t>(found) + 1; i < file.count(); ++i) {
    if (RowOf(file, i).name == r.name) unreached.push_back(static_cast<uint32_t>(i));
  }
  const int today = Today(inv);
  if (inv.json) {
    Json doc = JsonDocument(inv);
    AddToday(doc, inv);
    doc["file"] = file.file().path;
    doc["account"] = RowJson(r, inv);
    doc["unreached_records"] = unreached;
    PrintJson(inv, doc);
    return kExitOk;
  }
  std::ostream& out = *inv.out;
  out << "Account " << ShownText(r.name) << " (record " << r.index << " of " << file.file().path << ")\n"
      << "  Minutes          " << Commas(r.minutes) << "\n"
      << "  Bytes            " << Commas(r.bytes) << "\n"
      << "  Money market     " << Commas(r.market_minutes) << " minute(s), " << Commas(r.market_bytes)
      << " byte(s)\n"
      << "  Term             ";
  // Tested first because days left and the interest day say something only once a term has begun.
  if (r.term_start == 0) {
    out << "none begun\n";
  } else {
    const uint16_t left = TermDaysLeft(r.term_start, inv.board.MDAYS, static_cast<uint16_t>(today));
    out << "begun on day " << r.term_start << " (MDAYS " << int{inv.board.MDAYS} << "), "
        << (left == 0 ? std::string("over") : std::to_string(left) + " day(s) left") << "; interest credited up to day "
        << r.interest_day << "\n";
  }
  out << "  Last visit       " << LastVisitText(r, today) << "\n"
      << "  Withdrawn        " << r.withdrawn << " minute(s) on the day of the last visit\n";
  for (uint32_t i : unreached) {
    out << "Record " << i << " holds the same name; the door never reaches it.\n";
  }
  return kExitOk;
}

}  // namespace

// Effect::kReads: the command opens the file only to list it. It takes no arguments, so every
// choice comes through the flags.
const AdminCommand kAccountsListCommand = {
    "accounts list", "", 0, 0, "the personal accounts, their money markets and last visits",
    kListFlags, Effect::kReads, AccountsList};

// Exactly one NAME, read as args[0]; the empty braces mean it has no flags of its own.
const AdminCommand kAccountsShowCommand = {
    "accounts show", "NAME", 1, 1, "one account, found by its name as the door finds it",
    {}, Effect::kReads, AccountsShow};

}  // namespace kavro
