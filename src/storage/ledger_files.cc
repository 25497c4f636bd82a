// Minutes and bytes at their offsets in each record file; every change is
// made through the descriptor that holds the record's exclusive lock, by
// the pinned write every record write of the door takes.
#include "storage/ledger_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "storage/account_codec.h"
#include "storage/account_limits.h"
#include "storage/record_file.h"
#include "storage/record_pin.h"
#include "util/dos_error.h"
#include "util/dos_path.h"
#include "util/little_endian.h"
#include "util/safe_open.h"
#include "util/unique_fd.h"

namespace kavro {
namespace {

// The fields a leg of `ledger` changes: the record file's money fields, the
// money market's in KAVRO.USR. -1: the ledger keeps no such field.
struct Layout {
  RecordFile file;
  int minutes_at;
  int bytes_at;
  int withdrawn_at;
};

// Maps a ledger to its file and field offsets. False, with *layout left untouched, means the
// ledger has no record file here; WithRecord and Update both turn that into kDosAccessDenied
// before a file is opened.
bool FieldsOfLeg(Ledger ledger, Layout* layout) {
  switch (ledger) {
    case Ledger::kAccount:
      *layout = {RecordFile::kAccounts, kUsrLayout.minutes, kUsrLayout.bytes, kUsrLayout.withdrawn};
      return true;
    // Same file as kAccount with other offsets, so changes to an account and to its money market
    // contend for one record lock.
    case Ledger::kMarket:
      *layout = {RecordFile::kAccounts, kUsrLayout.market_minutes, kUsrLayout.market_bytes, -1};
      return true;
    case Ledger::kGroup:
      *layout = {RecordFile::kGroups, kGrpLayout.minutes, kGrpLayout.bytes, -1};
      return true;
    case Ledger::kJackpot:
      *layout = {RecordFile::kJackpot, kLtoLayout.minutes, -1, -1};
      return true;
    case Ledger::kBbs:
      break;
  }
  return false;
}

// The casts carry the sign through the unsigned little-endian helpers: the bytes FB FF FF FF read
// back as -5.
int32_t Get32(const uint8_t* at) { return static_cast<int32_t>(GetLe32(at)); }
void Put32(uint8_t* at, int32_t value) { PutLe32(at, static_cast<uint32_t>(value)); }
int16_t Get16(const uint8_t* at) { return static_cast<int16_t>(GetLe16(at)); }
void Put16(uint8_t* at, int16_t value) { PutLe16(at, static_cast<uint16_t>(value)); }

}  // namespace

// Runs `with` on the record's image while the range lock is held; the lock ends when this function
// returns, so `with` must finish its write before returning.
int FpathLedgers::WithRecord(Ledger ledger, int32_t record, const std::string& owner,
                             const Locked& with) {
  Layout layout;
  if (!FieldsOfLeg(ledger, &layout)) return kDosAccessDenied;
  // The jackpot is kept in record 0 whatever the caller passes; set before the range test, so even
  // -1 is accepted for it.
  if (ledger == Ledger::kJackpot) record = 0;
  if (record < 0) return kDosFileNotFound;
  // Deny-none read/write: no sharing lock, only the record's range lock.
  const std::string path = ResolveDosPath(fpath_ + LayoutOf(layout.file).name);
  int raw = -1;
  if (int rc = OpenRegularDos(path, O_RDWR, &raw)) return rc;
  UniqueFd owned(raw);  // declared before the lock, so released after it
  const int fd = owned.get();
  const int64_t size = static_cast<int64_t>(LayoutOf(layout.file).size);
  // Widened before multiplying, so a high record number cannot overflow 32 bits.
  const int64_t offset = int64_t{record} * size;
  ScopedRangeLock lock(fd, RangeLock::kExclusive, offset, size, clock_);
  int rc = lock.result();
  if (rc != 0) return rc;
  std::vector<uint8_t> bytes(static_cast<std::size_t>(size));
  std::size_t got = 0;
  rc = ReadAt(fd, bytes.data(), bytes.size(), offset, &got);
  // A record past the end of the file, or cut short by it, counts as missing and never reaches
  // `with` half filled.
  if (rc == 0 && got != bytes.size()) rc = kDosFileNotFound;
  // Compared under the lock, on the same bytes `with` receives. Groups and the jackpot skip the
  // test even when an owner is given.
  if (rc == 0 && !owner.empty() && ledger != Ledger::kGroup && ledger != Ledger::kJackpot &&
      !AccountNameIs(bytes.data(), owner.substr(0, kAccountNameLength)))
    rc = kDosFileNotFound;
  if (rc != 0) return rc;
  return with(LockedRecord{layout.file, path, fd, record}, bytes);
}

int FpathLedgers::Update(Ledger ledger, int32_t record, const std::string& owner,
                         const Plan& plan) {
  Layout layout;
  if (!FieldsOfLeg(ledger, &layout)) return kDosAccessDenied;
  return WithRecord(ledger, record, owner, [&](const LockedRecord& at, std::vector<uint8_t>& held) {
    // The change goes into a copy, because WriteRecord below needs the image as held as well as
    // the new one.
    std::vector<uint8_t> bytes = held;
    LegAmounts amounts;
    amounts.minutes = layout.minutes_at >= 0 ? Get32(&bytes[layout.minutes_at]) : 0;
    amounts.bytes = layout.bytes_at >= 0 ? Get32(&bytes[layout.bytes_at]) : 0;
    RecordChange change;
    int rc = plan(amounts, &change);
    // Leaving the record is a success to the caller: kLeaveRecord itself is never returned.
    if (rc == kLeaveRecord) return 0;
    if (rc != 0) return rc;
    // change.minutes is 64 bits wide, so the sum is clamped before it is narrowed to the 32-bit
    // field. With 100 held and a change of -5, 95 is stored.
    if (layout.minutes_at >= 0)
      Put32(&bytes[layout.minutes_at], ClampBalance(amounts.minutes + change.minutes));
    if (layout.bytes_at >= 0)
      Put32(&bytes[layout.bytes_at], ClampBalance(amounts.bytes + change.bytes));
    if (layout.withdrawn_at >= 0)
      Put16(&bytes[layout.withdrawn_at],
            AddWithdrawn(Get16(&bytes[layout.withdrawn_at]), change.withdrawn));
    WriteMarks marks;
    // The mark carries the amounts from before the change, 100 in that example and not 95. Without
    // a journal the marks stay empty.
    if (change.journal) marks = {change.journal, change.id, {{change.leg, amounts}}};
    return WriteRecord(at, held.data(), held.size(), bytes.data(), marks);
  });
}

// Writes nothing to the record. The amounts and the verdict come from one locked read, so they
// describe the same state; when the record can't be had, `held` is not filled and the verdict
// stays kNone.
int FpathLedgers::Ask(Ledger ledger, int32_t record, const std::string& owner,
                      const PinQuestion& question, LegAmounts* held, PinVerdict* verdict) {
  *verdict = PinVerdict::kNone;
  return WithRecord(ledger, record, owner,
                    [&](const LockedRecord& at, std::vector<uint8_t>& image) {
                      *held = AmountsOf(ledger, FieldsOf(at.file, image.data(), image.size()));
                      return AskPins(at, image.data(), image.size(), question, verdict);
                    });
}

}  // namespace kavro
