// Pin slots and answer lines on disk, and the write sequence of every record:
// answer a slot left set, set this write's own, mark, write, clear.
#include "storage/record_pin.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <sstream>

#include "storage/account_codec.h"
#include "storage/held_record.h"
#include "storage/journal_format.h"
#include "storage/record_file.h"
#include "util/dos_error.h"
#include "util/dos_path.h"
#include "util/fault_point.h"
#include "util/little_endian.h"
#include "util/safe_open.h"
#include "util/unique_fd.h"
#include "util/write_log.h"

namespace kavro {
namespace {

uint32_t SlotChecksum(const uint8_t* slot) {
  uint32_t hash = 2166136261u;  // FNV-1a over everything but the checksum
  for (std::size_t i = 0; i < kPinSize - 4; ++i) {
    hash ^= slot[i];
    hash *= 16777619u;
  }
  return hash;
}

void PutFields(uint8_t* at, const LedgerFields& f) {
  PutLe32(at, static_cast<uint32_t>(f.minutes));
  PutLe32(at + 4, static_cast<uint32_t>(f.bytes));
  PutLe32(at + 8, static_cast<uint32_t>(f.market_minutes));
  PutLe32(at + 12, static_cast<uint32_t>(f.market_bytes));
}

LedgerFields GetFields(const uint8_t* at) {
  LedgerFields f;
  f.minutes = static_cast<int32_t>(GetLe32(at));
  f.bytes = static_cast<int32_t>(GetLe32(at + 4));
  f.market_minutes = static_cast<int32_t>(GetLe32(at + 8));
  f.market_bytes = static_cast<int32_t>(GetLe32(at + 12));
  return f;
}

void PutUint64(uint8_t* at, uint64_t value) {
  PutLe32(at, static_cast<uint32_t>(value));
  PutLe32(at + 4, static_cast<uint32_t>(value >> 32));
}

uint64_t GetUint64(const uint8_t* at) { return GetLe32(at) | uint64_t{GetLe32(at + 4)} << 32; }

int WriteFail(int err) { return DosErrorFromErrno(err, IoOp::kWrite); }

// A lock held until the descriptor closes. On a file system that machines
// share, taking it is what makes a read see, and an append follow, what
// another machine wrote under it. The wait stays short because the locks
// are always taken in one order (the record's, then its slot's, then an
// answers file's) and held only for the record's one write: a slot's holder
// may append one answer and flush it, and write the record, while it holds
// the slot; an answers file's holder takes no other lock. Still it has the
// record locks' bound, for a holder that is stopped or whose file server
// has gone away: past it the step fails as a lock violation, before the
// record is written.
int HoldRange(int fd, RangeLock kind, int64_t start, int64_t length) {
  for (int waited = 0;; waited += kLockPauseMs) {
    const int rc = TryLockRegion(fd, kind, start, length);
    if (rc != kDosLockViolation || waited >= kLockWaitMs) return rc;
    const timespec pause{0, kLockPauseMs * 1000000L};
    nanosleep(&pause, nullptr);
  }
}

// The pin file beside the record (created when missing), its slot for the
// record locked; 0 or the DOS code.
int OpenPins(const LockedRecord& at, bool create, UniqueFd* out) {
  int fd = -1;
  int rc = OpenRegularDos(ResolveDosPath(PinPath(at.file, at.path)),
                          O_RDWR | (create ? O_CREAT : 0), &fd);
  out->Reset(fd);
  if (rc != 0) return rc;
  return HoldRange(fd, RangeLock::kExclusive, at.index * static_cast<int64_t>(kPinSize), kPinSize);
}

// Every answer to the node's journal, read under the answers file's lock.
int ReadAnswers(const std::string& path, std::string* data) {
  data->clear();
  int fd = OpenRegular(path, O_RDONLY);
  if (fd < 0) return errno == ENOENT ? 0 : DosErrorFromErrno(errno, IoOp::kOpen);
  UniqueFd owned(fd);
  if (int rc = HoldRange(fd, RangeLock::kShared, 0, 0)) return rc;
  int err = 0;
  if (ReadCapped(fd, kOutsideFileCap, data, &err) == ReadOutcome::kFailed)
    return DosErrorFromErrno(err, IoOp::kRead);
  return 0;
}

// The slot of the record: *present false when the file ends before it.
int ReadSlot(int fd, int64_t index, uint8_t* slot, bool* present) {
  std::size_t got = 0;
  std::memset(slot, 0, kPinSize);
  if (int rc = ReadAt(fd, slot, kPinSize, index * static_cast<int64_t>(kPinSize), &got)) return rc;
  *present = got == kPinSize;
  return 0;
}

int WriteSlot(int fd, int64_t index, const uint8_t* slot) {
  return WriteAt(fd, slot, kPinSize, index * static_cast<int64_t>(kPinSize));
}

// The answers file at path opened (flags may hold O_CREAT) and locked
// whole, and still the file of that name once locked: the file is removed
// under its lock, so one opened just before may be gone once it is had.
int HoldAnswers(const std::string& path, int flags, UniqueFd* out) {
  constexpr int kTries = 10;  // each lost only to a removal in between
  for (int tries = 0; tries < kTries; ++tries) {
    int fd = -1;
    if (int rc = OpenRegularDos(path, flags, &fd)) return rc;
    out->Reset(fd);
    if (int rc = HoldRange(fd, RangeLock::kExclusive, 0, 0)) return rc;
    if (IsStillNamed(fd, path)) return 0;
  }
  return kDosSharingViolation;
}

// Appends the answer to the answers file and flushes it: only then may the
// slot it answers be overwritten. An answer written to a file being removed
// would go with it, though it may answer the node's next journal.
int AppendAnswer(const std::string& path, const Answer& answer) {
  if (int err = FaultPoint("pin.answer")) return WriteFail(err);
  UniqueFd owned;
  if (int rc = HoldAnswers(path, O_WRONLY | O_APPEND | O_CREAT, &owned)) return rc;
  const int fd = owned.get();
  const std::string line = AnswerLine(answer);
  NoteWrite(fd, -1, line.size());
  std::size_t done = 0;
  while (done < line.size()) {
    ssize_t n = write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return WriteFail(n < 0 ? errno : ENOSPC);
    done += static_cast<std::size_t>(n);
  }
  if (fdatasync(fd) != 0) return WriteFail(errno);
  NoteFlush();
  return 0;
}

PinAnswer Judge(const Pin& pin, const LedgerFields& now) {
  if (now == pin.after) return PinAnswer::kWritten;
  if (now == pin.before) return PinAnswer::kNotWritten;
  return PinAnswer::kUnknown;
}

}  // namespace

LedgerFields FieldsOf(RecordFile file, const uint8_t* record, std::size_t size) {
  const RecordLayout& at = LayoutOf(file);
  auto get32 = [&](int offset) -> int32_t {
    if (offset < 0 || static_cast<std::size_t>(offset) + 4 > size) return 0;
    return static_cast<int32_t>(GetLe32(record + offset));
  };
  LedgerFields f;
  f.minutes = get32(at.minutes);
  f.bytes = get32(at.bytes);
  f.market_minutes = get32(at.market_minutes);
  f.market_bytes = get32(at.market_bytes);
  if (at.withdrawn >= 0 && static_cast<std::size_t>(at.withdrawn) + 2 <= size)
    f.withdrawn = static_cast<int16_t>(GetLe16(record + at.withdrawn));
  return f;
}

LegAmounts AmountsOf(Ledger ledger, const LedgerFields& fields) {
  if (ledger == Ledger::kMarket) return {fields.market_minutes, fields.market_bytes};
  return {fields.minutes, fields.bytes};
}

// Slot: instance 0, transaction 8, node 16, first leg 20, legs 22, the
// fields before 24 and after 40 (minutes, bytes, market minutes, market
// bytes), WithdrawnToday before 56 and after 58, checksum 60.
void EncodePin(const Pin& pin, uint8_t* slot) {
  std::memset(slot, 0, kPinSize);
  PutUint64(slot, pin.instance);
  PutUint64(slot + 8, pin.transaction);
  PutLe32(slot + 16, pin.node);
  PutLe16(slot + 20, pin.first_leg);
  PutLe16(slot + 22, pin.legs);
  PutFields(slot + 24, pin.before);
  PutFields(slot + 40, pin.after);
  PutLe16(slot + 56, static_cast<uint16_t>(pin.before.withdrawn));
  PutLe16(slot + 58, static_cast<uint16_t>(pin.after.withdrawn));
  PutLe32(slot + 60, SlotChecksum(slot));
}

bool SlotIsClear(const uint8_t* slot) {
  return std::all_of(slot, slot + kPinSize, [](uint8_t b) { return b == 0; });
}

bool DecodePin(const uint8_t* slot, Pin* pin) {
  if (SlotIsClear(slot) || GetLe32(slot + 60) != SlotChecksum(slot)) return false;
  pin->instance = GetUint64(slot);
  pin->transaction = GetUint64(slot + 8);
  pin->node = GetLe32(slot + 16);
  pin->first_leg = GetLe16(slot + 20);
  pin->legs = GetLe16(slot + 22);
  pin->before = GetFields(slot + 24);
  pin->after = GetFields(slot + 40);
  pin->before.withdrawn = static_cast<int16_t>(GetLe16(slot + 56));
  pin->after.withdrawn = static_cast<int16_t>(GetLe16(slot + 58));
  return pin->instance != 0;
}

std::string PinPath(RecordFile file, const std::string& record_path) {
  return DirectoryOf(record_path) + "KVRPIN." + LayoutOf(file).extension;
}

std::string AnswersPathBeside(const std::string& record_path, int node) {
  return DirectoryOf(record_path) + AnswersName(node);
}

int RemoveWithAnswers(const std::string& answers_path, const std::function<int()>& remove_journal) {
  UniqueFd answers;
  const int held = HoldAnswers(answers_path, O_WRONLY, &answers);
  if (int rc = remove_journal()) return rc;
  // No file when the journal was still there: one made since holds answers
  // to this journal, which nobody needs, or to the node's next one, which
  // must stay. Where the file could not be had otherwise (a directory the
  // door may not write) it goes unguarded, as before.
  if (held == kDosFileNotFound) return 0;
  if (FaultPoint("answers.remove") == 0) unlink(answers_path.c_str());
  return 0;
}

std::string AnswerLine(const Answer& a) {
  char body[96];
  std::snprintf(body, sizeof body, "A %016" PRIx64 " %" PRIu64 " %u %u %c", a.instance,
                a.transaction, unsigned{a.first_leg}, unsigned{a.legs},
                static_cast<char>(a.answer));
  return "\n" + SealedLine(body);
}

std::vector<Answer> ParseAnswers(const std::string& data) {
  std::vector<Answer> answers;
  std::istringstream in(data);
  std::string line;
  while (std::getline(in, line)) {
    std::string body;
    if (!UnsealedLine(line, &body)) continue;
    char kind = 0, tail = 0;
    unsigned long long instance = 0, transaction = 0;
    unsigned first = 0, legs = 0;
    char what = 0;
    if (std::sscanf(body.c_str(), "%c %16llx %llu %u %u %c%c", &kind, &instance, &transaction,
                    &first, &legs, &what, &tail) != 6 ||
        kind != 'A' || (what != 'W' && what != 'N' && what != 'U') || first > 0xFFFF ||
        legs > 0xFFFF)
      continue;
    answers.push_back({instance, transaction, static_cast<uint16_t>(first),
                       static_cast<uint16_t>(legs), static_cast<PinAnswer>(what)});
  }
  return answers;
}

int WriteRecord(const LockedRecord& at, const uint8_t* held, std::size_t held_size,
                const uint8_t* bytes, const WriteMarks& marks) {
  const std::size_t size = LayoutOf(at.file).size;
  UniqueFd pins;
  if (int rc = OpenPins(at, true, &pins)) return rc;
  uint8_t slot[kPinSize];
  bool present = false;
  if (int rc = ReadSlot(pins.get(), at.index, slot, &present)) return rc;
  const LedgerFields now = FieldsOf(at.file, held, held_size);
  const bool was_set = !SlotIsClear(slot);
  Pin left;
  if (was_set && DecodePin(slot, &left)) {
    // The record has not changed since that slot was set: it holds that
    // write's `before` or its `after`.
    const Answer answer{left.instance, left.transaction, left.first_leg, left.legs,
                        Judge(left, now)};
    if (int rc = AppendAnswer(AnswersPathBeside(at.path, static_cast<int>(left.node)), answer))
      return rc;
  }
  Journal* journal = marks.journal;
  const bool pinned = journal && journal->instance() != 0 && !marks.legs.empty();
  if (pinned) {
    Pin own;
    own.instance = journal->instance();
    own.transaction = marks.id;
    own.node = static_cast<uint32_t>(journal->node());
    own.first_leg = static_cast<uint16_t>(marks.legs.front().first);
    own.legs = static_cast<uint16_t>(marks.legs.back().first - marks.legs.front().first + 1);
    own.before = now;
    own.after = FieldsOf(at.file, bytes, size);
    uint8_t mine[kPinSize];
    EncodePin(own, mine);
    if (int err = FaultPoint("pin.set")) return WriteFail(err);
    if (int rc = WriteSlot(pins.get(), at.index, mine)) return rc;
    // On the disk before the Writing mark, which is flushed: after a power
    // cut a mark without its slot would read as a write that returned.
    if (fdatasync(pins.get()) != 0) return WriteFail(errno);
    NoteFlush();
  } else if (was_set) {
    // Answered; cleared before the record changes, so that no later writer
    // answers it again from a record this write has moved.
    const uint8_t clear[kPinSize] = {};
    if (int err = FaultPoint("pin.clear")) return WriteFail(err);
    if (int rc = WriteSlot(pins.get(), at.index, clear)) return rc;
  }
  if (journal) {
    for (const auto& [leg, before] : marks.legs) {
      if (int rc = journal->Writing(marks.id, leg, before)) return rc;
    }
  }
  if (int err = FaultPoint("ledger.write")) return DosErrorFromErrno(err, IoOp::kWrite, at.path);
  if (int rc = WriteAt(at.fd, bytes, size, at.index * static_cast<int64_t>(size))) return rc;
  if (pinned) {
    // Only once the write has returned: a slot found cleared tells recovery
    // the write happened. Should the clear fail, the slot still holds this
    // write and the record, which holds its `after`, tells the same.
    const uint8_t clear[kPinSize] = {};
    if (FaultPoint("pin.clear") == 0) (void)WriteSlot(pins.get(), at.index, clear);
  }
  return 0;
}

void ReservePin(RecordFile file, const std::string& record_path, int64_t index) {
  if (index < 0) return;
  UniqueFd pins;
  if (OpenPins({file, record_path, -1, index}, true, &pins) != 0) return;
  // Allocates only what is not there yet; the bytes already there stay.
  NoteResize(pins.get(), (index + 1) * static_cast<int64_t>(kPinSize));
  (void)!fallocate(pins.get(), 0, index * static_cast<off_t>(kPinSize), kPinSize);
}

int AskPins(const LockedRecord& at, const uint8_t* held, std::size_t held_size,
            const PinQuestion& question, PinVerdict* verdict) {
  *verdict = PinVerdict::kNone;
  if (question.instance == 0) return 0;
  // The answers first, now that the record's lock is held: a writer that
  // answered for this journal did so under the same lock.
  std::string data;
  int rc = ReadAnswers(AnswersPathBeside(at.path, question.node), &data);
  if (rc != 0) return rc;
  for (const Answer& a : ParseAnswers(data)) {
    if (a.instance != question.instance || a.transaction != question.id ||
        question.leg < a.first_leg || question.leg >= a.first_leg + a.legs)
      continue;
    *verdict = a.answer == PinAnswer::kWritten      ? PinVerdict::kWritten
               : a.answer == PinAnswer::kNotWritten ? PinVerdict::kNotWritten
                                                    : PinVerdict::kUnknown;
    return 0;
  }
  UniqueFd pins;
  rc = OpenPins(at, false, &pins);
  if (rc == kDosFileNotFound) return 0;  // no slot was ever set here
  if (rc != 0) return rc;
  uint8_t slot[kPinSize];
  bool present = false;
  if ((rc = ReadSlot(pins.get(), at.index, slot, &present))) return rc;
  if (!present) return 0;
  Pin pin;
  const bool readable = DecodePin(slot, &pin);
  if (!readable && !SlotIsClear(slot)) return 0;  // damaged: it tells nothing
  if (readable && pin.instance == question.instance && pin.Covers(question.id, question.leg)) {
    // No one has touched the record since this journal's slot was set.
    const PinAnswer answer = Judge(pin, FieldsOf(at.file, held, held_size));
    *verdict = answer == PinAnswer::kWritten      ? PinVerdict::kWritten
               : answer == PinAnswer::kNotWritten ? PinVerdict::kNotWritten
                                                  : PinVerdict::kUnknown;
    return 0;
  }
  // The slot was set before the leg's mark and only its own visit clears it
  // unanswered, once the write has returned.
  *verdict = PinVerdict::kWritten;
  return 0;
}

int AskPinsOfLeg(const RecordFiles& files, const Leg& leg, const std::string& owner,
                 const PinQuestion& question, LegAmounts* held, PinVerdict* verdict) {
  *verdict = PinVerdict::kNone;
  HeldRecord record;
  int rc = 0;
  const RecordKey key{leg.record, owner.substr(0, kAccountNameLength), RecordSearch::kAtIndex};
  switch (leg.ledger) {
    case Ledger::kAccount:
    case Ledger::kMarket: {
      bool added = false;
      rc = HoldAccount(files.accounts, key, RecordSearch::kAtIndex, *files.clock, &record, &added);
      break;
    }
    case Ledger::kGroup:
      rc = HoldGroup(files.groups, {leg.record, "", RecordSearch::kAtIndex}, RecordSearch::kAtIndex,
                     *files.clock, &record);
      break;
    case Ledger::kJackpot:
      rc = HoldJackpot(files.jackpot, RecordSearch::kAtIndex, *files.clock, &record);
      break;
    case Ledger::kBbs:
      return kDosAccessDenied;
  }
  if (rc != 0) return rc;
  if (!record.found()) return kDosFileNotFound;
  *held = AmountsOf(leg.ledger, FieldsOf(record.file, record.bytes.data(), record.bytes.size()));
  return AskPins({record.file, record.path, record.fd.get(), record.index}, record.bytes.data(),
                 record.bytes.size(), question, verdict);
}

}  // namespace kavro
