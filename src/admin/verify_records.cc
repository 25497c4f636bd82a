// The record files: sizes, names as the door writes them, names that can
// never be reached, balances no change of the door leaves.
#include <algorithm>
#include <functional>
#include <numeric>
#include <string_view>

#include "admin/shown_text.h"
#include "admin/verify.h"
#include "games/jackpot.h"
#include "storage/account_codec.h"
#include "storage/group_codec.h"
#include "storage/password.h"
#include "util/text.h"

namespace kavro {
namespace {

// Checks the account, group and jackpot files and adds what is wrong to a Findings. Each of the
// three checks first passes CheckReadable, settles for a note when the file is missing, and looks
// for a wrong length before the contents. Account and group records then part ways by their free
// mark: a free one must be zero past the mark, any other is decoded and tested field by field,
// each finding starting from a copy of a base with path, record and name. Duplicate names come
// last, since they need the whole file.
std::string Quoted(std::string_view name) { return "\"" + ShownText(name) + "\""; }

// Record numbers count from 0, and an empty name leaves the brackets out: record 3 named BOB gives
// record 3 ("BOB"), a nameless one just record 3.
std::string RecordText(int64_t record, std::string_view name) {
  return "record " + std::to_string(record) + (name.empty() ? "" : " (" + Quoted(name) + ")");
}

// A text field at `at`: a length byte and `width` characters. The door
// writes zeros past the length; a length past the width is read as the
// whole field.
void CheckText(const uint8_t* at, std::size_t width, const std::string& field, Finding base,
               Findings& out) {
  const std::size_t length = at[0];
  // Past this test the length is at most the width, so the padding loop below starts inside the
  // field or, for a full field, has nothing to look at.
  if (length > width) {
    base.kind = "name-length";
    base.field = field;
    base.text = base.file + " " + RecordText(base.record, base.name) + ", field " + field + ": length byte " +
                std::to_string(length) + ", more than the field's " + std::to_string(width) + " characters";
    out.Problem(std::move(base));
    return;
  }
  // Characters start at at[1], after the length byte. With a length of 3 and a width of 10, bytes
  // 4 to 10 must be zero. The first one that is not ends the check, so a field gives at most one
  // finding.
  for (std::size_t i = 1 + length; i <= width; ++i) {
    if (at[i] != 0) {
      base.kind = "name-padding";
      base.field = field;
      base.text = base.file + " " + RecordText(base.record, base.name) + ", field " + field + ": byte " +
                  std::to_string(i) + " past the text's " + std::to_string(length) +
                  " characters is not zero, as the door pads its texts";
      out.Problem(std::move(base));
      return;
    }
  }
}

// Works on a copy of base, so a record with two negative balances gives two separate findings,
// each with its own field and text.
void Negative(const Finding& base, const std::string& field, int64_t value, Findings& out) {
  if (value >= 0) return;
  Finding f = base;
  f.kind = "negative-balance";
  f.field = field;
  f.text = base.file + " " + RecordText(base.record, base.name) + ", field " + field + ": " +
           std::to_string(value) + ", below 0";
  out.Problem(std::move(f));
}

void Torn(const std::string& path, std::size_t records, std::size_t bytes, std::size_t size,
          Findings& out) {
  if (bytes == 0) return;
  Finding f;
  f.kind = "torn-tail";
  f.file = path;
  // The cut record gets the number it would have had: after 10 whole records, numbered 0 to 9, the
  // tail is record 10.
  f.record = static_cast<int64_t>(records);
  f.text = path + " ends with " + std::to_string(bytes) + " byte(s) of a record of " + std::to_string(size) +
           " after its " + std::to_string(records) + " whole record(s): a write cut off in mid-append";
  out.Problem(std::move(f));
}

// Records whose name an earlier record has: the door always finds the
// first, so the others are never reached.
template <typename NameAt>
// Free records (removed ones) carry no name and are left out.
void Duplicates(const std::string& path, std::size_t count, NameAt name_at,
                const std::function<bool(uint32_t)>& is_free, Findings& out) {
  std::vector<uint32_t> order;
  order.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (!is_free(i)) order.push_back(i);
  }
  // The sort must be stable: equal names then stay in file order, so the first of a run is the
  // lowest record, the one the door finds. Otherwise the reachable record could be reported as the
  // duplicate.
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return name_at(a) < name_at(b); });
  for (std::size_t i = 1; i < order.size(); ++i) {
    std::size_t first = i - 1;
    // Reports every later record of a run against its first and leaves i on the start of the next
    // run. For the sorted names A A A B B, first is 0, records at 1 and 2 are reported and i stops
    // at 3; the outer step makes it 4 and first 3, so the second B is still compared with the
    // first.
    while (i < order.size() && name_at(order[i]) == name_at(order[first])) {
      Finding f;
      f.kind = "duplicate-name";
      f.file = path;
      f.record = order[i];
      f.name = std::string(name_at(order[i]));
      f.field = "Name";
      f.text = path + " " + RecordText(f.record, f.name) + ", field Name: the same name as record " +
               std::to_string(order[first]) + ", which the door always finds first: this one is never reached";
      out.Problem(std::move(f));
      ++i;
    }
  }
}

