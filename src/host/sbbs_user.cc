// Synchronet's user file, as src/sbbs3/userdat.c and userfields.h lay it
// out: records of 1,000 bytes from offset (number - 1) x 1,000, the fields
// in the order of its user_field enum, each followed by a tab, the record
// padded with tabs and its last byte a line feed.
#include "host/sbbs_user.h"

#include <vector>

#include "storage/bbs_record.h"
#include "util/text.h"

namespace kavro {
namespace {

// Indexes in the field order; the layout has 68 fields.
constexpr std::size_t kId = 0;
constexpr std::size_t kAlias = 1;
constexpr std::size_t kName = 2;
constexpr std::size_t kMisc = 16;
constexpr std::size_t kCredits = 56;
constexpr std::size_t kFreeCredits = 57;
constexpr std::size_t kMinutes = 58;
constexpr std::size_t kBytesToday = 66;
constexpr std::size_t kFieldCount = 68;

constexpr uint64_t kDeletedBit = 1;  // USER_MISC, in hexadecimal

std::vector<std::string_view> Fields(std::string_view record) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (std::size_t i = 0; i < record.size(); ++i) {
    if (record[i] != '\t') continue;
    fields.push_back(record.substr(start, i - start));
    start = i + 1;
  }
  return fields;
}

// The host writes its counts in plain decimal; anything else is not the
// layout known here. An empty field is 0, as the host reads it.
std::optional<uint64_t> Count(std::string_view field) {
  uint64_t value = 0;
  if (field.size() > 20) return std::nullopt;
  for (char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<uint64_t> Hex(std::string_view field) {
  uint64_t value = 0;
  if (field.size() > 16) return std::nullopt;
  for (char c : field) {
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<uint64_t>(digit);
  }
  return value;
}

}  // namespace

std::optional<SbbsUser> ParseSbbsUserRecord(std::string_view record, int64_t number,
                                            std::string* why) {
  auto fail = [&](std::string text) -> std::optional<SbbsUser> {
    *why = std::move(text);
    return std::nullopt;
  };
  if (record.size() != kSbbsUserRecord || record.back() != '\n' ||
      record.substr(0, kSbbsUserRecord - 1).find('\n') != std::string_view::npos) {
    return fail("record " + IntToText(number) + " is not 1,000 bytes ended by a line feed");
  }
  std::vector<std::string_view> fields = Fields(record.substr(0, kSbbsUserRecord - 1));
  if (fields.size() < kFieldCount) return fail("record " + IntToText(number) + " has too few fields");
  std::optional<uint64_t> id = Count(fields[kId]);
  if (!id || static_cast<int64_t>(*id) != number) {
    return fail("record " + IntToText(number) + " holds user \"" + std::string(fields[kId]) + "\"");
  }
  std::optional<uint64_t> misc = Hex(fields[kMisc]);
  std::optional<uint64_t> credits = Count(fields[kCredits]);
  std::optional<uint64_t> free_credits = Count(fields[kFreeCredits]);
  std::optional<uint64_t> minutes = Count(fields[kMinutes]);
  std::optional<uint64_t> bytes_today = Count(fields[kBytesToday]);
  if (!misc || !credits || !free_credits || !minutes || !bytes_today) {
    return fail("record " + IntToText(number) + " holds a figure that is not a number");
  }
  if (*misc & kDeletedBit) return fail("user " + IntToText(number) + " is deleted");
  SbbsUser user;
  user.number = number;
  user.alias = std::string(fields[kAlias]);
  user.name = std::string(fields[kName]);
  user.minute_bank = *minutes;
  // As the host adds them up for what a caller can spend.
  user.credits = *credits + *free_credits < *credits ? UINT64_MAX : *credits + *free_credits;
  user.bytes_today = *bytes_today;
  return user;
}

std::string SbbsUserFile(std::string_view data_directory) {
  std::string path(data_directory);
  if (!path.empty() && path.back() != '/') path += '/';
  return path + "user/user.tab";
}

SbbsUserRead ReadSbbsUser(const std::string& file, int64_t number, Clock& clock) {
  SbbsUserRead read;
  read.file = file;
  if (number < 1 || number > INT32_MAX) {
    read.why = "the drop file gives no user number";
    return read;
  }
  const int64_t offset = (number - 1) * static_cast<int64_t>(kSbbsUserRecord);
  std::string record;
  bool opened = false;
  const int rc = ReadSharedRecord(file, offset, kSbbsUserRecord, clock, &record, &opened);
  if (!opened) {
    read.why = "the user file cannot be opened";
    return read;
  }
  const std::size_t got = record.size();
  if (rc != 0) {
    read.why = "record " + IntToText(number) + " cannot be read (DOS error " + IntToText(rc) + ")";
    return read;
  }
  if (got < kSbbsUserRecord) {
    read.why = "the user file has no whole record " + IntToText(number);
    return read;
  }
  read.user = ParseSbbsUserRecord(record, number, &read.why);
  return read;
}

}  // namespace kavro
