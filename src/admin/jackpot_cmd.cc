// jackpot show: KAVRO.LTO.
#include "admin/bank_files.h"
#include "admin/dispatch.h"
#include "admin/listing.h"
#include "admin/shown_text.h"

namespace kavro {
namespace {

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
    doc["jackpot"] = kept ? Json(j.jackpot) : Json(nullptr);
    doc["last_winner"] = kept ? Json(JsonText(j.winner)) : Json(nullptr);
    doc["floor"] = inv.board.JKPOT;
    PrintJson(inv, doc);
    return kExitOk;
  }
  std::ostream& out = *inv.out;
  if (!kept) {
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

}  // namespace

const AdminCommand kJackpotShowCommand = {
    "jackpot show", "", 0, 0, "the jackpot and its last winner", {}, Effect::kReads, JackpotShow};

}  // namespace kavro