// A removed record's free mark holds nothing else: every other byte zero.
void FreeRecord(const std::string& path, std::size_t index, const uint8_t* bytes, std::size_t size,
                Findings& out) {
  // Starts at 1 because byte 0 holds the mark itself. Only the first nonzero byte is reported, so
  // a free record gives at most one finding.
  for (std::size_t i = 1; i < size; ++i) {
    if (bytes[i] == 0) continue;
    Finding f;
    f.kind = "free-record-not-empty";
    f.file = path;
    f.record = static_cast<int64_t>(index);
    f.field = "Name";
    f.text = path + " record " + std::to_string(index) + ": a removed record's free mark, yet byte " +
             std::to_string(i) + " is not zero; the next new record written there replaces it";
    out.Problem(std::move(f));
    return;
  }
}

std::string FreeNote(std::size_t free_records) {
  return free_records == 0 ? "" : ", " + std::to_string(free_records) + " of them free (removed, to be reused)";
}

void DayField(const Finding& base, const std::string& field, int value, bool zero_allowed, Findings& out) {
  // 1 and 365 both pass, 366 and -1 are reported. A 0 passes only with zero_allowed, which every
  // call in these checks sets.
  if ((value >= 1 && value <= 365) || (zero_allowed && value == 0)) return;
  Finding f = base;
  f.kind = "day-out-of-range";
  f.field = field;
  f.text = base.file + " " + RecordText(base.record, base.name) + ", field " + field + ": " +
           std::to_string(value) + ", no day number (1-365, 0 for none)";
  out.Problem(std::move(f));
}

// The length byte is capped at the width, so a damaged one cannot lead past the field: 200 in a
// field of 25 gives 25 characters. The result is a view into the record's bytes and is good only
// as long as they are.
std::string_view StoredName(const uint8_t* bytes, std::size_t width) {
  return std::string_view(reinterpret_cast<const char*>(bytes + 1), std::min<std::size_t>(bytes[0], width));
}

}  // namespace

bool CheckReadable(const BankFile& file, Findings& out) {
  // A missing file also returns true, so callers must test missing themselves before they look for
  // records.
  if (file.ok() || file.missing) return true;
  Finding f;
  f.file = file.path;
  if (file.link) {
    f.kind = "symbolic-link";
    f.text = file.path + " is a symbolic link: the door opens none of its own files through one, and "
                         "neither does verify";
    out.Problem(std::move(f));
  } else if (file.too_big) {
    f.kind = "too-big";
    f.text = file.path + " is larger than any file of the door";
    out.Problem(std::move(f));
  } else {
    // A read error is no problem of the file's contents: it gives a note and marks the whole check
    // incomplete, which verify turns into its file error code.
    out.incomplete = true;
    out.notes.push_back("cannot read " + file.path + ": " + file.Why());
  }
  return false;
}

void CheckAccounts(const AccountsFile& file, Findings& out) {
  if (!CheckReadable(file.file(), out)) return;
  const std::string& path = file.file().path;
  if (file.file().missing) {
    out.notes.push_back(path + ": not there yet (the first visit makes it)");
    return;
  }
  // The loop below covers only the count() whole records, so a cut-off tail is told here or not at
  // all.
  Torn(path, file.count(), file.torn_bytes(), kAccountRecordSize, out);
  std::size_t free_records = 0;
  for (std::size_t i = 0; i < file.count(); ++i) {
    const uint8_t* bytes = file.Bytes(i);
    // Must come before decoding: a free record has no fields to judge, and its bytes would
    // otherwise be tested as an account's.
    if (IsFreeAccount(bytes)) {
      FreeRecord(path, i, bytes, kAccountRecordSize, out);
      ++free_records;
      continue;
    }
    const AccountRecord r = DecodeAccount(bytes);
    Finding base;
    base.file = path;
    base.record = static_cast<int64_t>(i);
    base.name = r.Name;
    // Takes the raw record and not r.Name, because the length byte and the padding are what is
    // tested.
    CheckText(bytes, kAccountNameLength, "Name", base, out);
    Negative(base, "Minutes", r.Minutes, out);
    Negative(base, "Bytes", r.Bytes, out);
    Negative(base, "MarketMinutes", r.MarketMinutes, out);
    Negative(base, "MarketBytes", r.MarketBytes, out);
    // Any nonzero balance counts, a negative one too: MarketMinutes of -5 with TermStartDay 0
    // gives both a negative-balance and this finding. A term begun with an empty market is not
    // reported.
    if (r.TermStartDay == 0 && (r.MarketMinutes != 0 || r.MarketBytes != 0)) {
      Finding f = base;
      f.kind = "market-without-term";
      f.field = "TermStartDay";
      f.text = path + " " + RecordText(f.record, f.name) + ", field TermStartDay: 0 (no term begun), yet the money "
               "market holds " + std::to_string(r.MarketMinutes) + " minute(s) and " + std::to_string(r.MarketBytes) +
               " byte(s); a deposit always begins a term";
      out.Problem(std::move(f));
    }
    DayField(base, "LastVisitDay", r.LastVisitDay, true, out);
    DayField(base, "TermStartDay", r.TermStartDay, true, out);
    DayField(base, "MarketInterestDay", r.MarketInterestDay, true, out);
  }
  // Names are compared byte for byte as stored, without folding case, so Bob and BOB are not
  // duplicates here.
  Duplicates(path, file.count(), [&](uint32_t i) { return StoredName(file.Bytes(i), kAccountNameLength); },
             [&](uint32_t i) { return IsFreeAccount(file.Bytes(i)); }, out);
  out.notes.push_back(path + ": " + std::to_string(file.count()) + " record(s) read" + FreeNote(free_records));
}

