// The lines of a node journal and their reading back. Every line carries a
// checksum, so that a line torn by a crash in mid-write, and everything
// after it, is not taken for what the visit did.
//
//   KVRJ 4 <node> <pid> <caller> <instance> <boot> <host> <pids> <started>
//                                            the first line; instance: the
//                                            journal's random 64-bit name in
//                                            the records' marks, 16 hex
//                                            digits; then its owner
//                                            (storage/journal_owner)
//   E <stamp>                                the second line: the owner's
//                                            lease, rewritten in place
//                                            (storage/journal_lease)
//   B <id> <undoes> <n> <leg>... <m> <image>...
//                                            a transaction's legs and the
//                                            records it writes, flushed
//                                            before any record is written;
//                                            undoes: the transaction a
//                                            recovery step reverses, or 0
//   D <id>                                   every record is written
//   P <n> <temp> ... <temp>                  the end of the visit: the
//                                            temporary files, written and
//                                            flushed, are about to be renamed
//                                            (absolute paths)
//   H                                        the file the host acts on is
//                                            renamed: the visit is handed over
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
// A leg is pot,record,minutes,bytes,withdrawn. An image is
// file,record,offset,before,after[,offset,before,after]... with file 1
// for KAVRO.USR, 2 KAVRO.GRP, 3 KAVRO.LTO and the bytes in hex. Texts (the
// caller's name, paths) have every byte below '!', above '~', '%' and ','
// written as %XX.
//
// Journals an older door left are read too: version 3 (`KVRJ 3 <node>
// <pid> <caller> <instance>`, no owner and no lease, its lines this
// door's), version 1 (`KVRJ 1 ...`, no
// instance) and version 2 (with an instance, the pins' name of the
// journal) have B lines without images and a Writing mark before each
// record's write, `W <id> <leg> <minutes> <bytes>`: that leg's record held
// these under its lock just before the write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "storage/journal.h"
#include "storage/journal_owner.h"

namespace kavro {

// This door's first line, with its owner and the lease line after it.
[[nodiscard]] std::string OwnedHeaderLines(int node, const JournalOwner& owner,
                                           const std::string& caller, uint64_t instance,
                                           int64_t lease_ms);
// The first line of version 3, before owners.
[[nodiscard]] std::string JournalHeaderLine(int node, long pid, const std::string& caller,
                                            uint64_t instance);
[[nodiscard]] std::string BeginLine(uint64_t id, uint64_t undoes, const std::vector<Leg>& legs,
                                    const std::vector<RecordImage>& images);
// An older door's lines, for the tests of its journals: version 2's first
// line (with the pins' instance), version 1's (none), a B line without
// images and a Writing mark.
[[nodiscard]] std::string OlderHeaderLine(int node, long pid, const std::string& caller,
                                          uint64_t instance);
[[nodiscard]] std::string JournalHeaderLineWithoutInstance(int node, long pid,
                                                           const std::string& caller);
[[nodiscard]] std::string OlderBeginLine(uint64_t id, uint64_t undoes,
                                         const std::vector<Leg>& legs);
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
  // The records it writes (a B line of this door's); an older door's B
  // line has none, and its W lines tell its writes instead.
  std::vector<RecordImage> images;
  bool imaged = false;
  std::vector<std::optional<LegAmounts>> writing;  // one per leg
  // The legs in the order their Writing marks came. A mark is only made
  // once the record write before it has returned, so every leg here but
  // the last is known to be written.
  std::vector<int> write_order;
  bool done = false;
};

struct JournalContents {
  bool has_header = false;
  int version = 0;  // of the first line: 4 this door's, 1 to 3 an older door's
  int node = -1;
  long pid = 0;
  std::string caller;
  uint64_t instance = 0;                         // 0: a journal of version 1
  JournalOwner owner;                            // version 4: who writes it
  std::optional<int64_t> lease_ms;  // version 4: the lease's stamp, unless read mid-rewrite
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
