// groups list and groups show: KAVRO.GRP, and what the usage log holds of
// a group's last changes.
#include <deque>
#include <string>

#include "admin/bank_files.h"
#include "admin/dispatch.h"
#include "admin/listing.h"
#include "admin/period.h"
#include "admin/shown_text.h"
#include "admin/usage_log.h"
#include "storage/group_codec.h"
#include "storage/interest.h"
#include "storage/password.h"
#include "util/text.h"

namespace kavro {
namespace {

// Shows the group accounts, either as a listing of the records in use or as one group together
// with the usage log lines about it. Both commands first open the groups file and stop with
// kExitFileError when it cannot be read, then write JSON or plain text. FormText, DaysSince and
// GroupJson turn a record into the values shown, so both commands give a group the same JSON
// members. GroupsShow also walks the usage log, keeps the last matching lines in a queue and
// prints them after the group.
const char* FormText(PasswordForm form) {
  switch (form) {
    case PasswordForm::kDigest: return "digest";
    case PasswordForm::kClearText: return "clear text";
    case PasswordForm::kUnreadable: return "unreadable";
  }
  // Reached only by a value outside the three forms above.
  return "";
}

// A day outside 1 to 365 gives nullopt, so 0 and 366 both come out as no access day: null in JSON,
// "none" in the text.
std::optional<int> DaysSince(uint16_t day, int today) {
  if (day < 1 || day > 365) return std::nullopt;
  return DaysBetween(day, static_cast<uint16_t>(today));
}

// The password is told by its form alone; what is stored never goes into the document. The index
// is the record's place in the file, not its place in the listing.
Json GroupJson(const GroupRecord& g, std::size_t index, int today) {
  Json j;
  j["record"] = index;
  j["name"] = JsonText(g.Name);
  j["minutes"] = g.Minutes;
  j["bytes"] = g.Bytes;
  j["last_access_day"] = g.LastAccessDay;
  if (auto days = DaysSince(g.LastAccessDay, today)) {
    j["days_since_access"] = *days;
  } else {
    // The key stays in the object either way, so a script can tell an unusable day by the null,
    // while last_access_day still gives the number as the record holds it.
    j["days_since_access"] = nullptr;
  }
  j["last_accessed_by"] = JsonText(g.LastAccessedBy);
  j["password"] = FormText(FormOf(g));
  return j;
}

// A missing file passes, so a board that has none yet does not end in kExitFileError here. Any
// other failure is told on err, and the caller has only to return the code.
bool Readable(const Invocation& inv, const BankFile& file) {
  if (file.ok() || file.missing) return true;
  *inv.err << "kavro-admin: cannot read " << file.path << ": " << file.Why() << "\n";
  return false;
}

int GroupsList(Invocation& inv) {
  const GroupsFile file(inv.board);
  if (!Readable(inv, file.file())) return kExitFileError;
  const int today = DayNumber(*inv.clock);
  // A removed group's record is nobody's.
  std::vector<std::size_t> used;
  // Free records are left out but the numbering is not closed up: with records 0, 1 and 2 and
  // record 1 free, used is {0, 2}, and these are the numbers shown.
  for (std::size_t i = 0; i < file.count(); ++i) {
    if (!IsFreeGroup(file.Bytes(i))) used.push_back(i);
  }
  if (inv.json) {
    Json doc = JsonDocument(inv);
    doc["today"] = {{"date", DateText(TodayOf(*inv.clock))}, {"day", today}};
    doc["file"] = file.file().path;
    PrintJsonList(inv, doc, "groups", used.size(),
                  [&](std::size_t n) { return GroupJson(file.At(used[n]), used[n], today); });
    return kExitOk;
  }
  if (!used.empty()) {
    // The row maker runs twice for a record, to measure and then to print, and must give the same
    // cells both times. That is why today is taken once beforehand and not inside it.
    PrintTable(*inv.out, {">#", "Name", ">Minutes", ">Bytes", "Last access", "By", "Password"}, used.size(),
               [&](std::size_t n) -> std::vector<std::string> {
                 const std::size_t i = used[n];
                 const GroupRecord g = file.At(i);
                 const auto days = DaysSince(g.LastAccessDay, today);
                 return {std::to_string(i), ShownText(g.Name), Commas(g.Minutes), Commas(g.Bytes),
                         days ? "day " + std::to_string(g.LastAccessDay) + " (" + std::to_string(*days) + " d ago)"
                              : "none",
                         ShownText(g.LastAccessedBy), FormText(FormOf(g))};
               });
  }
  *inv.out << used.size() << " group(s) in " << file.file().path << "\n";
  return kExitOk;
}

// One line of the usage log about the group.
struct Change {
  // Zero stands for a line without a time, shown as null in JSON and as "(no date)" in the text.
  LogTime time = 0;
  uint64_t line = 0;
  std::string caller;
  std::string text;
};

// The kind is checked before the name because other events fill name too: an entered or exited
// event holds a user there, who may be called the same as the group. The match is exact, so the
// caller passes the upper-cased name.
bool AboutGroup(const LogEvent& e, std::string_view name) {
  switch (e.kind) {
    case EventKind::kGroupDeposit:
    case EventKind::kGroupWithdrawal:
    case EventKind::kGroupCreated:
    case EventKind::kGroupEntered:
    case EventKind::kGroupPasswordFailure:
      return e.name == name;
    default:
      return false;
  }
}

constexpr FlagSpec kShowFlags[] = {
    {"--last", "N", "how many of the group's last lines of the usage log to show (default 10)"},
};

int GroupsShow(Invocation& inv) {
  const GroupsFile file(inv.board);
  if (!Readable(inv, file.file())) return kExitFileError;
  // 0 is a valid answer and means that the log is not walked at all.
  const auto last = NumberFlag(inv, "--last", 10, 0, 100000);
  if (!last) return kExitUsage;
  // The door upper-cases the name a caller types, and so does this.
  const std::string name = UpperCase(inv.args[0]);
  const int64_t found = file.Find(name);
  // The sign is checked before the cast below, where a negative number would turn into a huge
  // index.
  if (found < 0) {
    *inv.err << "kavro-admin: no group named \"" << ShownText(name) << "\" in " << file.file().path << "\n";
    return kExitNotFound;
  }
  const GroupRecord g = file.At(static_cast<std::size_t>(found));
  const int today = DayNumber(*inv.clock);

  std::deque<Change> changes;
  BankFile log;
  if (!inv.board.usage.empty() && *last > 0) {
    log = WalkUsageLog(inv.board.usage, [&](const UsageLine& u) {
      if (!AboutGroup(u.event, name)) return;
      // The caller and the text are copied into strings of the Change's own, since the list is
      // printed after the walk has ended.
      changes.push_back({u.time, u.number, std::string(u.caller), std::string(u.line.text)});
      // Trimming after each push keeps the queue at the limit however long the log is. With --last
      // 2, a third match pushes out the first, and the remaining two stay in the log's order.
      if (changes.size() > static_cast<std::size_t>(*last)) changes.pop_front();
    });
  }
  // An empty log_state means there is nothing to explain. The test for 0 comes before log.ok()
  // because log is then still a default BankFile that no walk has filled.
  const std::string log_state = inv.board.usage.empty() ? "no usage log is named (USAGE, or -u FILE)"
                                : (*last == 0 || log.ok()) ? ""
                                                           : "cannot read " + log.path + ": " + log.Why();
  if (inv.json) {
    Json doc = JsonDocument(inv);
    doc["today"] = {{"date", DateText(TodayOf(*inv.clock))}, {"day", today}};
    doc["file"] = file.file().path;
    doc["group"] = GroupJson(g, static_cast<std::size_t>(found), today);
    doc["usage_log"] = inv.board.usage.empty() ? Json(nullptr) : Json(log.path);
    Json list = Json::array();
    for (const Change& c : changes) {
      list.push_back({{"time", c.time ? Json(TimeText(c.time)) : Json(nullptr)},
                      {"line", c.line},
                      {"caller", JsonText(c.caller)},
                      {"text", JsonText(c.text)}});
    }
    doc["changes"] = std::move(list);
    PrintJson(inv, doc);
    return kExitOk;
  }
  std::ostream& out = *inv.out;
  const auto days = DaysSince(g.LastAccessDay, today);
  out << "Group " << ShownText(g.Name) << " (record " << found << " of " << file.file().path << ")\n"
      << "  Minutes          " << Commas(g.Minutes) << "\n"
      << "  Bytes            " << Commas(g.Bytes) << "\n"
      << "  Last access      "
      << (days ? "day " + std::to_string(g.LastAccessDay) + " (" + std::to_string(*days) + " day(s) ago)" : "none")
      << (g.LastAccessedBy.empty() ? "" : " by " + ShownText(g.LastAccessedBy)) << "\n"
      << "  Password         " << FormText(FormOf(g)) << "\n";
  // A log that is not named or cannot be read is told in place of the changes, and the command
  // still ends with kExitOk, since the group's own record was read.
  if (!log_state.empty()) {
    out << "Its changes: " << log_state << ".\n";
  } else if (*last > 0) {
    out << "Its last " << changes.size() << " line(s) in " << log.path << ":\n";
    for (const Change& c : changes) {
      out << "  " << (c.time ? TimeText(c.time) : std::string("(no date)")) << "  "
          << (c.caller.empty() ? "" : ShownText(c.caller) + ": ") << ShownText(c.text) << "\n";
    }
  }
  return kExitOk;
}

}  // namespace

const AdminCommand kGroupsListCommand = {
    "groups list", "", 0, 0, "the group accounts", {}, Effect::kReads, GroupsList};

const AdminCommand kGroupsShowCommand = {
    "groups show", "NAME", 1, 1, "one group, with its last changes the usage log holds",
    kShowFlags, Effect::kReads, GroupsShow};

}  // namespace kavro