void CheckGroups(const GroupsFile& file, Findings& out) {
  if (!CheckReadable(file.file(), out)) return;
  const std::string& path = file.file().path;
  if (file.file().missing) {
    out.notes.push_back(path + ": not there yet (the first group makes it)");
    return;
  }
  Torn(path, file.count(), file.torn_bytes(), kGroupRecordSize, out);
  // Where the length byte of LastAccessedBy lies in the raw group record. CheckText is given this
  // address directly, so the number has to stay in step with the record's layout.
  constexpr std::size_t kLastAccessedByOffset = 36;
  std::size_t free_records = 0;
  for (std::size_t i = 0; i < file.count(); ++i) {
    const uint8_t* bytes = file.Bytes(i);
    if (IsFreeGroup(bytes)) {
      FreeRecord(path, i, bytes, kGroupRecordSize, out);
      ++free_records;
      continue;
    }
    const GroupRecord g = DecodeGroup(bytes);
    Finding base;
    base.file = path;
    base.record = static_cast<int64_t>(i);
    base.name = g.Name;
    CheckText(bytes, kGroupNameLength, "Name", base, out);
    CheckText(bytes + kLastAccessedByOffset, kGroupUserLength, "LastAccessedBy", base, out);
    // A name is fine only if upper-casing leaves it unchanged: Bob becomes BOB, differs and is
    // reported. Accounts have no such test.
    if (UpperCase(g.Name) != g.Name) {
      Finding f = base;
      f.kind = "lower-case-name";
      f.field = "Name";
      f.text = path + " " + RecordText(f.record, f.name) + ", field Name: lower-case letters; the door upper-cases "
               "the name a caller types, so no caller reaches this group";
      out.Problem(std::move(f));
    }
    Negative(base, "Minutes", g.Minutes, out);
    Negative(base, "Bytes", g.Bytes, out);
    DayField(base, "LastAccessDay", g.LastAccessDay, true, out);
    if (FormOf(g) == PasswordForm::kUnreadable) {
      Finding f = base;
      f.kind = "password-unreadable";
      f.field = "Password";
      f.text = path + " " + RecordText(f.record, f.name) + ", field Password: neither a digest the door made nor "
               "a clear-text password: no password a caller types opens the group";
      out.Problem(std::move(f));
    }
  }
  Duplicates(path, file.count(), [&](uint32_t i) { return StoredName(file.Bytes(i), kGroupNameLength); },
             [&](uint32_t i) { return IsFreeGroup(file.Bytes(i)); }, out);
  out.notes.push_back(path + ": " + std::to_string(file.count()) + " record(s) read" + FreeNote(free_records));
}

void CheckJackpot(const JackpotFile& j, Findings& out) {
  if (!CheckReadable(j.file, out)) return;
  const std::string& path = j.file.path;
  if (j.file.missing) {
    out.notes.push_back(path + ": not there yet (the first game makes it)");
    return;
  }
  const std::size_t size = j.file.data.size();
  // An empty file is one a node has just made; it is filled at once.
  if (size != 0 && size != kJackpotRecordSize) {
    Finding f;
    // A short file is called a torn tail like a cut record elsewhere, a longer one a wrong size;
    // both are given as record 0, the file's only record.
    f.kind = size < kJackpotRecordSize ? "torn-tail" : "wrong-size";
    f.file = path;
    f.record = 0;
    f.text = path + " holds " + std::to_string(size) + " byte(s); its one record is " +
             std::to_string(kJackpotRecordSize);
    out.Problem(std::move(f));
  }
  // Has to stand before the raw read below, which takes bytes from offset 4 on and needs the
  // record to be there.
  if (!j.whole) return;
  const auto* bytes = reinterpret_cast<const uint8_t*>(j.file.data.data());
  Finding base;
  base.file = path;
  base.record = 0;
  // The winner's name begins with its length byte after the record's first four bytes.
  CheckText(bytes + 4, kJackpotNameLength, "WinnerName", base, out);
  Negative(base, "Jackpot", j.jackpot, out);
  out.notes.push_back(path + ": the jackpot read");
}

}  // namespace kavro
