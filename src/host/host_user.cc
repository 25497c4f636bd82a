// Synchronet's user record beside its drop file: the record is the caller's
// only when its name is the drop file's, and its figures count only when
// they are those the drop file was written from (the host writes both from
// the same record in memory), so a record changed since, or another user's,
// moves nothing.
#include "host/host_user.h"

#include "host/drop_number.h"
#include "host/sbbs_user.h"
#include "util/text.h"

namespace kavro {
namespace {

bool SameName(const std::string& a, const std::string& b) {
  return !Trimmed(a).empty() && UpperCase(Trimmed(a)) == UpperCase(Trimmed(b));
}

// The record is the caller's when one of its names is one the drop file
// gives (CHAIN.TXT writes them in upper case).
bool IsTheCaller(const SbbsUser& user, const DropFile& drop) {
  for (const std::string* name : {&user.alias, &user.name}) {
    if (SameName(*name, drop.alias) || SameName(*name, drop.real_name)) return true;
  }
  return false;
}

std::string LineText(const DropFile& drop, int n) {
  return n >= 1 && n <= static_cast<int>(drop.lines.size()) ? Trimmed(drop.lines[n - 1]) : "";
}

bool LineIs(const DropFile& drop, int n, uint64_t value) {
  return LineText(drop, n) == std::to_string(value);
}

// The first figure the drop file shows otherwise than the record, or
// nothing when they agree.
std::optional<std::string> Disagreement(const SbbsUser& user, const DropFile& drop) {
  switch (drop.format) {
    case DropFormat::kDoorSys: {
      if (drop.kilobytes_today < 0 || static_cast<uint64_t>(drop.kilobytes_today) != user.bytes_today / 1024)
        return "line 30 (kilobytes downloaded today)";
      std::optional<WholeNumber> kilobytes = LeadingWholeNumber(LineText(drop, 31));
      if (!kilobytes || kilobytes->value < 0 || static_cast<uint64_t>(kilobytes->value) != user.credits / 1024)
        return "line 31 (the credits in kilobytes)";
      if (drop.minute_bank && static_cast<uint64_t>(*drop.minute_bank) != std::min<uint64_t>(user.minute_bank, 32767))
        return "line 42 (the minute bank)";
      break;
    }
    case DropFormat::kSfDoors:
      if (!LineIs(drop, 27, user.credits)) return "line 27 (the credits)";
      if (!LineIs(drop, 28, user.bytes_today)) return "line 28 (bytes downloaded today)";
      break;
    case DropFormat::kChainTxt:
      if (!LineIs(drop, 7, user.credits)) return "line 7 (the credits)";
      break;
    case DropFormat::kDoor32Sys:
    case DropFormat::kDorInfo:
      break;
  }
  return std::nullopt;
}

// The caller's bytes as the record gives them: what the BBS lets the
// caller have is the credits; DOOR.SYS counts the bytes downloaded today.
void UseRecord(const SbbsUser& user, DropFile& drop, CallerInfo& caller) {
  for (CallerInfo* c : {&caller, &drop.start}) {
    if (drop.format == DropFormat::kDoorSys) c->BytesUsed = Clamped32(static_cast<int64_t>(std::min<uint64_t>(user.bytes_today, INT64_MAX)));
    const uint64_t credits = std::min<uint64_t>(user.credits, INT64_MAX / 2);
    c->ByteAllowance = Clamped32(int64_t{c->BytesUsed} + static_cast<int64_t>(credits));
  }
  drop.bytes_known = true;
}

}  // namespace

void ReadHostUser(DropFile& drop, CallerInfo& caller, const std::string& data_directory,
                  Clock& clock) {
  drop.host_user.reset();
  drop.host_user_note.clear();
  if (drop.host != Host::kSynchronet || drop.format == DropFormat::kDorInfo) return;
  if (data_directory.empty()) {
    drop.host_user_note = "SBBSDATA is not set, so Synchronet's user file is not read";
    return;
  }
  const std::string file = SbbsUserFile(data_directory);
  if (!drop.user_number) {
    drop.host_user_note = "the drop file gives no user number; " + file + " is not read";
    return;
  }
  SbbsUserRead read = ReadSbbsUser(file, *drop.user_number, clock);
  if (!read.user) {
    drop.host_user_note = file + ": " + read.why;
    return;
  }
  if (!IsTheCaller(*read.user, drop)) {
    drop.host_user_note = file + ": record " + IntToText(*drop.user_number) + " is \"" +
                          read.user->alias + "\", not the caller of the drop file";
    return;
  }
  if (std::optional<std::string> line = Disagreement(*read.user, drop)) {
    drop.host_user_note = file + ": record " + IntToText(*drop.user_number) +
                          " does not agree with the drop file's " + *line;
    return;
  }
  drop.host_user = read.user;
  drop.host_user_note = file + ", record " + IntToText(*drop.user_number);
  UseRecord(*read.user, drop, caller);
}

}  // namespace kavro
