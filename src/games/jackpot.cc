// The jackpot file, shared by every node. Each operation is one
// read-modify-write of the 35-byte record under an exclusive lock on it,
// through the one descriptor that holds the lock, so two nodes never lose
// each other's updates and no reader meets half a record. The file is
// changed in place and never truncated: a node creating it while another
// is already using it cannot empty it. A file too short to hold the record
// (just created, not yet written) is read as the defaults.
#include "games/jackpot.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "storage/account_limits.h"
#include "storage/record_file.h"
#include "storage/shared_file.h"
#include "term/output.h"
#include "util/dos_error.h"
#include "util/text.h"
#include "util/unique_fd.h"

namespace kavro {
namespace {

constexpr char kUnknownWinner[] = "Unknown!";
// Read/write deny-none: the update reads and writes through the descriptor
// that holds the record's lock.
constexpr uint8_t kReadWriteDenyNone = 0x42;

// The pool is a count of minutes: never below 0, so a floor configured
// below 0 is 0.
int32_t Floor(const Terminal& term) { return std::max<int32_t>(term.settings.JKPOT, 0); }

int32_t ClampJackpot(int64_t jackpot) { return ClampBalance(jackpot); }

JackpotRecord Defaults(const Terminal& term) { return {Floor(term), kUnknownWinner}; }

// Applies `change` to the record as the file holds it and writes the result
// back when `change` says so (or the file does not hold the record yet),
// all under one lock. A file that cannot be
// opened, locked or read gives the defaults to `change`, and its result is
// not written (the change is lost, as it is when the file cannot be made).
JackpotRecord Update(Terminal& term, const std::function<bool(JackpotRecord&)>& change) {
  const std::string path = JackpotPath(term);
  JackpotRecord record = Defaults(term);
  int fd = DosOpen(path, kReadWriteDenyNone);
  if (fd < 0 && LastDosError() == kDosFileNotFound) {
    SetShareMode(WriteDenyNone);
    fd = DosCreateIfMissing(path);
    SetShareMode(ReadWriteCompat);
  }
  bool writable = fd >= 0;
  if (fd < 0 && LastDosError() == kDosAccessDenied) {
    // A file this node may only read still shows the jackpot.
    SetShareMode(ReadDenyNone);
    fd = DosOpen(path, CurrentOpenMode());
    SetShareMode(ReadWriteCompat);
  }
  if (fd < 0) {
    change(record);
    return record;
  }
  UniqueFd owned(fd);  // declared before the lock, so released after it
  RangeLock kind = writable ? RangeLock::kExclusive : RangeLock::kShared;
  ScopedRangeLock lock(fd, kind, 0, kJackpotRecordSize, term.clock);
  bool readable = lock.result() == 0;
  if (readable) {
    uint8_t bytes[kJackpotRecordSize];
    std::size_t got = 0;
    readable = ReadAt(fd, bytes, sizeof bytes, 0, &got) == 0;
    if (readable && got == sizeof bytes) record = DecodeJackpot(bytes);
    // A file too short for the record (just created) is filled in at once.
    bool fill = readable && got < sizeof bytes;
    if ((change(record) || fill) && readable && writable) {
      EncodeJackpot(record, bytes);
      WriteAt(fd, bytes, sizeof bytes, 0);  // a failed write loses the change
    }
  } else {
    change(record);
  }
  return record;
}

// Raises a jackpot found below the floor; true when it did.
bool RaiseToFloor(const Terminal& term, JackpotRecord& record) {
  if (record.Jackpot >= Floor(term)) return false;
  record.Jackpot = Floor(term);
  return true;
}

// Takes `amount` out of the jackpot: what is left when the jackpot holds
// more, else all of it and the jackpot restarts at the floor. Returns what
// the jackpot paid.
int32_t Take(const Terminal& term, JackpotRecord& record, int32_t amount) {
  int64_t left = int64_t{record.Jackpot} - amount;
  if (left > 0) {
    record.Jackpot = ClampJackpot(left);
    return amount;
  }
  int32_t paid = record.Jackpot;
  record.Jackpot = Floor(term);
  return paid;
}

}  // namespace

void EncodeJackpot(const JackpotRecord& record, uint8_t* bytes) {
  uint32_t jackpot = static_cast<uint32_t>(record.Jackpot);
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(jackpot >> (8 * i));
  std::size_t length = std::min(record.WinnerName.size(), kJackpotNameLength);
  bytes[4] = static_cast<uint8_t>(length);
  std::fill(bytes + 5, bytes + kJackpotRecordSize, 0);
  std::copy_n(record.WinnerName.begin(), length, bytes + 5);
}

JackpotRecord DecodeJackpot(const uint8_t* bytes) {
  uint32_t jackpot = 0;
  for (int i = 0; i < 4; ++i) jackpot |= uint32_t{bytes[i]} << (8 * i);
  std::size_t length = std::min<std::size_t>(bytes[4], kJackpotNameLength);
  JackpotRecord record;
  record.Jackpot = static_cast<int32_t>(jackpot);
  record.WinnerName.assign(reinterpret_cast<const char*>(bytes + 5), length);
  return record;
}

std::string JackpotPath(const Terminal& term) { return term.settings.FPATH + "KAVRO.LTO"; }

int32_t GetJackpot(Terminal& term, std::string* winner) {
  JackpotRecord record = Update(term, [&term](JackpotRecord& r) { return RaiseToFloor(term, r); });
  if (winner) *winner = record.WinnerName;
  return record.Jackpot;
}

void AddToJackpot(Terminal& term, int32_t ante) {
  double share =
      std::round(static_cast<double>(ante) * term.settings.LRATE);  // halves away from zero
  if (std::isnan(share)) share = 0;
  Update(term, [share](JackpotRecord& r) {
    // Worked out in doubles so that neither a large jackpot nor a large
    // rate can wrap; the result is clamped to the pool's bounds.
    double sum = static_cast<double>(r.Jackpot) + share;
    r.Jackpot = sum >= MaxBalance ? MaxBalance : sum <= 0 ? 0 : static_cast<int32_t>(sum);
    return true;
  });
}

void PayFromJackpot(Terminal& term, int32_t& amount) {
  int32_t paid = amount;
  Update(term, [&](JackpotRecord& r) {
    paid = Take(term, r, amount);
    return true;
  });
  amount = paid;
}

void SetJackpotWinner(Terminal& term, std::string_view name) {
  std::string cut(name.substr(0, kJackpotNameLength));
  Update(term, [&cut](JackpotRecord& r) {
    r.WinnerName = cut;
    return true;
  });
}

void SettleGame(Terminal& term, AccountRecord& account, int32_t loss, int32_t win) {
  if (win == 0) {
    account.Minutes = ClampBalance(int64_t{account.Minutes} - loss);
    AddToJackpot(term, loss);
    return;
  }
  // Bounding the payment and taking it from the jackpot happen under the
  // same lock, so what the caller is credited is exactly what the jackpot
  // gives, whatever other nodes do meanwhile.
  int32_t paid = 0;
  Update(term, [&](JackpotRecord& r) {
    RaiseToFloor(term, r);
    paid = Take(term, r, win);
    return true;
  });
  account.Minutes = ClampBalance(int64_t{account.Minutes} + paid);
}

void ShowJackpot(Terminal& term) {
  std::string winner;
  int32_t jackpot = GetJackpot(term, &winner);
  SetColor(term, 10);
  SendText(term, "The current jackpot is ");
  SetColor(term, 14);
  SendText(term, NumberWithCommas(jackpot));
  SetColor(term, 10);
  PrintLine(term, " minutes.");
  SendText(term, "The last jackpot winner was ");
  SetColor(term, 12);
  PrintLine(term, winner);
  SetColor(term, 10);
}

}  // namespace kavro
