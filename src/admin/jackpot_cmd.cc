// jackpot show and jackpot set: KAVRO.LTO.
#include <algorithm>
#include <charconv>

#include "admin/bank_files.h"
#include "admin/change_session.h"
#include "admin/dispatch.h"
#include "admin/listing.h"
#include "admin/shown_text.h"
#include "util/visible_text.h"

namespace kavro {
namespace {

// Shows the jackpot held in the board's jackpot file, or sets it to a sum the sysop gives. Both
// commands read the file first and carry on when it is missing or not whole, with the floor JKPOT
// standing in for the sum. Setting checks the reason and the number before it opens a session; a
// dry run ends after telling what would be logged. A real change goes through one transaction,
// then the log line, then the closing of the session, whose result is the exit code.
int JackpotShow(Invocation& inv) {
  const JackpotFile j = ReadJackpot(inv.board);
  if (!j.file.ok() && !j.file.missing) {
    *inv.err << "kavro-admin: cannot read " << j.file.path << ": " << j.file.Why() << "\n";
    return kExitFileError;
  }
  // A file not yet there or not yet filled is read by the door as its
  // floor and "Unknown!", and filled in at its first game.
  const bool kept = j.whole;
  if (inv.json) {
    Json doc = JsonDocument(inv);
    doc["file"] = j.file.path;
    doc["in_file"] = kept;
    // Null goes with in_file false, so a script can tell a jackpot not yet in the file from one
    // that is really 0.
    doc["jackpot"] = kept ? Json(j.jackpot) : Json(nullptr);
    doc["last_winner"] = kept ? Json(JsonText(j.winner)) : Json(nullptr);
    doc["floor"] = inv.board.JKPOT;
    PrintJson(inv, doc);
    return kExitOk;
  }
  std::ostream& out = *inv.out;
  if (!kept) {
    // A JKPOT below 0 is shown as 0, the same sum JackpotSet counts from for such a file.
    out << "The jackpot: not in " << j.file.path << " yet; the first game makes it "
        << Commas(std::max<int32_t>(inv.board.JKPOT, 0)) << " minute(s) (JKPOT).\n";
    return kExitOk;
  }
  out << "The jackpot:     " << Commas(j.jackpot) << " minute(s) (" << j.file.path << ")\n"
      << "Its last winner: " << ShownText(j.winner) << "\n"
      << "Its floor:       " << Commas(inv.board.JKPOT) << " minute(s) (JKPOT)";
  if (j.jackpot < inv.board.JKPOT) out << "; the next game raises it to that";
  out << "\n";
  return kExitOk;
}

// The jackpot set to a sum, in one transaction on KAVRO.LTO under its
// lock, as a game settles it. The difference is logged: the jackpot
// raised or lowered by the sysop.
int JackpotSet(Invocation& inv) {
  // Asked for before the dry run branches off, because the line shown there holds the reason too.
  const std::string* reason = RequiredReason(inv);
  if (!reason) return kExitUsage;
  int64_t wanted = 0;
  const std::string& text = inv.args[0];
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, wanted);
  // The whole text must be one number: "1,250" stops at the comma, so ptr is not end, and "-5" is
  // read but fails the range. A number too large for int64_t comes back in ec. The cast to int32_t
  // in the transaction relies on the upper bound checked here.
  if (text.empty() || ec != std::errc() || ptr != end || wanted < 0 || wanted > MaxBalance)
    return UsageError(inv, "MINUTES is a whole number from 0 to " + std::to_string(MaxBalance) + ", not \"" +
                               text + "\"");
  // This sum is used for the dry run alone. A game may settle between this read and the
  // transaction, so the real change takes its own.
  const JackpotFile j = ReadJackpot(inv.board);
  if (!j.file.ok() && !j.file.missing) {
    *inv.err << "kavro-admin: cannot read " << j.file.path << ": " << j.file.Why() << "\n";
    return kExitFileError;
  }
  // A file not yet filled counts as the door counts it: its floor.
  const JackpotRecord if_short{std::max<int32_t>(inv.board.JKPOT, 0), "Unknown!"};
  // Sysop in log_lines.cc reads this text back as far as " minute(s)", so the wording has to
  // change in both places together. A line from 500 to 200 is read there as -300 minutes.
  auto line = [&](int64_t before, const std::string& user) {
    return "Jackpot set from " + std::to_string(before) + " to " + std::to_string(wanted) + " minute(s) by " +
           user + ": " + *reason;
  };
  if (inv.dry_run) {
    const int64_t before = j.whole ? j.jackpot : if_short.Jackpot;
    *inv.out << "would log: SY: " << VisibleText(line(before, UnixUser())) << "\n"
             << "dry run: the jackpot would be " << Commas(wanted) << " minute(s)\n";
    return kExitOk;
  }
  std::unique_ptr<ChangeSession> session;
  if (int code = ChangeSession::Open(inv, &session)) return code;
  int64_t before = 0;
  const TransactionResult r = Transact(session->records(), session->journal(), {.jackpot = if_short},
                                       [&](TransactionContents& now) {
                                         // Taken from the record the transaction works on, so the
                                         // log and the message name the sum that was really
                                         // replaced.
                                         before = now.jackpot.Jackpot;
                                         now.jackpot.Jackpot = static_cast<int32_t>(wanted);
                                         return true;
                                       });
  // The callback above always returns true and so has no refusal of its own to explain, hence the
  // empty last argument.
  if (r.status != TransactionStatus::kDone) return EndUnchanged(inv, *session, r, "the jackpot", "");
  // Setting the sum it already has, say 500 to 500, leaves no line in the log, though the message
  // is still printed.
  if (before != wanted) (void)session->Log(line(before, session->user()));
  *inv.out << "The jackpot: " << Commas(before) << " minute(s) before, " << Commas(wanted) << " now\n";
  if (wanted < inv.board.JKPOT) *inv.out << "(below JKPOT: the next game raises it to " << Commas(inv.board.JKPOT) << ")\n";
  return session->Close();
}

constexpr FlagSpec kSetFlags[] = {{"--reason", "TEXT", "why (logged with the change; required)"}};

}  // namespace

const AdminCommand kJackpotShowCommand = {
    "jackpot show", "", 0, 0, "the jackpot and its last winner", {}, Effect::kReads, JackpotShow};
const AdminCommand kJackpotSetCommand = {
    "jackpot set", "MINUTES", 1, 1, "set the jackpot", kSetFlags, Effect::kChanges, JackpotSet};

}  // namespace kavro
