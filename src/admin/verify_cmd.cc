// verify: the checks of admin/verify over every file the bank keeps.
#include "admin/dispatch.h"
#include "admin/listing.h"
#include "admin/shown_text.h"
#include "admin/verify.h"

namespace kavro {
namespace {

constexpr FlagSpec kVerifyFlags[] = {
    {"--node-dir", "DIR", "a node's directory (where its drop file is), for temporary door files; "
                          "may be given more than once"},
};

int Verify(Invocation& inv) {
  Findings found;
  const AccountsFile accounts(inv.board);
  CheckAccounts(accounts, found);
  const GroupsFile groups(inv.board);
  CheckGroups(groups, found);
  CheckJackpot(ReadJackpot(inv.board), found);
  const std::vector<JournalState> journals = FindJournals(inv.board, found);
  CheckJournals(journals, found);
  CheckSideFiles(inv.board, journals, found);
  CheckTemporaryFiles(inv.board, inv.Values("--node-dir"), found);
  CheckLockFile(inv.board, found);
  CheckUsageLog(inv.board, found);

  const int code = found.incomplete ? kExitFileError : found.problems.empty() ? kExitOk : kExitProblems;
  if (inv.json) {
    Json doc = JsonDocument(inv);
    Json problems = Json::array();
    for (const Finding& f : found.problems) {
      problems.push_back({{"kind", f.kind},
                          {"file", f.file},
                          {"record", f.record >= 0 ? Json(f.record) : Json(nullptr)},
                          {"name", f.name.empty() ? Json(nullptr) : Json(JsonText(f.name))},
                          {"field", f.field.empty() ? Json(nullptr) : Json(f.field)},
                          {"text", JsonText(f.text)}});
    }
    doc["problems"] = std::move(problems);
    Json notes = Json::array();
    for (const std::string& n : found.notes) notes.push_back(JsonText(n));
    doc["notes"] = std::move(notes);
    doc["complete"] = !found.incomplete;
    PrintJson(inv, doc);
    return code;
  }
  std::ostream& out = *inv.out;
  for (const std::string& n : found.notes) out << "  " << n << "\n";
  for (const Finding& f : found.problems) out << "PROBLEM: " << f.text << "\n";
  if (found.incomplete) {
    out << "Result: not every file could be read; " << found.problems.size() << " problem(s) among the rest.\n";
  } else if (found.problems.empty()) {
    out << "Result: the bank's files are in order.\n";
  } else {
    out << "Result: " << found.problems.size() << " problem(s).\n";
  }
  return code;
}

}  // namespace

const AdminCommand kVerifyCommand = {
    "verify", "", 0, 0, "read every file the bank keeps and tell what is wrong (exit 1)",
    kVerifyFlags, Effect::kReads, Verify};

}  // namespace kavro
