// The usage log: a visit's lines go into it as one block at the visit's
// end, from its "entered" line to its "exited" line. A visit that died
// leaves its lines in the node's activity log, and the next visit on that
// node carries them in ahead of its own: an "entered" line followed by
// another visit's instead of its own "exited".
#include <optional>

#include "admin/shown_text.h"
#include "admin/usage_log.h"
#include "admin/period.h"
#include "admin/verify.h"
#include "util/dos_path.h"

namespace kavro {

void CheckUsageLog(const Board& board, Findings& out) {
  if (board.usage.empty()) {
    out.notes.push_back("no usage log is named (KAVRO.CFG has no USAGE line; give it with -u FILE): not read");
    return;
  }
  struct Open {
    uint64_t line;
    LogTime time;
    std::string caller;
  };
  std::optional<Open> open;
  const std::string path = ResolveDosPath(board.usage);
  auto died = [&](const Open& o) {
    out.Problem({"visit-without-exit", path, static_cast<int64_t>(o.line), o.caller, "",
                 path + " line " + std::to_string(o.line) + ": " + TimeText(o.time) + " the visit of " +
                     ShownText(o.caller) + " entered and never exited (it ended without its last lines)"});
  };
  uint64_t lines = 0;
  const BankFile log = WalkUsageLog(board.usage, [&](const UsageLine& u) {
    lines = u.number;
    if (u.line.kind != LineKind::kStamped) return;
    if (u.event.kind == EventKind::kEntered) {
      if (open) died(*open);
      open = Open{u.number, u.time, std::string(u.event.name)};
    } else if (u.event.kind == EventKind::kExited && open && u.event.name == open->caller) {
      open.reset();
    }
  });
  if (open) died(*open);
  if (!CheckReadable(log, out)) return;
  if (log.missing) {
    out.notes.push_back(log.path + ": no usage log yet");
    return;
  }
  out.notes.push_back(log.path + ": " + std::to_string(lines) + " line(s) read" +
                      (board.USLOG ? "" : " (USLOG is off: nothing is added to it now)"));
}

}  // namespace kavro
