// Rows of KAVRO.USR.
#include "admin/account_rows.h"

#include <algorithm>

#include "storage/account_codec.h"
#include "storage/interest.h"

namespace kavro {

// The name is a view that starts one byte into the record and takes its length from the decoded
// name, so a row must not outlive the AccountsFile it came from.
AccountRow RowOf(const AccountsFile& file, std::size_t index) {
  const uint8_t* bytes = file.Bytes(index);
  const AccountRecord r = DecodeAccount(bytes);
  AccountRow row;
  row.index = static_cast<uint32_t>(index);
  row.name = std::string_view(reinterpret_cast<const char*>(bytes + 1), r.Name.size());
  row.last_visit = r.LastVisitDay;
  row.withdrawn = r.WithdrawnToday;
  row.minutes = r.Minutes;
  row.bytes = r.Bytes;
  row.market_minutes = r.MarketMinutes;
  row.market_bytes = r.MarketBytes;
  row.term_start = r.TermStartDay;
  row.interest_day = r.MarketInterestDay;
  return row;
}

std::vector<AccountRow> AccountRows(const AccountsFile& file) {
  std::vector<AccountRow> rows;
  rows.reserve(file.count());
  // A removed account's record is nobody's.
  for (std::size_t i = 0; i < file.count(); ++i) {
    // The row keeps the record's own number, so numbers skip where a freed record lies.
    if (!IsFreeAccount(file.Bytes(i))) rows.push_back(RowOf(file, i));
  }
  return rows;
}

std::optional<int> IdleDays(int16_t last_visit, int today) {
  // The range is checked before the casts: -1 as a uint16_t would be day 65535.
  if (last_visit < 1 || last_visit > 365) return std::nullopt;
  return DaysBetween(static_cast<uint16_t>(last_visit), static_cast<uint16_t>(today));
}

std::vector<AccountRow> Richest(std::vector<AccountRow> rows, std::size_t count) {
  std::stable_sort(rows.begin(), rows.end(), [](const AccountRow& a, const AccountRow& b) {
    return a.TotalMinutes() > b.TotalMinutes();
  });
  // Only ever shortens: resizing three rows to a count of ten would add seven blank ones.
  if (rows.size() > count) rows.resize(count);
  return rows;
}

}  // namespace kavro
