// Who owns a node journal, and whether that owner is known to be gone. A
// free lock alone proves nothing on a file system that machines share: a
// file server that restarts drops every lock while the visits that held
// them run on. So each journal names its owner: the machine (its boot id,
// its host name and the pid namespace its pids count in) and the process
// (its pid and start time). On the machine that wrote it, a journal is its
// owner's while that process runs; from another machine it is its owner's
// until the lease its owner keeps in it (storage/journal_lease) is well
// past. A journal of an older door names no owner: its free lock still
// says its visit died, as every node of a board runs one version.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kavro {

struct JournalContents;

struct JournalOwner {
  std::string boot_id;  // /proc/sys/kernel/random/boot_id
  std::string host;     // gethostname
  std::string pids;     // the pid namespace, as /proc/self/ns/pid names it
  long pid = 0;
  uint64_t started = 0;  // clock ticks after boot (/proc/<pid>/stat, field 22)
  bool operator==(const JournalOwner&) const = default;
  // The same boot of the same host, counting pids the same way; a part
  // that could not be read makes no machine the same.
  [[nodiscard]] bool SameMachine(const JournalOwner& other) const;
};

enum class ProcessLook {
  kRunning,  // that pid runs, started at that moment
  kGone,     // no such process, or the pid is another process's now
  kUnknown,  // it cannot be seen from here (another user's, /proc hidden)
};

// Where the identity, the processes and the time come from: the system,
// or a test's other machine and hand-set clocks.
class OwnerWorld {
 public:
  virtual ~OwnerWorld() = default;
  virtual JournalOwner Self() const = 0;
  // A process of this machine.
  virtual ProcessLook Look(long pid, uint64_t started) const = 0;
  // Milliseconds since the epoch: the lease's stamp, compared across
  // machines (whose clocks are kept together, as the guide asks).
  virtual int64_t WallMs() const = 0;
  // The owner's own measure of how long since its lease was last
  // refreshed; it runs on while the machine sleeps.
  virtual int64_t SteadyMs() const = 0;
};

// The system's.
class SystemOwnerWorld final : public OwnerWorld {
 public:
  JournalOwner Self() const override;
  ProcessLook Look(long pid, uint64_t started) const override;
  int64_t WallMs() const override;
  int64_t SteadyMs() const override;
};

// The world journals are written and judged in: the system's, unless a
// scope puts another in place for its life (tests).
[[nodiscard]] OwnerWorld& TheOwnerWorld();
class OwnerWorldScope {
 public:
  explicit OwnerWorldScope(OwnerWorld& world);
  ~OwnerWorldScope();
  OwnerWorldScope(const OwnerWorldScope&) = delete;
  OwnerWorldScope& operator=(const OwnerWorldScope&) = delete;

 private:
  OwnerWorld* previous_;
};

// The journals this process holds open, by instance: a journal of this
// very process found without its lock has been let go by it (its
// descriptor closed) unless it is among them.
void HoldingJournal(uint64_t instance, bool held);

// The owner's words in a journal's first line: boot id, host, pid
// namespace and start time (the pid is a word of its own already).
[[nodiscard]] std::string OwnerWords(const JournalOwner& owner);
// From the words at `at`..`at`+3 of a first line; false when malformed.
[[nodiscard]] bool ParseOwnerWords(const std::vector<std::string>& words, std::size_t at,
                                   long pid, JournalOwner* owner);

// Once the lock is gone, how long the owner's lease counts by its stamp
// (storage/journal_lease keeps it): the owner stops writing when it has
// not refreshed it for kOwnLeaseMs by its own clock, and a node of another
// machine takes the journal for a dead visit's only once the stamp is
// kLeasePastMs old by that node's clock; what lies between is for clocks
// that disagree.
constexpr int64_t kLeaseRefreshMs = 3000;
constexpr int64_t kOwnLeaseMs = 20000;
constexpr int64_t kLeasePastMs = 60000;

struct OwnerVerdict {
  bool gone = false;
  // Why not, for the sysop: the process still runs, or the lease holds.
  std::string why;
};

// The one judgement of a journal found without its lock: the owner is
// gone when the journal is an older door's, when it is this machine's and
// its process has ended (or is this process, which let it go), or when
// its lease is kLeasePastMs old. head: the journal's first lines parsed;
// modified_ms: the file's time of last change, the lease where its stamp
// cannot be read.
[[nodiscard]] OwnerVerdict JudgeOwner(const JournalContents& head, int64_t modified_ms);
// The same for the journal open at fd, read from its start.
[[nodiscard]] OwnerVerdict JudgeJournalOwner(int fd);

// A journal still under the name it is made under ("KVRJRNL.<node>.<pid>")
// whose maker is gone: none holds its lock, and its owner is judged gone
// (or, for one without this door's first line, process pid has ended
// here).
[[nodiscard]] bool FreshJournalAbandoned(const std::string& path, long pid);

}  // namespace kavro
