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
#include <memory>
#include <vector>

#include "storage/account_limits.h"
#include "storage/record_file.h"
#include "storage/record_pin.h"
#include "storage/shared_file.h"
#include "term/screen/account_dialogue.h"
#include "term/screen/output.h"
#include "util/dos_error.h"
#include "util/little_endian.h"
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

// The jackpot's record for one change: the file opened (created on first
// use, never truncated), its record locked and read. A file that cannot be
// opened, locked or read gives the defaults, and nothing is written back
// (the change is lost, as it is when the file cannot be made); one this
// node may only read still shows the jackpot.
class LockedJackpot {
 public:
  explicit LockedJackpot(Terminal& term) : record(Defaults(term)), path_(JackpotPath(term)) {
    const std::string& path = path_;
    int fd = DosOpen(path, kReadWriteDenyNone);
    if (fd < 0 && LastDosError() == kDosFileNotFound) {
      SetShareMode(WriteDenyNone);
      fd = DosCreateIfMissing(path);
      SetShareMode(ReadWriteCompat);
    }
    writable_ = fd >= 0;
    if (fd < 0 && LastDosError() == kDosAccessDenied) {
      SetShareMode(ReadDenyNone);
      fd = DosOpen(path, CurrentOpenMode());
      SetShareMode(ReadWriteCompat);
    }
    fd_.Reset(fd);
    if (!fd_.ok()) return;
    lock_ = std::make_unique<ScopedRangeLock>(
        fd, writable_ ? RangeLock::kExclusive : RangeLock::kShared, 0, kJackpotRecordSize,
        term.clock);
    if (lock_->result() != 0) return;
    std::size_t got = 0;
    readable_ = ReadAt(fd, held_, sizeof held_, 0, &got) == 0;
    if (readable_ && got == sizeof held_) record = DecodeJackpot(held_);
    held_size_ = readable_ ? got : 0;
    // A file too short for the record (just created) is filled in at once.
    short_ = readable_ && got < sizeof held_;
  }

  JackpotRecord record;
  bool can_write() const { return readable_ && writable_; }
  // The file is there but another node kept its record past the lock's
  // bound: not a file that cannot be reached, so no defaults may stand in.
  bool locked_out() const { return lock_ && lock_->result() == kDosLockViolation; }
  bool needs_filling() const { return short_; }
  // The record's one write, marked in the journal when marks name one; 0 or
  // the DOS code (nothing when it cannot be written at all).
  int Write(const WriteMarks& marks = {}) {
    if (!can_write()) return 0;
    uint8_t bytes[kJackpotRecordSize];
    EncodeJackpot(record, bytes);
    return WriteRecord({RecordFile::kJackpot, path_, fd_.get(), 0}, held_, held_size_, bytes,
                       marks);
  }

 private:
  std::string path_;
  uint8_t held_[kJackpotRecordSize] = {};
  std::size_t held_size_ = 0;
  UniqueFd fd_;  // declared before the lock, so released after it
  std::unique_ptr<ScopedRangeLock> lock_;
  bool writable_ = false;
  bool readable_ = false;
  bool short_ = false;
};

// Applies `change` to the record as the file holds it and writes the result
// back when `change` says so (or the file does not hold the record yet),
// all under one lock.
JackpotRecord Update(Terminal& term, const std::function<bool(JackpotRecord&)>& change) {
  LockedJackpot jackpot(term);
  if (change(jackpot.record) || jackpot.needs_filling())
    jackpot.Write();  // a failed write loses the change
  return jackpot.record;
}

// The jackpot after the LRATE share of a lost ante, rounded half away from
// zero; worked out in doubles so that neither a large jackpot nor a large
// rate can wrap, the result clamped to the pool's bounds.
int32_t WithShare(const Terminal& term, int32_t jackpot, int32_t ante) {
  double share = std::round(static_cast<double>(ante) * term.settings.LRATE);
  if (std::isnan(share)) share = 0;
  double sum = static_cast<double>(jackpot) + share;
  return sum >= MaxBalance ? MaxBalance : sum <= 0 ? 0 : static_cast<int32_t>(sum);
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
  PutLe32(bytes, static_cast<uint32_t>(record.Jackpot));
  std::size_t length = std::min(record.WinnerName.size(), kJackpotNameLength);
  bytes[4] = static_cast<uint8_t>(length);
  std::fill(bytes + 5, bytes + kJackpotRecordSize, 0);
  std::copy_n(record.WinnerName.begin(), length, bytes + 5);
}

JackpotRecord DecodeJackpot(const uint8_t* bytes) {
  const uint32_t jackpot = GetLe32(bytes);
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
  Update(term, [&](JackpotRecord& r) {
    r.Jackpot = WithShare(term, r.Jackpot, ante);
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

void SettleGame(Terminal& term, AccountBook& book, int32_t loss, int32_t win) {
  // The caller's record and the jackpot change in one transaction: both
  // locked (the caller's first), the amounts worked out on what the files
  // hold now, the caller's record written, then the jackpot.
  std::unique_ptr<LockedJackpot> jackpot;
  int32_t jackpot_before = 0;
  bool locked_out = false;
  const auto settle = [&] {
    locked_out = false;
    SettleChange(
        term, book,
        [&](AccountRecord& now, std::vector<Leg>& legs) {
          jackpot.reset();  // a lock kept from an attempt that did not reach the record
          jackpot = std::make_unique<LockedJackpot>(term);
          if (jackpot->locked_out()) {
            // Paid from the defaults, a win would create minutes the jackpot
            // never gave: nothing is written, and the play is settled again.
            locked_out = true;
            return false;
          }
          JackpotRecord& pool = jackpot->record;
          if (win == 0) {
            // A lost game takes what the account holds of the loss; the
            // jackpot gains its share of it.
            const int32_t lost = std::min(loss, now.Minutes);
            now.Minutes -= lost;
            jackpot_before = pool.Jackpot;
            pool.Jackpot = WithShare(term, pool.Jackpot, lost);
          } else {
            // Bounding the payment and taking it from the jackpot happen
            // under the same locks, so what the caller is credited is exactly
            // what the jackpot gives, whatever other nodes do meanwhile.
            RaiseToFloor(term, pool);
            jackpot_before = pool.Jackpot;
            const int64_t room = int64_t{MaxBalance} - now.Minutes;
            const int32_t asked =
                static_cast<int32_t>(std::clamp<int64_t>(win, -int64_t{now.Minutes}, room));
            const int32_t paid = Take(term, pool, asked);
            now.Minutes = ClampBalance(int64_t{now.Minutes} + paid);
          }
          const int64_t moved = int64_t{pool.Jackpot} - jackpot_before;
          if (moved != 0 || jackpot->needs_filling())
            legs.push_back({Ledger::kJackpot, -1, moved, 0});
          return true;
        },
        [&](Journal& journal, uint64_t id, int first_leg) -> int {
          if (!jackpot->can_write()) return 0;
          return jackpot->Write({&journal, id, {{first_leg, {jackpot_before, 0}}}});
        });
    jackpot.reset();
    // The jackpot kept by another node is waited for as a record is.
    return locked_out ? int{kDosLockViolation} : 0;
  };
  if (!RetryThroughNetworkDelay(term, settle)) {
    SetColor(term, 14);
    PrintLine(term, "Nothing was moved.");
  }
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
