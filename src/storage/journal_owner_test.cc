// Whether a journal found without its lock is a dead visit's: by its
// process on the machine that wrote it, by its lease from any other, by
// its free lock alone for an older door's; the system's own identity and
// processes; a lease read in the middle of its rewrite.
#include "storage/journal_owner.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "storage/journal_format.h"
#include "storage/journal_lease.h"
#include "testing/fake_owner_world.h"

namespace kavro {
namespace {

// Not 0 on purpose: JudgeOwner takes a lease of 0 as one its owner let go, whatever the clock
// says.
constexpr int64_t kStamp = 1'798'761'600'000;

// Goes through ParseJournal rather than filling a JournalContents by hand, so JudgeOwner gets what
// a reader of the written lines would get. A lease_ms of 0 makes a journal let go.
JournalContents Head(const JournalOwner& owner, int64_t lease_ms, uint64_t instance = 0x5eed) {
  return ParseJournal(OwnedHeaderLines(2, owner, "Ann", instance, lease_ms));
}

// Each row is judged on alpha by pid 200, while the journals name pid 100. The branch for this
// very process, which asks HoldsJournal, is therefore not reached, and the process look or the
// lease decides.
TEST(JournalOwnerTest, AFreeLockIsADeadVisitsOnlyOnceItsOwnerIsKnownGone) {
  const JournalOwner here = OwnerOn("alpha", 100);
  const JournalOwner elsewhere = OwnerOn("beta", 100);
  // SameMachine needs boot id, host and pid namespace all equal, so changing just one must turn
  // the judgement from the process to the lease.
  JournalOwner other_boot = here;
  other_boot.boot_id = "boot-after-a-restart";
  JournalOwner other_pids = here;
  other_pids.pids = "pid:[4026532999]";  // a container's pids on this host
  const struct {
    const char* name;
    JournalContents head;
    // Rows for another machine, boot or namespace set kGone while their lease holds and still
    // expect the journal left alone, which shows that a local pid is not consulted for them.
    ProcessLook process;  // of pid 100 on this machine
    // The limit is inclusive: at 59999 ms after the stamp the lease holds, at 60000 ms it is past.
    int64_t now_after_stamp_ms;
    int64_t modified_ms;  // the file's time, where the stamp cannot be read
    bool gone;
  } cases[] = {
      {"an older door's, whose lock decides", ParseJournal(JournalHeaderLine(2, 100, "Ann", 7)),
       ProcessLook::kRunning, 0, 0, true},
      {"this machine's, its process running", Head(here, kStamp), ProcessLook::kRunning,
       10 * kLeasePastMs, 0, false},
      {"this machine's, its process ended", Head(here, kStamp), ProcessLook::kGone, 0, 0, true},
      {"this machine's, its process hidden, lease holding", Head(here, kStamp),
       ProcessLook::kUnknown, kLeasePastMs - 1, 0, false},
      {"this machine's, its process hidden, lease past", Head(here, kStamp), ProcessLook::kUnknown,
       kLeasePastMs, 0, true},
      {"another machine's, lease holding", Head(elsewhere, kStamp), ProcessLook::kGone,
       kLeasePastMs - 1, 0, false},
      {"another machine's, lease past", Head(elsewhere, kStamp), ProcessLook::kGone, kLeasePastMs,
       0, true},
      {"this host after a reboot is another machine", Head(other_boot, kStamp), ProcessLook::kGone,
       1000, 0, false},
      {"another pid namespace is another machine", Head(other_pids, kStamp), ProcessLook::kGone,
       1000, 0, false},
      {"a lease let go, its process still running", Head(here, 0), ProcessLook::kRunning, 0, 0,
       true},
      {"a lease let go on another machine", Head(elsewhere, 0), ProcessLook::kGone, 0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeOwnerWorld world(OwnerOn("alpha", 200));
    world.SetProcess(100, c.process);
    // Pass moves the clock by a difference, so the present reading is taken off first; the world
    // then stands at kStamp plus the row's offset.
    world.Pass(kStamp - world.WallMs() + c.now_after_stamp_ms);
    const OwnerWorldScope scope(world);
    const OwnerVerdict verdict = JudgeOwner(c.head, c.modified_ms);
    EXPECT_EQ(verdict.gone, c.gone);
    EXPECT_EQ(verdict.why.empty(), c.gone) << "a journal left alone says why";
  }
}

TEST(JournalOwnerTest, ALeaseReadMidRewriteFallsBackOnTheFilesTimeAndEndsNoReading) {
  const JournalOwner elsewhere = OwnerOn("beta", 100);
  std::string lines = OwnedHeaderLines(2, elsewhere, "Ann", 0x5eed, kStamp);
  // The lease line is the last of the header lines, so its start is found by counting back from
  // the end.
  const std::size_t lease_at = lines.size() - kLeaseLineSize;
  // Half the new stamp over half the old: the checksum fails.
  lines.replace(lease_at + 2, 8, "00000000");
  // A begun and finished transaction follows the damaged lease; were the reading to stop there, a
  // recovery would not see it.
  const std::string begin = BeginLine(1, 0, {{Pot::kBbs, -1, -10, 0}}, {});
  const JournalContents head = ParseJournal(lines + begin + DoneLine(1));
  EXPECT_FALSE(head.torn) << "the lines after it stand";
  EXPECT_FALSE(head.lease_ms.has_value());
  ASSERT_EQ(head.transactions.size(), 1u);
  EXPECT_TRUE(head.transactions[0].done);
  EXPECT_EQ(head.owner, elsewhere);

  FakeOwnerWorld world(OwnerOn("alpha", 200));
  const OwnerWorldScope scope(world);
  // The file is 59000 ms old here, one second short of kLeasePastMs, so the Pass(1000) below lands
  // exactly on the limit.
  const int64_t modified = world.WallMs() - kLeasePastMs + 1000;
  EXPECT_FALSE(JudgeOwner(head, modified).gone) << "the file's time is the lease";
  world.Pass(1000);
  EXPECT_TRUE(JudgeOwner(head, modified).gone);

  // Anywhere but the lease's place, a damaged line ends the reading.
  const JournalContents later = ParseJournal(OwnedHeaderLines(2, elsewhere, "Ann", 0x5eed, kStamp) +
                                             begin + lines.substr(lease_at));
  EXPECT_TRUE(later.torn);
}

TEST(JournalOwnerTest, TheOwnersWordsRoundTripAndAMalformedFirstLineIsNone) {
  JournalOwner odd = OwnerOn("host with spaces,%", 4242);
  // Too large for 32 bits, so a start time narrowed on its way through the text would show.
  odd.started = 123456789012ull;
  const JournalContents head = Head(odd, kStamp);
  ASSERT_TRUE(head.has_header);
  EXPECT_EQ(head.version, 4);
  EXPECT_EQ(head.owner, odd);
  EXPECT_EQ(head.pid, 4242);
  EXPECT_EQ(head.lease_ms, kStamp);
  // In turn: no start time, so three owner words where ParseOwnerWords needs four; a start time
  // that is not all digits; owner words under version 3.
  for (const char* bad : {"KVRJ 4 1 42 Bob 1234567890abcdef b h p",
                          "KVRJ 4 1 42 Bob 1234567890abcdef b h p 12x",
                          "KVRJ 3 1 42 Bob 1234567890abcdef b h p 12"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseJournal(SealedLine(bad)).has_header);
  }
  // A lease line in an older door's journal is no line of it.
  EXPECT_TRUE(ParseJournal(JournalHeaderLine(1, 42, "Bob", 7) + LeaseLine(kStamp)).torn);
}

TEST(JournalOwnerTest, TheSystemNamesThisProcessAndSeesOthersEnd) {
  const SystemOwnerWorld system;
  const JournalOwner self = system.Self();
  // The length without the line end, which FirstLine cuts off.
  EXPECT_EQ(self.boot_id.size(), 36u) << self.boot_id;
  EXPECT_FALSE(self.host.empty());
  EXPECT_EQ(self.pids.rfind("pid:[", 0), 0u) << self.pids;
  EXPECT_EQ(self.pid, getpid());
  EXPECT_GT(self.started, 0u);
  EXPECT_TRUE(self.SameMachine(self));
  EXPECT_EQ(system.Look(self.pid, self.started), ProcessLook::kRunning);
  // The pid alone does not identify an owner: a different start time means the pid now belongs to
  // another process.
  EXPECT_EQ(system.Look(self.pid, self.started + 1), ProcessLook::kGone) << "a pid used again";

  // The pipe carries the child's own start time, and the blocking read holds the parent until the
  // child has looked itself up.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    const JournalOwner own = SystemOwnerWorld().Self();
    (void)!write(ready[1], &own.started, sizeof own.started);
    // Keeps the child alive for the kRunning check until the parent kills it.
    pause();
    _exit(0);
  }
  uint64_t started = 0;
  ASSERT_EQ(read(ready[0], &started, sizeof started), static_cast<ssize_t>(sizeof started));
  // Not strictly greater, since start times count clock ticks and both processes may start within
  // one.
  EXPECT_GE(started, self.started) << "a child is an owner of its own";
  EXPECT_EQ(system.Look(child, started), ProcessLook::kRunning);
  kill(child, SIGKILL);
  siginfo_t ended {};
  // WNOWAIT leaves the child unreaped, so its stat is still in /proc and Look must go by the state
  // letter.
  ASSERT_EQ(waitid(P_PID, child, &ended, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(system.Look(child, started), ProcessLook::kGone) << "ended, not yet reaped";
  // Once reaped, the child has no /proc entry, and the next Look has to learn from kill() failing
  // with ESRCH.
  waitpid(child, nullptr, 0);
  EXPECT_EQ(system.Look(child, started), ProcessLook::kGone);
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
}  // namespace kavro
