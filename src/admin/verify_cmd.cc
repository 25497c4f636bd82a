// verify: the checks of admin/verify over every file the bank keeps, and
// with --repair what is safe to put right (admin/repair), checked again
// afterwards. recover: every dead journal put right now.
#include "admin/change_session.h"
#include "admin/dispatch.h"
#include "admin/listing.h"
#include "admin/repair.h"
#include "admin/shown_text.h"
#include "admin/verify.h"

#include <algorithm>
#include <memory>

namespace kavro {
namespace {

// Runs the verify and recover commands. Verify gathers what all the checks find into one Findings,
// prints it as text or JSON and derives the exit code from it; with --repair it hands the findings
// to Repair and then checks afresh, so that the printed result is the state after the repair.
// Recover looks only at the journals: a dry run lists the dead ones, and a real run opens a
// ChangeSession and reports the recovery result that the session holds.
constexpr FlagSpec kVerifyFlags[] = {
    {"--node-dir", "DIR", "a node's directory (where its drop file is), for temporary door files; "
                          "may be given more than once"},
    {"--repair", "", "then put right what is safe (dead journals, files of ended processes) and check again"},
};

// FindJournals has to run before CheckJournals and CheckSideFiles, since both judge by its list.
// Everything lands in the one Findings, so a file that cannot be read does not keep the later
// checks from running.
Findings Check(const Invocation& inv) {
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
  return found;
}

int Print(const Invocation& inv, const Findings& found, const std::vector<std::string>* repaired) {
  // An unreadable file outranks the problems: with incomplete set and three problems found, the
  // code is kExitFileError and not kExitProblems.
  const int code = found.incomplete ? kExitFileError : found.problems.empty() ? kExitOk : kExitProblems;
  if (inv.json) {
    Json doc = JsonDocument(inv);
    Json problems = Json::array();
    for (const Finding& f : found.problems) {
      // A record below 0 means the finding belongs to no record and is written as null, as are an
      // empty name and an empty field; record 0 is a real record and stays 0.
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
    // A null pointer means no repair was asked for and leaves the key out; an empty list still
    // writes it, so a script can tell a repair with nothing to do from a plain check.
    if (repaired) {
      Json done = Json::array();
      for (const std::string& line : *repaired) done.push_back(JsonText(line));
      doc["repaired"] = std::move(done);
    }
    PrintJson(inv, doc);
    return code;
  }
  std::ostream& out = *inv.out;
  if (repaired) {
    for (const std::string& line : *repaired) out << "REPAIRED: " << line << "\n";
    if (repaired->empty()) out << "REPAIRED: nothing needed it\n";
    out << "Checked again:\n";
  }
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

int Verify(Invocation& inv) {
  const Findings found = Check(inv);
  if (!inv.Has("--repair")) {
    if (inv.dry_run) return UsageError(inv, "--dry-run goes with --repair");
    return Print(inv, found, nullptr);
  }
  const bool any = std::any_of(found.problems.begin(), found.problems.end(), Repairable);
  if (inv.dry_run) {
    const int code = Print(inv, found, nullptr);
    for (const Finding& f : found.problems) {
      if (Repairable(f)) *inv.out << "would repair: " << f.text << "\n";
    }
    return code;
  }
  std::vector<std::string> done;
  int repair_code = kExitOk;
  // With nothing repairable Repair is not called, done stays empty and the text output says that
  // nothing needed it; the second check runs all the same.
  if (any) repair_code = Repair(inv, found, inv.Values("--node-dir"), &done);
  const int code = Print(inv, Check(inv), &done);
  // Repair's own code wins only when it is neither kExitOk nor kExitProblems. If Repair returns
  // kExitProblems but the second check finds the files in order, the command still ends with
  // kExitOk.
  return repair_code != kExitOk && repair_code != kExitProblems ? repair_code : code;
}

int Recover(Invocation& inv) {
  Findings found;
  const std::vector<JournalState> journals = FindJournals(inv.board, found);
  CheckJournals(journals, found);
  if (inv.dry_run) {
    int dead = 0;
    for (const Finding& f : found.problems) {
      if (f.kind != "dead-journal") continue;
      *inv.out << "would put right: " << f.text << "\n";
      ++dead;
    }
    if (dead == 0) *inv.out << "no dead journal\n";
    return kExitOk;
  }
  std::unique_ptr<ChangeSession> session;
  // A nonzero code ends the command here, before the session pointer is used.
  if (int code = ChangeSession::Open(inv, &session)) return code;
  // Copied out before Close, so the report below does not depend on the session's state
  // afterwards.
  const RecoveryResult r = session->recovered();
  int code = session->Close();
  *inv.out << (r.journals == 0 ? std::string("no dead journal")
                               : std::to_string(r.journals) + " dead journal(s) put right")
           << "\n";
  for (int node : r.busy) *inv.out << "node " << node << ": its journal is held (a visit or a recovery runs)\n";
  if (r.left > 0) {
    *inv.out << r.left << " dead journal(s) could not be put right now; run again, or the next visit does\n";
    // An error from Close keeps its own code; journals left over only replace kExitOk. Busy nodes
    // are listed but do not change the exit code.
    if (code == kExitOk) code = kExitFileError;
  }
  return code;
}

}  // namespace

const AdminCommand kVerifyCommand = {
    "verify", "", 0, 0, "read every file the bank keeps and tell what is wrong (exit 1); --repair what is safe",
    kVerifyFlags, Effect::kRepairs, Verify};
const AdminCommand kRecoverCommand = {
    "recover", "", 0, 0, "put right every dead visit's journal now (for a boot script or a timer)", {},
    Effect::kRepairs, Recover};

}  // namespace kavro
