// The lease a visit keeps in its journal, and the visit's own watch on its
// journal's lock. The journal's second line, `E <stamp>`, is the moment
// its owner last said it was alive (milliseconds since the epoch, 16 hex
// digits, sealed as every line is), rewritten in place at every
// transaction and at least every kLeaseRefreshMs while the visit waits. A
// node of another machine that finds the journal's lock free takes the
// visit for dead only once that stamp is kLeasePastMs old
// (storage/journal_owner).
//
// Each time it refreshes, the owner also looks at its lock: the journal
// still under its name, its lock still there and still its own. A lock
// gone (a file server that restarted drops every lock; with strict locks
// it also fences the descriptor, whose calls then fail with EBADFD), or a
// lease not refreshed for kOwnLeaseMs (the process held up, as a machine
// that the server gave up on), makes the lease lost: the visit writes
// nothing more, ends as after a failing disk, and leaves its journal as it
// is for a recovery, which comes once the lease is past.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavro {

// The lease line for a stamp, and its size, line end included: always the
// same, so that it is rewritten in place.
[[nodiscard]] std::string LeaseLine(int64_t wall_ms);
constexpr std::size_t kLeaseLineSize = 29;
// A line (without its line end) of the lease's size and kind: one whose
// checksum fails is a rewrite read half made, which says nothing of the
// stamp and does not end the journal's reading.
[[nodiscard]] bool LeaseShaped(const std::string& line);
// The stamp of a lease line's body ("E <hex>"); false when it is none.
[[nodiscard]] bool ParseLeaseBody(const std::vector<std::string>& words, int64_t* wall_ms);

// Whether fd still holds its exclusive lock on the journal named path.
[[nodiscard]] bool LockStillHeld(int fd, const std::string& path);

class LeaseKeeper {
 public:
  // Keeps nothing: a journal recovery took over, whose owner is gone.
  LeaseKeeper() = default;
  // The lease line at offset `at`, written just now.
  LeaseKeeper(std::string path, off_t at);

  enum class When {
    kTransaction,  // before a transaction: rewritten now (its Begin's flush carries it)
    kWaiting,      // a visit's wait: rewritten, and flushed, once kLeaseRefreshMs has passed
  };
  // 0 while the lease holds; once it is lost, the DOS code of a failing
  // disk, every time (the first time with the sysop's reason noted).
  [[nodiscard]] int Keep(int fd, When when);
  // The owner lets the journal go without removing it (a visit that
  // leaves it for the next recovery): the stamp is set to 0, a lease let
  // go, so that no node waits for it. Nothing is written once it is lost.
  void Release(int fd);
  [[nodiscard]] bool lost() const { return lost_; }
  [[nodiscard]] bool keeping() const { return at_ >= 0; }

 private:
  int Lose(const std::string& why);

  std::string path_;
  off_t at_ = -1;
  int64_t last_good_ = 0;     // the owner's clock at the last refresh that was made
  int64_t last_flushed_ = 0;  // and at the last one flushed
  bool lost_ = false;
};

}  // namespace kavro
