// groups password and groups remove: one transaction each on the group's
// record under the door's record lock.
//
// A new password is typed twice on the terminal with its echo off (never
// an argument, which every user of the machine can read in the process
// list) and stored as the door stores one: a digest with the configured
// cost (storage/password). The digest is made before the record is
// locked, so no node waits for it.
//
// A removed group's record stays where it is with the free mark in its
// name (storage/group_codec) and is taken by the next new group; a copy
// goes first to KVRGONE.GRP.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "admin/bank_files.h"
#include "admin/change_session.h"
#include "admin/dispatch.h"
#include "admin/shown_text.h"
#include "admin/side_copy.h"
#include "storage/group_codec.h"
#include "storage/password.h"
#include "util/text.h"
#include "util/unique_fd.h"
#include "util/visible_text.h"
#include "util/wipe.h"

namespace kavro {
namespace {

int LocateGroup(const Invocation& inv, const std::string& name, int64_t* index, GroupRecord* record) {
  const GroupsFile file(inv.board);
  if (!file.file().ok() && !file.file().missing) {
    *inv.err << "kavro-admin: cannot read " << file.file().path << ": " << file.file().Why() << "\n";
    return kExitFileError;
  }
  *index = file.Find(name);
  if (*index < 0) {
    *inv.err << "kavro-admin: no group \"" << ShownText(name) << "\" in " << file.file().path << "\n";
    return kExitNotFound;
  }
  *record = file.At(static_cast<std::size_t>(*index));
  return kExitOk;
}

RecordKey KeyOf(int64_t index, const std::string& name) {
  return RecordKey{static_cast<int32_t>(index), name, RecordSearch::kAtIndex};
}

// One line typed on the terminal without its echo; false when there is no
// terminal or the line did not come. The echo goes off before the prompt
// is shown, and nothing typed is thrown away, so that what a sysop types
// the moment the prompt shows is never shown nor lost.
bool ReadHidden(int tty, const std::string& prompt, std::string* line) {
  termios saved{};
  const bool is_tty = tcgetattr(tty, &saved) == 0;
  if (is_tty) {
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
    quiet.c_lflag |= ICANON;
    (void)tcsetattr(tty, TCSANOW, &quiet);
  }
  (void)!write(tty, prompt.data(), prompt.size());
  line->clear();
  bool ended = false;
  char c = 0;
  while (read(tty, &c, 1) == 1) {
    if (c == '\n' || c == '\r') {
      ended = true;
      break;
    }
    if (line->size() < 256) line->push_back(c);
  }
  if (is_tty) (void)tcsetattr(tty, TCSANOW, &saved);
  (void)!write(tty, "\n", 1);
  return ended;
}

// The new password, typed twice: kExitOk, or the code with the cause told.
int TypedPassword(const Invocation& inv, const std::string& group, std::string* password) {
  UniqueFd tty(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!tty.ok()) {
    *inv.err << "kavro-admin: a new password is typed on a terminal, and there is none\n";
    return kExitUsage;
  }
  std::string again;
  const bool typed = ReadHidden(tty.get(), "New password of group " + ShownText(group) + ": ", password) &&
                     ReadHidden(tty.get(), "The same again: ", &again);
  const bool same = typed && *password == again;
  Wipe(again);
  if (!typed) {
    *inv.err << "kavro-admin: no password typed; nothing changed\n";
    return kExitNotConfirmed;
  }
  if (!same) {
    *inv.err << "kavro-admin: the two passwords differ; nothing changed\n";
    return kExitNotConfirmed;
  }
  if (password->size() > kGroupPasswordLength) {
    *inv.err << "kavro-admin: a group password has at most " << kGroupPasswordLength
             << " characters, as a caller types it; nothing changed\n";
    return kExitUsage;
  }
  return kExitOk;
}

int GroupsPassword(Invocation& inv) {
  // Typed names are upper-cased by the door's entry, as here.
  const std::string name = UpperCase(inv.args[0]);
  const std::string* reason = RequiredReason(inv);
  if (!reason) return kExitUsage;
  int64_t index = -1;
  GroupRecord record;
  if (int code = LocateGroup(inv, name, &index, &record)) return code;
  const std::string line = "Password of group " + name + " reset by ";
  if (inv.dry_run) {
    *inv.out << "would log: SY: " << VisibleText(line + UnixUser() + ": " + *reason) << "\n"
             << "dry run: the password of record " << index << " would be asked for twice and stored as a digest\n";
    return kExitOk;
  }
  std::string password;
  if (int code = TypedPassword(inv, name, &password)) return code;
  GroupRecord digest;
  const bool made = SetPassword(digest, password, BoundedCost({inv.board.PWOPS, inv.board.PWMEM * 1024}));
  Wipe(password);
  if (!made) {
    const std::string fault = PasswordLibraryFault();
    *inv.err << "kavro-admin: the password's digest could not be made ("
             << (fault.empty() ? std::string("out of memory") : fault) << "); nothing changed\n";
    return kExitFileError;
  }
  std::unique_ptr<ChangeSession> session;
  if (int code = ChangeSession::Open(inv, &session)) return code;
  const TransactionResult r =
      Transact(session->records(), session->journal(), {.group = KeyOf(index, name)},
               [&](TransactionContents& now) {
                 now.group.Password = digest.Password;
                 now.group.Reserved = digest.Reserved;
                 return true;
               });
  if (r.status != TransactionStatus::kDone)
    return EndUnchanged(inv, *session, r, "group \"" + ShownText(name) + "\"", "");
  (void)session->Log(line + session->user() + ": " + *reason);
  *inv.out << "the password of group " << ShownText(name) << " (record " << r.group_index << ") is reset\n";
  return session->Close();
}

std::string GroupRemoveRefusal(const Board& board, int64_t index, const GroupRecord& g) {
  for (const std::string& line : JournalsNamingGroup(board, index)) return "a journal names the group: " + line;
  if (g.Minutes != 0 || g.Bytes != 0)
    return "the group holds " + std::to_string(g.Minutes) + " minute(s) and " + std::to_string(g.Bytes) +
           " byte(s): only an empty group is removed";
  return "";
}

int GroupsRemove(Invocation& inv) {
  const std::string name = UpperCase(inv.args[0]);
  const std::string* reason = RequiredReason(inv);
  if (!reason) return kExitUsage;
  int64_t index = -1;
  GroupRecord record;
  if (int code = LocateGroup(inv, name, &index, &record)) return code;
  const std::string line = "Group " + name + " removed by ";
  const std::string gone = GoneFile(inv.board, RecordFile::kGroups);
  if (inv.dry_run) {
    const std::string why = GroupRemoveRefusal(inv.board, index, record);
    if (!why.empty()) {
      *inv.err << "kavro-admin: refused: " << why << "; nothing changed\n";
      return kExitRefused;
    }
    *inv.out << "would log: SY: " << VisibleText(line + UnixUser() + ": " + *reason) << "\n"
             << "dry run: record " << index << " would be kept in " << gone
             << " and left free for the next new group\n";
    return kExitOk;
  }
  std::unique_ptr<ChangeSession> session;
  if (int code = ChangeSession::Open(inv, &session)) return code;
  session->WillMake(gone);
  std::string why;
  bool copy_failed = false;
  const TransactionResult r =
      Transact(session->records(), session->journal(), {.group = KeyOf(index, name)},
               [&](TransactionContents& now) {
                 why = GroupRemoveRefusal(inv.board, index, now.group);
                 if (!why.empty()) return false;
                 uint8_t bytes[kGroupRecordSize];
                 EncodeGroup(now.group, bytes);
                 if (!KeepCopy(gone, bytes, sizeof bytes, &why)) {
                   copy_failed = true;
                   return false;
                 }
                 now.group = GroupRecord{};
                 now.group.Free = true;
                 return true;
               });
  if (r.status == TransactionStatus::kRefused && copy_failed) {
    (void)session->Close();
    *inv.err << "kavro-admin: " << why << "; nothing changed\n";
    return kExitFileError;
  }
  if (r.status != TransactionStatus::kDone)
    return EndUnchanged(inv, *session, r, "group \"" + ShownText(name) + "\"", why);
  (void)session->Log(line + session->user() + ": " + *reason);
  *inv.out << "group " << ShownText(name) << " (record " << r.group_index << ") removed; a copy is in " << gone
           << "\n";
  return session->Close();
}

constexpr FlagSpec kReasonFlag[] = {{"--reason", "TEXT", "why (logged with the change; required)"}};

}  // namespace

const AdminCommand kGroupsPasswordCommand = {
    "groups password", "NAME", 1, 1, "set a new password of a group, typed twice on the terminal", kReasonFlag,
    Effect::kChanges, GroupsPassword};
const AdminCommand kGroupsRemoveCommand = {
    "groups remove", "NAME", 1, 1, "remove an empty group; its record is kept in KVRGONE.GRP and reused",
    kReasonFlag, Effect::kChanges, GroupsRemove};

}  // namespace kavro
