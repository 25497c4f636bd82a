// The lines of a node journal and their reading back. Every line carries a
// checksum, so that a line torn by a crash in mid-write, and everything
// after it, is not taken for what the visit did.
//
//   KVRJ 2 <node> <pid> <caller> <instance>  the first line; instance: the
//                                            journal's random 64-bit name in
//                                            the pin slots, 16 hex digits
//                                            (a journal of version 1 has none)
//   B <id> <undoes> <n> <leg> ... <leg>      a transaction's legs, flushed
//                                            before any record is written;
//                                            undoes: the transaction a
//                                            recovery step reverses, or 0
//   W <id> <leg> <minutes> <bytes>           that leg's record held these
//                                            under its lock, just before
//                                            its write
//   D <id>                                   every record is written
//   P <n> <temp> ... <temp>                  the end of the visit: the
//                                            temporary files, written and
//                                            flushed, are about to be renamed
//                                            (absolute paths)
//   H                                        the door file is renamed: the
//                                            visit is handed over
//   N                                        the hand-over was given up
//                                            before any rename: not handed
//                                            over, and the temporary files
//                                            of its P line go
//   R                                        a recovery takes the journal
//                                            over: transactions begun after
//                                            the first R are recovery's own
//   L <id>                                   every recovery step up to
//                                            transaction id is in an
//                                            activity log
//
// A leg is ledger,record,minutes,bytes,withdrawn. Texts (the caller's name,
// paths) have every byte below '!', above '~' and '%' written as %XX.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/journal.h"

namespace kavro {

[[nodiscard]] std::string JournalHeaderLine(int node, long pid, const std::string& caller,
                                            uint64_t instance);
// The first line a journal from before the pins has: no instance.
[[nodiscard]] std::string JournalHeaderLineWithoutInstance(int node, long pid,
                                                           const std::string& caller);
[[nodiscard]] std::string BeginLine(uint64_t id, uint64_t undoes, const std::vector<Leg>& legs);
[[nodiscard]] std::string WritingLine(uint64_t id, int leg, const LegAmounts& before);
[[nodiscard]] std::string DoneLine(uint64_t id);
[[nodiscard]] std::string PreparedLine(const std::vector<std::string>& temps);
[[nodiscard]] std::string HandedOverLine();
[[nodiscard]] std::string NotHandedOverLine();
[[nodiscard]] std::string RecoveryBeginsLine();
[[nodiscard]] std::string LoggedLine(uint64_t id);

struct JournalTransaction {
  uint64_t id = 0;
  uint64_t undoes = 0;
  std::vector<Leg> legs;
  std::vector<std::optional<LegAmounts>> writing;  // one per leg
  // The legs in the order their Writing marks came. A mark is only made
  // once the record write before it has returned, so every leg here but
  // the last is known to be written.
  std::vector<int> write_order;
  bool done = false;
};

struct JournalContents {
  bool has_header = false;
  int node = -1;
  long pid = 0;
  std::string caller;
  uint64_t instance = 0;                         // 0: a journal from before the pins
  std::vector<JournalTransaction> transactions;  // in the order begun
  bool prepared = false;
  bool handed_over = false;
  std::vector<std::string> temps;
  // The temporary files of a hand-over given up (an N line after their P
  // line): no renames are read from them, but they are the journal's to
  // remove.
  std::vector<std::string> given_up;
  // The last transaction before the first R line: those after it are
  // recovery's steps. None: no recovery has taken the journal over.
  std::optional<uint64_t> recovery_after;
  uint64_t logged_upto = 0;  // the highest L line's transaction
  bool torn = false;  // a line that failed its checksum ended the reading
  std::size_t good_bytes = 0;  // the whole, valid lines at the start
  uint64_t last_id = 0;

  [[nodiscard]] JournalTransaction* Find(uint64_t id);
};

// Reads the lines in order up to the first that is torn or malformed.
[[nodiscard]] JournalContents ParseJournal(const std::string& data);

// A line's body with its checksum and line end; and back: false for a line
// (given without its line end) whose checksum fails.
[[nodiscard]] std::string SealedLine(const std::string& body);
[[nodiscard]] bool UnsealedLine(const std::string& line, std::string* body);

[[nodiscard]] std::string EscapeText(const std::string& text);
[[nodiscard]] std::string UnescapeText(const std::string& text);

}  // namespace kavro
