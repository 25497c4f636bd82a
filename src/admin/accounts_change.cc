// accounts adjust, rename and remove: each one transaction on the
// account's record under the door's record lock, checked against the
// record as the file holds it at that moment.
//
// A removed account's record is not taken out of KAVRO.USR: every other
// record keeps its number, which nodes and journals refer to. Its name
// field gets the free mark (storage/account_codec), which no caller's name
// matches, and the next new account takes the record. A copy of what it
// held goes first to KVRGONE.USR beside KAVRO.USR (records of the same
// layout, appended).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "admin/bank_files.h"
#include "admin/change_session.h"
#include "admin/dispatch.h"
#include "admin/shown_text.h"
#include "admin/side_copy.h"
#include "storage/account_codec.h"
#include "storage/account_file.h"
#include "util/clock.h"
#include "util/visible_text.h"

namespace kavro {
namespace {

// The record the door would find for the name now (read without a lock,
// as the listings are): kExitOk, or the code with the cause told.
int Locate(const Invocation& inv, const std::string& name, int64_t* index, AccountRecord* record) {
  // Reads the file afresh and fills index and record only on the way to kExitOk. The record is a
  // snapshot: good enough for a dry run, but a real change must judge the contents that Transact
  // hands over.
  const AccountsFile file(inv.board);
  // A missing file is not a read error here; it goes on to the search and ends as an account not
  // found.
  if (!file.file().ok() && !file.file().missing) {
    *inv.err << "kavro-admin: cannot read " << file.file().path << ": " << file.file().Why() << "\n";
    return kExitFileError;
  }
  *index = file.Find(name);
  if (*index < 0) {
    *inv.err << "kavro-admin: no account \"" << ShownText(name) << "\" in " << file.file().path << "\n";
    return kExitNotFound;
  }
  *record = file.At(static_cast<std::size_t>(*index));
  return kExitOk;
}

std::string Amounts(int64_t minutes, int64_t bytes) {
  return std::to_string(minutes) + " minute(s) and " + std::to_string(bytes) + " byte(s)";
}

// Ties the transaction to the record number that Locate found, with the name given alongside it.
RecordKey KeyOf(int64_t index, const std::string& name) {
  return RecordKey{static_cast<int32_t>(index), name, RecordSearch::kAtIndex};
}

// --- adjust -----------------------------------------------------------

struct Adjustment {
  bool market = false;
  // Signed: above 0 is a grant, below 0 a levy. The two amounts may have opposite signs in one
  // adjustment.
  int64_t minutes = 0;
  int64_t bytes = 0;
};

// The change on the record as it stands: empty, or why it cannot be made.
std::string Apply(const Adjustment& a, AccountRecord& r, int today) {
  // References into the record, so one course of checks and writes serves both pairs of balances.
  int32_t& minutes = a.market ? r.MarketMinutes : r.Minutes;
  int32_t& bytes = a.market ? r.MarketBytes : r.Bytes;
  // Summed in 64 bits, so a result beyond the 32-bit fields is seen by the checks below instead of
  // wrapping. A balance of 100 with -150 gives -50 and is refused; with -100 it gives 0, which is
  // allowed.
  const int64_t m = int64_t{minutes} + a.minutes;
  const int64_t b = int64_t{bytes} + a.bytes;
  const std::string where = a.market ? "the money market" : "the account";
  // Both sums are checked before either balance is written, so a refusal leaves the record as it
  // was even when only one of the two is at fault.
  if (m < 0 || b < 0)
    return where + " holds " + Amounts(minutes, bytes) + ", less than the levy takes";
  if (m > MaxBalance || b > MaxBalance) return where + " would pass " + std::to_string(MaxBalance);
  minutes = static_cast<int32_t>(m);
  bytes = static_cast<int32_t>(b);
  // A money market that holds something has a term, as every deposit
  // begins one.
  if (a.market && r.TermStartDay == 0 && (r.MarketMinutes != 0 || r.MarketBytes != 0)) {
    r.TermStartDay = static_cast<uint16_t>(today);
    r.MarketInterestDay = static_cast<uint16_t>(today);
  }
  return "";
}

// The SY: lines of an adjustment: a grant of what it adds, a levy of what
// it takes, each counted apart.
std::vector<std::string> AdjustLines(const Adjustment& a, const std::string& name, const std::string& user,
                                     const std::string& reason) {
  const std::string target = (a.market ? "money market of " : "account ") + name;
  const std::string tail = " by " + user + ": " + reason;
  std::vector<std::string> lines;
  // Splits each signed amount into a grant part and a levy part, of which at least one is 0.
  // Minutes +30 with bytes -500 gives two lines: a grant of 30 minutes and 0 bytes, and a levy of
  // 0 minutes and 500 bytes.
  const int64_t gm = std::max<int64_t>(a.minutes, 0), gb = std::max<int64_t>(a.bytes, 0);
  const int64_t lm = std::max<int64_t>(-a.minutes, 0), lb = std::max<int64_t>(-a.bytes, 0);
  if (gm != 0 || gb != 0) lines.push_back("Grant of " + Amounts(gm, gb) + " to " + target + tail);
  if (lm != 0 || lb != 0) lines.push_back("Levy of " + Amounts(lm, lb) + " from " + target + tail);
  return lines;
}

// Checks the flags, finds the record without a lock, then either tries Apply on a copy (dry run)
// or runs it inside a transaction. Apply serves both ways, so a dry run refuses for the same
// reasons as the real change would on the same balances.
int AccountsAdjust(Invocation& inv) {
  const std::string& name = inv.args[0];
  const std::string* reason = RequiredReason(inv);
  if (!reason) return kExitUsage;
  Adjustment a;
  a.market = inv.Has("--market");
  // No single change may be larger than a full balance. The bound also keeps the sums in Apply and
  // the negations in AdjustLines well within 64 bits.
  const auto minutes = NumberFlag(inv, "--minutes", 0, -int64_t{MaxBalance}, MaxBalance);
  if (!minutes) return kExitUsage;
  const auto bytes = NumberFlag(inv, "--bytes", 0, -int64_t{MaxBalance}, MaxBalance);
  if (!bytes) return kExitUsage;
  a.minutes = *minutes;
  a.bytes = *bytes;
  // A flag left out counts as 0, so this catches both a command with neither amount and one that
  // gives only zeros.
  if (a.minutes == 0 && a.bytes == 0) return UsageError(inv, "give --minutes N or --bytes N (signed), not 0");

  int64_t index = -1;
  AccountRecord record;
  if (int code = Locate(inv, name, &index, &record)) return code;
  const int today = DayNumber(*inv.clock);
  if (inv.dry_run) {
    // Apply writes to the record it is given, so the dry run hands it a copy and prints the
    // outcome from that.
    AccountRecord after = record;
    const std::string why = Apply(a, after, today);
    if (!why.empty()) return TellRefused(inv, why);
    for (const std::string& line : AdjustLines(a, ShownText(name), UnixUser(), *reason))
      *inv.out << "would log: SY: " << line << "\n";
    *inv.out << "dry run: record " << index << " would hold " << Amounts(after.Minutes, after.Bytes)
             << ", money market " << Amounts(after.MarketMinutes, after.MarketBytes) << "\n";
    return kExitOk;
  }
  std::unique_ptr<ChangeSession> session;
  if (int code = ChangeSession::Open(inv, &session)) return code;
  // Declared outside the callback, which fills it by reference, because the cause is still needed
  // after Transact has returned.
  std::string why;
  const TransactionResult r =
      Transact(session->records(), session->journal(), {.account = KeyOf(index, name)},
               [&](TransactionContents& now) {
                 // Judged again on the contents read in the transaction: a visit may have changed
                 // the balances since Locate. Returning false gives the change up.
                 why = Apply(a, now.account, today);
                 return why.empty();
               });
  // Takes every ending but success; why holds text only when Apply was what refused.
  if (r.status != TransactionStatus::kDone)
    return EndUnchanged(inv, *session, r, "account \"" + ShownText(name) + "\"", why);
  // Logged only after the transaction is done, so a refused adjustment leaves no grant or levy
  // line. One adjustment may log two lines.
  for (const std::string& line : AdjustLines(a, name, session->user(), *reason)) (void)session->Log(line);
  // The totals come from the transaction's own contents, not from the earlier snapshot in record.
  const AccountRecord& now = r.contents.account;
  *inv.out << "record " << r.account_index << " (" << ShownText(name) << ") now holds "
           << Amounts(now.Minutes, now.Bytes) << ", money market " << Amounts(now.MarketMinutes, now.MarketBytes)
           << "\n";
  return session->Close();
}

// --- rename -----------------------------------------------------------

// Why the account may not change now, with its record locked: a journal
// names it or the new name, or the new name is taken.
std::string RenameRefusal(const Board& board, const std::string& from, int64_t index, const std::string& to) {
  // The loop returns on its first turn: one journal line is enough to refuse, and it is quoted as
  // the cause.
  for (const std::string& line : JournalsNamingAccount(board, from, index))
    return "a journal names the account: " + line;
  // The new name has no record yet, so a negative number, which is no record's index, goes with it
  // and the name alone counts.
  for (const std::string& line : JournalsNamingAccount(board, to, -2))
    return "a journal names \"" + ShownText(to) + "\": " + line;
  // Opened anew on each call, so the search sees the names as they are at this moment and not as
  // they were when Locate ran.
  const AccountsFile file(board);
  if (const int64_t at = file.Find(to); at >= 0)
    return "account \"" + ShownText(to) + "\" exists (record " + std::to_string(at) + ")";
  return "";
}

// Follows the same course as AccountsAdjust: flags, Locate, then a dry run or a transaction.
// RenameRefusal is asked in both, and in the real change it runs inside the transaction, where its
// answer decides whether the name is written.
int AccountsRename(Invocation& inv) {
  const std::string& from = inv.args[0];
  const std::string& to = inv.args[1];
  const std::string* reason = RequiredReason(inv);
  if (!reason) return kExitUsage;
  if (to.empty() || !NameFitsRecord(to))
    return UsageError(inv, "a name has 1 to " + std::to_string(kAccountNameLength) + " characters");
  // Caught here as a usage error; further on, RenameRefusal would find the account's own record
  // and report the name as taken.
  if (to == from) return UsageError(inv, "the new name is the old one");
  int64_t index = -1;
  AccountRecord record;
  if (int code = Locate(inv, from, &index, &record)) return code;
  // The common start of the log line; the dry run and the real change each append the user and the
  // reason.
  const std::string line = "Account " + from + " renamed " + to + " by ";
  if (inv.dry_run) {
    const std::string why = RenameRefusal(inv.board, from, index, to);
    if (!why.empty()) return TellRefused(inv, why);
    *inv.out << "would log: SY: " << VisibleText(line + UnixUser() + ": " + *reason) << "\n"
             << "dry run: record " << index << " would be named \"" << ShownText(to) << "\"\n";
    return kExitOk;
  }
  std::unique_ptr<ChangeSession> session;
  if (int code = ChangeSession::Open(inv, &session)) return code;
  std::string why;
  const TransactionResult r =
      Transact(session->records(), session->journal(), {.account = KeyOf(index, from)},
               [&](TransactionContents& now) {
                 // Asked within the transaction, since a journal or another account with the new
                 // name may have appeared after Locate.
                 why = RenameRefusal(inv.board, from, index, to);
                 if (!why.empty()) return false;
                 // Only the name changes; balances, term and last visit stay with the record, and
                 // so does its number.
                 now.account.Name = to;
                 return true;
               });
  if (r.status != TransactionStatus::kDone)
    return EndUnchanged(inv, *session, r, "account \"" + ShownText(from) + "\"", why);
  (void)session->Log(line + session->user() + ": " + *reason);
  *inv.out << "record " << r.account_index << " renamed \"" << ShownText(to) << "\"\n";
  return session->Close();
}

// --- remove -----------------------------------------------------------

std::string RemoveRefusal(const Board& board, const std::string& name, int64_t index, const AccountRecord& r,
                          bool forfeit) {
  // The journal rule comes first and --forfeit does not lift it; the flag waives only the balance
  // rule below.
  for (const std::string& line : JournalsNamingAccount(board, name, index))
    return "a journal names the account: " + line;
  // One balance other than 0 is enough to refuse, so an account with 0 minutes and 0 bytes but 5
  // market minutes is not empty.
  if (!forfeit && (r.Minutes != 0 || r.Bytes != 0 || r.MarketMinutes != 0 || r.MarketBytes != 0))
    return "the account holds " + Amounts(r.Minutes, r.Bytes) + ", its money market " +
           Amounts(r.MarketMinutes, r.MarketBytes) + ": remove it with --forfeit, or levy it first";
  return "";
}

std::string RemoveLine(const AccountRecord& r, const std::string& name, const std::string& user,
                       const std::string& reason) {
  // Account and money market are added up for the log, in 64 bits since two full balances may not
  // fit in 32. With 100 minutes in the account and 50 in the market, the line reads as a forfeit
  // of 150 minutes.
  const int64_t minutes = int64_t{r.Minutes} + r.MarketMinutes;
  const int64_t bytes = int64_t{r.Bytes} + r.MarketBytes;
  if (minutes == 0 && bytes == 0) return "Account " + name + " removed by " + user + ": " + reason;
  return "Forfeit of " + Amounts(minutes, bytes) + " with the removal of account " + name + " by " + user +
         ": " + reason;
}

// Adds one step to the course of the other two commands: inside the transaction the record is
// first appended to the side file and only then blanked. A failure to write the copy therefore
// stops the removal.
int AccountsRemove(Invocation& inv) {
  const std::string& name = inv.args[0];
  const std::string* reason = RequiredReason(inv);
  if (!reason) return kExitUsage;
  const bool forfeit = inv.Has("--forfeit");
  int64_t index = -1;
  AccountRecord record;
  if (int code = Locate(inv, name, &index, &record)) return code;
  if (inv.dry_run) {
    // Works from the record that Locate read and writes no copy; it only names the file where one
    // would go.
    const std::string why = RemoveRefusal(inv.board, name, index, record, forfeit);
    if (!why.empty()) return TellRefused(inv, why);
    *inv.out << "would log: SY: " << VisibleText(RemoveLine(record, name, UnixUser(), *reason)) << "\n"
             << "dry run: record " << index << " would be kept in " << GoneFile(inv.board, RecordFile::kAccounts)
             << " and left free for the next new account\n";
    return kExitOk;
  }
  std::unique_ptr<ChangeSession> session;
  if (int code = ChangeSession::Open(inv, &session)) return code;
  const std::string gone = GoneFile(inv.board, RecordFile::kAccounts);
  // The session is told of the side file before the transaction in which KeepCopy may write it.
  session->WillMake(gone);
  std::string why;
  // Tells a failed copy from a refusal by rule. Both make the callback return false and leave
  // their cause in why, but they end with different messages and exit codes.
  bool copy_failed = false;
  // Keeps what the account held: the record in the transaction is blank afterwards, and the
  // forfeit line needs the old balances.
  AccountRecord removed;
  const TransactionResult r =
      Transact(session->records(), session->journal(), {.account = KeyOf(index, name)},
               [&](TransactionContents& now) {
                 why = RemoveRefusal(inv.board, name, index, now.account, forfeit);
                 if (!why.empty()) return false;
                 // The copy is in its file before the record is freed.
                 uint8_t bytes[kAccountRecordSize];
                 // Encodes the contents read in the transaction, not the earlier snapshot, so the
                 // copy shows the balances at the moment of removal.
                 EncodeAccount(now.account, bytes);
                 if (!KeepCopy(gone, bytes, sizeof bytes, &why)) {
                   copy_failed = true;
                   return false;
                 }
                 // Must come before the next line, which wipes the contents.
                 removed = now.account;
                 // Starts from a blank record, so no balance, term or visit day is left for the
                 // account that takes the place next; Free is then set to mark it.
                 now.account = AccountRecord{};
                 now.account.Free = true;
                 return true;
               });
  // Handled before the general case below, so that the user gets a file error and its cause
  // instead of a refusal.
  if (r.status == TransactionStatus::kRefused && copy_failed) {
    (void)session->Close();
    *inv.err << "kavro-admin: " << why << "; nothing changed\n";
    return kExitFileError;
  }
  if (r.status != TransactionStatus::kDone)
    return EndUnchanged(inv, *session, r, "account \"" + ShownText(name) + "\"", why);
  (void)session->Log(RemoveLine(removed, name, session->user(), *reason));
  *inv.out << "record " << r.account_index << " (" << ShownText(name) << ") removed; a copy is in " << gone
           << "\n";
  return session->Close();
}

constexpr FlagSpec kAdjustFlags[] = {
    {"--minutes", "N", "minutes to add (a grant) or, below 0, to take (a levy)"},
    {"--bytes", "N", "bytes to add or, below 0, to take"},
    {"--market", "", "the money market's balances instead of the account's"},
    {"--reason", "TEXT", "why (logged with the change; required)"},
};
constexpr FlagSpec kReasonFlag[] = {{"--reason", "TEXT", "why (logged with the change; required)"}};
constexpr FlagSpec kRemoveFlags[] = {
    {"--forfeit", "", "remove an account that holds something; what it held is logged as forfeit"},
    {"--reason", "TEXT", "why (logged with the change; required)"},
};

}  // namespace

// Declares exactly one NAME, which AccountsAdjust relies on when it reads args[0] without a check
// of its own.
const AdminCommand kAccountsAdjustCommand = {
    "accounts adjust", "NAME", 1, 1, "grant or levy minutes and bytes (signed) of an account or its money market",
    kAdjustFlags, Effect::kChanges, AccountsAdjust};
// Two names are declared, the old one first; AccountsRename reads args[0] and args[1] in that
// order.
const AdminCommand kAccountsRenameCommand = {
    "accounts rename", "NAME NEW-NAME", 2, 2,
    "rename an account (refused while a visit has it, or when the new name exists)", kReasonFlag,
    Effect::kChanges, AccountsRename};
const AdminCommand kAccountsRemoveCommand = {
    "accounts remove", "NAME", 1, 1,
    "remove an empty account (or with --forfeit); its record is kept in KVRGONE.USR and reused", kRemoveFlags,
    Effect::kChanges, AccountsRemove};

}  // namespace kavro
