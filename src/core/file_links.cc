// The names of the door's own a visit writes, and the lines that tell the
// sysop of a link behind one of them or behind a file the BBS reads back.
#include "core/file_links.h"

#include <unistd.h>

#include "games/jackpot.h"
#include "log/activity_log.h"
#include "storage/account_file.h"
#include "storage/door_files.h"
#include "storage/lock_file.h"
#include "storage/password_failures.h"
#include "term/screen/log_event.h"
#include "term/screen/output.h"
#include "util/dos_path.h"
#include "util/safe_open.h"

namespace kavro {
namespace {

// Files that hold the sysop's data, and files the door makes and removes.
constexpr char kDataFix[] = "move the file it leads to into its place, or set FPATH to that file's directory";
constexpr char kMadeFix[] = "remove the link: the door makes this file itself";

}  // namespace

// Lists each name as the sysop's lines should call it, with the path and the fix for a link there.
// The order of the pushes is the order in which LinkedOwnNames and TellLinks report.
std::vector<OwnName> OwnNames(const Visit& visit) {
  const Settings& s = visit.settings;
  const std::string accounts = AccountPath(s.FPATH);
  const std::string groups = s.FPATH + "KAVRO.GRP";
  const std::string jackpot = JackpotPath(visit.term);
  std::vector<OwnName> names = {
      {"accounts (KAVRO.USR)", accounts, kDataFix},
      {"group accounts (KAVRO.GRP)", groups, kDataFix},
      {"jackpot (KAVRO.LTO)", jackpot, kDataFix},
      {"wrong passwords (KAVRO.PWF)", PasswordFailuresPath(s.FPATH), kMadeFix},
  };
  // DoorFilesOf needs the three record paths as they stand before the resolving loop below; the
  // node number comes from the caller. The strings are moved out of its entries, which are not
  // used again.
  for (DoorFile& file : DoorFilesOf(s.FPATH, accounts, groups, jackpot, visit.caller.NodeNumber))
    names.push_back({std::move(file.what), std::move(file.path), kMadeFix});
  // Without USLOG neither log is written.
  if (s.USLOG) {
    names.push_back({"activity log", ActivityLogPath(visit.term), kMadeFix});
    // The path comes straight from the USAGE setting, so the fix names that setting; moving FPATH
    // would not change it.
    names.push_back({"usage log (USAGE)", s.USAGE,
                     "set USAGE to the file it leads to, or move that file into its place"});
  }
  names.push_back({"lock file (KAVRO.LCK)", kLockFileName, kMadeFix});
  // Resolving comes last, so it covers names from all the sources above. The link test and the
  // printed line then use the same path.
  for (OwnName& name : names) name.path = ResolveDosPath(name.path);
  return names;
}

std::vector<OwnName> LinkedOwnNames(const Visit& visit) {
  std::vector<OwnName> linked;
  // The temporary list lives until the loop ends, so its entries can be moved from. No links gives
  // an empty result.
  for (OwnName& name : OwnNames(visit)) {
    if (IsSymbolicLink(name.path)) linked.push_back(std::move(name));
  }
  return linked;
}

std::string OwnLinkLine(const OwnName& name) {
  return name.path + " is a symbolic link: the door opens none of its own files through one.";
}

// Switches off both directions for time and bytes and clears the minute limit, so no older
// permission survives. The reason is joined as path, space, why: the why must read on from the
// path, as in "X is a link, so nothing can be handed back".
void RefuseTransfers(BbsTransfers& transfers, const HandbackRefusal& refusal) {
  transfers.time_deposit = transfers.time_withdrawal = false;
  transfers.byte_deposit = transfers.byte_withdrawal = false;
  transfers.minute_limit.reset();
  transfers.reason = refusal.path + " " + refusal.why + ", so nothing can be handed back";
}

std::string HandbackFix() {
  return "give the door the file's own path, or let the link and the file it leads to belong to "
         "the door's user (uid " +
         std::to_string(geteuid()) + ") in a directory no one else may write in";
}

std::string HandbackRefusedAtStart(const HandbackRefusal& refusal) {
  return "Hand-back refused: " + refusal.path + " " + refusal.why +
         "; no transfer with the BBS this visit.";
}

std::string HandbackRefusedAtEnd(const HandbackRefusal& refusal) {
  return "Hand-back refused: " + refusal.path + " " + refusal.why +
         "; the BBS's files are left as they were.";
}

// Needs visit.drop filled in, and must run before TellLinks, which reads the stored refusal. With
// no refusal the transfers keep the values they had.
void JudgeHandback(Visit& visit) {
  visit.handback_refused = RefusedHandback(HandbackNames(visit.drop));
  if (visit.handback_refused) RefuseTransfers(visit.term.bbs, *visit.handback_refused);
}

// All lines are gathered before the first is logged, because the activity log is itself among the
// names tested: no write to it comes before its own check.
void TellLinks(Visit& visit) {
  std::vector<std::string> lines;
  for (const OwnName& name : LinkedOwnNames(visit)) lines.push_back(OwnLinkLine(name));
  if (visit.handback_refused) lines.push_back(HandbackRefusedAtStart(*visit.handback_refused));
  for (const std::string& line : lines) LogAndShow(visit.term, line);
}

}  // namespace kavro
