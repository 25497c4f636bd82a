// Symbolic links behind the names a visit writes, told before the visit
// meets them. Behind a file of the door's own a link is never opened (each
// open refuses it, and the visit goes on as that file's failure says); the
// visit's first lines say which and why, and --check names each with its
// fix. Behind the drop file or MODUSER.DAT a link is written through only
// as util/link_rule allows; where it may not be, nothing is handed back,
// and the door knows it from the start, so that no transfer with the BBS is
// made that could not be handed back.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/visit.h"
#include "host/bbs_transfers.h"
#include "host/handback.h"

namespace kavro {

// A name of the door's own that a visit writes.
struct OwnName {
  std::string what;  // "accounts (KAVRO.USR)"
  std::string path;  // found as the door finds it
  std::string fix;   // what the sysop does about a link there
};

// Every one, in the order of the guide's list: the record files and their
// pin files, the node's journal and answers, the activity log and the
// usage log (when USLOG is on) and KAVRO.LCK.
std::vector<OwnName> OwnNames(const Visit& visit);
// Those behind which a symbolic link stands.
std::vector<OwnName> LinkedOwnNames(const Visit& visit);

// The sysop's line for a link behind one of them.
std::string OwnLinkLine(const OwnName& name);

// Transfers with the BBS as for a host that reads nothing back, since the
// hand-back is refused: the reason says which file and why.
void RefuseTransfers(BbsTransfers& transfers, const HandbackRefusal& refusal);

// What the sysop does about a refused hand-back link.
std::string HandbackFix();

// The sysop's line at the start of a visit whose hand-back is refused, and
// at its end when the hand-back is refused then.
std::string HandbackRefusedAtStart(const HandbackRefusal& refusal);
std::string HandbackRefusedAtEnd(const HandbackRefusal& refusal);
// The caller's one line when nothing is handed back.
constexpr char kHandbackRefusedLine[] =
    "The BBS's records could not be updated: nothing moved between bank and BBS.";

// At start-up, once KAVRO.CFG is read: the hand-back judged, and the
// visit's transfers with the BBS refused when it is.
void JudgeHandback(Visit& visit);
// Before the greeting: each line above for what was found, on the sysop's
// screen and in the activity log.
void TellLinks(Visit& visit);

}  // namespace kavro
