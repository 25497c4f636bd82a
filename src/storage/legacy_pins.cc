// An older door's pin slots and answer lines, read under the same locks
// its writers took: the record's, then the slot's, then an answers file's.
#include "storage/legacy_pins.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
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
#include "util/little_endian.h"
#include "util/safe_open.h"
#include "util/unique_fd.h"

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

void PutFields(uint8_t* at, const PotFields& f) {
  PutLe32(at, static_cast<uint32_t>(f.minutes));
  PutLe32(at + 4, static_cast<uint32_t>(f.bytes));
  PutLe32(at + 8, static_cast<uint32_t>(f.market_minutes));
  PutLe32(at + 12, static_cast<uint32_t>(f.market_bytes));
}

PotFields GetFields(const uint8_t* at) {
  PotFields f;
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

// The pin file beside the record, its slot for the record locked; 0,
// kDosFileNotFound when there is none, or the DOS code.
int OpenPins(RecordFile file, const std::string& record_path, int64_t index, UniqueFd* out) {
  if (int rc = OpenRecordFile(PinPath(file, record_path), RecordOpen::kUpdate, out)) return rc;
  return HoldRange(out->get(), RangeLock::kExclusive, index * static_cast<int64_t>(kPinSize),
                   kPinSize);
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

PinAnswer Judge(const Pin& pin, const PotFields& now) {
  if (now == pin.after) return PinAnswer::kWritten;
  if (now == pin.before) return PinAnswer::kNotWritten;
  return PinAnswer::kUnknown;
}

}  // namespace

PotFields FieldsOf(RecordFile file, const uint8_t* record, std::size_t size) {
  const RecordLayout& at = LayoutOf(file);
  auto get32 = [&](int offset) -> int32_t {
    if (offset < 0 || static_cast<std::size_t>(offset) + 4 > size) return 0;
    return static_cast<int32_t>(GetLe32(record + offset));
  };
  PotFields f;
  f.minutes = get32(at.minutes);
  f.bytes = get32(at.bytes);
  f.market_minutes = get32(at.market_minutes);
  f.market_bytes = get32(at.market_bytes);
  if (at.withdrawn >= 0 && static_cast<std::size_t>(at.withdrawn) + 2 <= size)
    f.withdrawn = static_cast<int16_t>(GetLe16(record + at.withdrawn));
  return f;
}

LegAmounts AmountsOf(Pot pot, const PotFields& fields) {
  if (pot == Pot::kMarket) return {fields.market_minutes, fields.market_bytes};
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

namespace {

int AskPins(const HeldRecord& at, const PinQuestion& question, PinVerdict* verdict) {
  const uint8_t* held = at.bytes.data();
  const std::size_t held_size = at.bytes.size();
  *verdict = PinVerdict::kNone;
  if (question.instance == 0) return 0;
  // The answers first, now that the record's lock is held: a writer that
  // answered for this journal did so under the same lock.
  std::string data;
  int rc = ReadAnswers(ResolveDosPath(AnswersPathBeside(at.path, question.node)), &data);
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
  rc = OpenPins(at.file, at.path, at.index, &pins);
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

}  // namespace

int AskPinsOfLeg(const RecordFiles& files, const Leg& leg, const std::string& owner,
                 const PinQuestion& question, LegAmounts* held, PinVerdict* verdict) {
  *verdict = PinVerdict::kNone;
  HeldRecord record;
  int rc = 0;
  const RecordKey key{leg.record, owner.substr(0, kAccountNameLength), RecordSearch::kAtIndex};
  switch (leg.pot) {
    case Pot::kAccount:
    case Pot::kMarket: {
      bool added = false;
      rc = HoldAccount(files.accounts, key, RecordSearch::kAtIndex, *files.clock, &record, &added);
      break;
    }
    case Pot::kGroup:
      rc = HoldGroup(files.groups, {leg.record, "", RecordSearch::kAtIndex}, RecordSearch::kAtIndex,
                     *files.clock, &record);
      break;
    case Pot::kJackpot:
      rc = HoldJackpot(files.jackpot, RecordSearch::kAtIndex, *files.clock, &record);
      break;
    case Pot::kBbs:
      return kDosAccessDenied;
  }
  if (rc != 0) return rc;
  if (!record.found()) return kDosFileNotFound;
  *held = AmountsOf(leg.pot, FieldsOf(record.file, record.bytes.data(), record.bytes.size()));
  return AskPins(record, question, verdict);
}

bool PinnedBy(RecordFile file, const std::string& record_path, int64_t index, Pin* pin) {
  UniqueFd pins;
  if (OpenPins(file, record_path, index, &pins) != 0) return false;
  uint8_t slot[kPinSize];
  bool present = false;
  return ReadSlot(pins.get(), index, slot, &present) == 0 && present && DecodePin(slot, pin);
}

void RemoveOlderFiles(const RecordFiles& files, const std::string& fpath) {
  for (RecordFile file : {RecordFile::kAccounts, RecordFile::kGroups, RecordFile::kJackpot})
    unlink(ResolveDosPath(PinPath(file, files.PathOf(file))).c_str());
  const std::string directory = fpath.empty() ? "." : fpath;
  DIR* dir = opendir(directory.c_str());
  if (!dir) return;
  std::vector<std::string> answers;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() > 7 && strncasecmp(name.c_str(), "KVROUT.", 7) == 0) answers.push_back(name);
  }
  closedir(dir);
  for (const std::string& name : answers) unlink((fpath + name).c_str());
}

}  // namespace kavro
