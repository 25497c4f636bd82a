// KAVRO.USR's records as rows to list, sort and add up: the balances
// decoded, the name left where it lies in the file's bytes, so that a full
// file of 65,535 records stays a few megabytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "admin/bank_files.h"

namespace kavro {

struct AccountRow {
  uint32_t index = 0;
  std::string_view name;
  int16_t last_visit = 0;
  int16_t withdrawn = 0;
  int32_t minutes = 0;
  int32_t bytes = 0;
  int32_t market_minutes = 0;
  int32_t market_bytes = 0;
  uint16_t term_start = 0;
  uint16_t interest_day = 0;

  int64_t TotalMinutes() const { return int64_t{minutes} + market_minutes; }
  int64_t TotalBytes() const { return int64_t{bytes} + market_bytes; }
};

AccountRow RowOf(const AccountsFile& file, std::size_t index);
std::vector<AccountRow> AccountRows(const AccountsFile& file);

// Days since the last visit, counted as the door counts days (within one
// year end); nothing for a record without a real day (0, or past 365).
std::optional<int> IdleDays(int16_t last_visit, int today);

// The rows with the most minutes (account and money market together), the
// first in the file first among equals.
std::vector<AccountRow> Richest(std::vector<AccountRow> rows, std::size_t count);

}  // namespace kavro
