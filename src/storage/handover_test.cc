// The end-of-visit commit: files written beside and renamed over their
// targets, the journal removed; a failure before the rename of the file the
// host acts on (here MODUSER.DAT, beside a drop file the host does not read
// back) leaves what the host reads as it was and lets the visit's transfers
// be reversed; and a visit killed at any step of its transactions or its
// hand-over ends, after the next visit's recovery, with the account and
// MODUSER.DAT showing the transfer both or neither.
#include "storage/handover.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "storage/recovery.h"
#include "storage/journal_format.h"
#include "testing/fake_clock.h"
#include "testing/in_directory.h"
#include "testing/journaled_transfer.h"
#include "testing/record_fixture.h"
#include "util/dos_error.h"
#include "util/fault_point.h"

namespace kavro {
namespace {

constexpr char kOldDoorFile[] = "TIME LEFT 60\r\n";
constexpr char kNewDoorFile[] = "TIME LEFT 55\r\n";
// What the host acts on: absent before the visit (the host removes it
// before it starts the door), the visit's change after it.
constexpr char kNewHostFile[] = "-5 minutes\r\n";
// A host file behind a link, where the link may be followed or not.
constexpr char kOldHostFile[] = "host: old\r\n";

// Entries of the directory that start with ".kavro-".
int Temporaries(const TempDir& dir) {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().filename().string().rfind(".kavro-", 0) == 0) ++count;
  }
  return count;
}

class HandoverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("DOOR32.SYS", kOldDoorFile);
    ann_ = files_.AddAccount(Holding("Ann", 100, 1000));
  }
  void TearDown() override { SetFaultPlan("", ""); }

  // MODUSER.DAT first: it is what the host acts on.
  std::vector<HandbackFile> Files() const {
    return {{dir_.File("MODUSER.DAT"), kNewHostFile}, {dir_.File("DOOR32.SYS"), kNewDoorFile}};
  }

  // A visit that deposits 5 minutes and hands over: what the door does
  // from its journal's creation to its removal. Returns the commit's result.
  int Visit(const RecordFiles& records) {
    std::unique_ptr<NodeJournal> journal;
    if (int rc = NodeJournal::Create(dir_.prefix(), 1, "Ann", &journal)) return rc;
    if (int rc = JournaledTransfer(*journal, records, "Ann",
                                   {{Pot::kBbs, -1, -5, 0}, {Pot::kAccount, ann_, 5, 0, -5}})) {
      // A transaction that failed moved nothing on the BBS's side either;
      // what it wrote is recovery's to undo.
      EXPECT_EQ(ReverseOwnVisit(*journal, records).left, 0);
      return rc;
    }
    bool handed_over = false;
    int rc = CommitHandover(journal.get(), Files(), &handed_over);
    if (rc != 0 && !handed_over) {
      EXPECT_EQ(ReverseOwnVisit(*journal, records).left, 0);
    }
    return rc;
  }

  TempDir dir_;
  RecordFixture files_{dir_};
  FakeClock clock_;
  RecordFiles records_ = RecordFiles::In(dir_.prefix(), clock_);
  int ann_ = 0;
};

TEST_F(HandoverTest, EveryFileIsReplacedAndTheJournalRemoved) {
  ASSERT_EQ(Visit(records_), 0);
  EXPECT_EQ(dir_.Read("DOOR32.SYS"), kNewDoorFile);
  EXPECT_EQ(dir_.Read("MODUSER.DAT"), kNewHostFile);
  EXPECT_EQ(files_.Account(ann_).Minutes, 105);
  EXPECT_FALSE(dir_.Exists("KVRJRNL.1"));
  EXPECT_EQ(Temporaries(dir_), 0);
}

TEST_F(HandoverTest, TheBbssOwnNameAndPermissionsAndLinkAreKept) {
  dir_.Remove("DOOR32.SYS");
  dir_.Write("door32.sys", kOldDoorFile);
  chmod(dir_.File("door32.sys").c_str(), 0640);
  ASSERT_EQ(mkdir(dir_.File("real").c_str(), 0755), 0);
  dir_.Write("real/MODUSER.DAT", "host: old\r\n");
  ASSERT_EQ(symlink(dir_.File("real/MODUSER.DAT").c_str(), dir_.File("MODUSER.DAT").c_str()), 0);
  bool handed_over = false;
  ASSERT_EQ(CommitHandover(nullptr, Files(), &handed_over), 0);
  EXPECT_TRUE(handed_over);
  EXPECT_EQ(dir_.Read("door32.sys"), kNewDoorFile);
  EXPECT_FALSE(dir_.Exists("DOOR32.SYS"));
  struct stat st;
  ASSERT_EQ(stat(dir_.File("door32.sys").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ASSERT_EQ(lstat(dir_.File("MODUSER.DAT").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(dir_.Read("real/MODUSER.DAT"), kNewHostFile);
}

// A file the host reads back behind a symbolic link: written where the link
// leads, the link kept, only when util/link_rule allows it. Otherwise the
// commit is refused before anything is written, the link and its file stay
// as they were, and the visit's deposit is reversed as for any commit that
// fails before the door file's rename.
TEST_F(HandoverTest, ALinkIsWrittenThroughOnlyAsTheLinkRuleAllows) {
  struct Case {
    const char* dir;  // under the test's own "elsewhere" directory
    mode_t mode;
    bool to_link;     // the link leads to another link
    bool written;
  };
  const Case cases[] = {
      {.dir = "own", .mode = 0755, .to_link = false, .written = true},
      {.dir = "shared", .mode = 0775, .to_link = false, .written = false},
      {.dir = "chain", .mode = 0755, .to_link = true, .written = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    TempDir dir;
    TempDir elsewhere;
    dir.Write("DOOR32.SYS", kOldDoorFile);
    RecordFixture files(dir);
    const RecordFiles records = RecordFiles::In(dir.prefix(), clock_);
    const int ann = files.AddAccount(Holding("Ann", 100, 1000));
    const std::string real = elsewhere.File(c.dir);
    ASSERT_EQ(mkdir(real.c_str(), 0700), 0);
    elsewhere.Write(std::string(c.dir) + "/MODUSER.DAT", kOldHostFile);
    std::string target = real + "/MODUSER.DAT";
    if (c.to_link) {
      ASSERT_EQ(symlink(target.c_str(), (real + "/AGAIN").c_str()), 0);
      target = real + "/AGAIN";
    }
    ASSERT_EQ(chmod(real.c_str(), c.mode), 0);
    ASSERT_EQ(symlink(target.c_str(), dir.File("MODUSER.DAT").c_str()), 0);

    std::unique_ptr<NodeJournal> journal;
    ASSERT_EQ(NodeJournal::Create(dir.prefix(), 1, "Ann", &journal), 0);
    ASSERT_EQ(JournaledTransfer(*journal, records, "Ann",
                                {{Pot::kBbs, -1, -5, 0}, {Pot::kAccount, ann, 5, 0, -5}}),
              0);
    bool handed_over = true;
    const int rc = CommitHandover(
        journal.get(), {{dir.File("MODUSER.DAT"), kNewHostFile}, {dir.File("DOOR32.SYS"), kNewDoorFile}},
        &handed_over);
    if (rc != 0 && !handed_over) {
      EXPECT_EQ(ReverseOwnVisit(*journal, records).left, 0);
    }
    EXPECT_EQ(rc, c.written ? 0 : kDosAccessDenied);
    EXPECT_EQ(handed_over, c.written);
    struct stat st;
    ASSERT_EQ(lstat(dir.File("MODUSER.DAT").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link itself is never replaced";
    EXPECT_EQ(elsewhere.Read(std::string(c.dir) + "/MODUSER.DAT"), c.written ? kNewHostFile : kOldHostFile);
    EXPECT_EQ(dir.Read("DOOR32.SYS"), c.written ? kNewDoorFile : kOldDoorFile);
    EXPECT_EQ(files.Account(ann).Minutes, c.written ? 105 : 100);
    EXPECT_EQ(Temporaries(dir) + Temporaries(elsewhere), 0);
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(real, ignored)) {
      EXPECT_NE(entry.path().filename().string().rfind(".kavro-", 0), 0u) << entry.path();
    }
    EXPECT_FALSE(dir.Exists("KVRJRNL.1"));
  }
}

TEST_F(HandoverTest, AFullDiskBeforeTheHostFilesRenameLeavesWhatTheHostReadsAndTheAccountAsBefore) {
  // Every step of the commit that can meet a full disk. The drop file,
  // which the host does not read, is renamed first: a failure at the
  // second rename finds it new, and the visit is still reversed.
  const struct {
    const char* spec;
    const char* door_file_after;
  } cases[] = {
      {"handover.write:enospc", kOldDoorFile},   {"handover.write@2:enospc", kOldDoorFile},
      {"journal.append:enospc", kOldDoorFile},   {"handover.rename:enospc", kOldDoorFile},
      {"handover.rename@2:enospc", kNewDoorFile}, {"handover.rename@2:eio", kNewDoorFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    TempDir dir;
    dir.Write("DOOR32.SYS", kOldDoorFile);
    RecordFixture files(dir);
    const RecordFiles records = RecordFiles::In(dir.prefix(), clock_);
    int ann = files.AddAccount(Holding("Ann", 100, 1000));
    std::unique_ptr<NodeJournal> journal;
    ASSERT_EQ(NodeJournal::Create(dir.prefix(), 1, "Ann", &journal), 0);
    ASSERT_EQ(JournaledTransfer(*journal, records, "Ann",
                                {{Pot::kBbs, -1, -5, 0}, {Pot::kAccount, ann, 5, 0, -5}}),
              0);
    SetFaultPlan(c.spec, "");
    bool handed_over = true;
    EXPECT_EQ(CommitHandover(journal.get(),
                             {{dir.File("MODUSER.DAT"), kNewHostFile}, {dir.File("DOOR32.SYS"), kNewDoorFile}},
                             &handed_over),
              kDosDiskWriteError);
    SetFaultPlan("", "");
    EXPECT_FALSE(handed_over);
    EXPECT_FALSE(dir.Exists("MODUSER.DAT")) << "the host reads nothing";
    EXPECT_EQ(dir.Read("DOOR32.SYS"), c.door_file_after);
    RecoveryResult result = ReverseOwnVisit(*journal, records);
    EXPECT_EQ(result.journals, 1);
    EXPECT_EQ(files.Account(ann).Minutes, 100);
    EXPECT_EQ(files.Account(ann).WithdrawnToday, 0);
    EXPECT_FALSE(dir.Exists("KVRJRNL.1"));
    EXPECT_EQ(Temporaries(dir), 0);
  }
}

// kill -9 at every fault point a visit passes, from its journal's creation
// to its removal; then the next visit's recovery. The invariant: the
// account shows the deposit exactly when the BBS got MODUSER.DAT, and
// nothing of the commit is left behind.
TEST_F(HandoverTest, AVisitKilledAtAnyStepEndsWithTheAccountAndDoorFileAgreeing) {
  auto visit_in_child = [this](const std::string& spec, const std::string& trace) {
    pid_t pid = fork();
    if (pid == 0) {
      SetFaultPlan(spec, trace);
      FakeClock clock;
      const RecordFiles records = RecordFiles::In(dir_.prefix(), clock);
      _exit(Visit(records) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  };
  const std::string trace = dir_.File("trace");
  int status = visit_in_child("", trace);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const int steps = static_cast<int>(dir_.ReadLines("trace").size());
  ASSERT_GE(steps, 8);
  int handed = 0, between = 0, kept = 0;
  for (int step = 1; step <= steps; ++step) {
    SCOPED_TRACE("killed at step " + std::to_string(step) + " of " + std::to_string(steps));
    dir_.Write("DOOR32.SYS", kOldDoorFile);
    dir_.Remove("MODUSER.DAT");
    files_.SetAccount(ann_, Holding("Ann", 100, 1000));
    status = visit_in_child(std::to_string(step), "");
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    RecoveryResult result = RecoverDeadJournals(dir_.prefix(), records_);
    EXPECT_EQ(result.left, 0);
    // The temporary files of a process that is gone and that no journal
    // names any more; the age bound is met by dating them back.
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      struct timeval old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
      utimes(entry.path().c_str(), old);
    }
    (void)RemoveStaleTemps(dir_.prefix(), dir_.prefix());

    const bool handed_over = dir_.Exists("MODUSER.DAT");
    const bool door_file_new = dir_.Read("DOOR32.SYS") == kNewDoorFile;
    ++(handed_over ? handed : door_file_new ? between : kept);
    AccountRecord after = files_.Account(ann_);
    EXPECT_EQ(after.Minutes, handed_over ? 105 : 100);
    EXPECT_EQ(after.WithdrawnToday, handed_over ? -5 : 0);
    EXPECT_FALSE(dir_.Exists("KVRJRNL.1"));
    EXPECT_EQ(Temporaries(dir_), 0);
    if (handed_over) {
      EXPECT_EQ(dir_.Read("MODUSER.DAT"), kNewHostFile);
      EXPECT_TRUE(door_file_new) << "renamed before MODUSER.DAT";
    } else if (!door_file_new) {
      EXPECT_EQ(dir_.Read("DOOR32.SYS"), kOldDoorFile);
    }
  }
  // Kills before the first rename, between the two and after MODUSER.DAT's
  // were all met.
  EXPECT_GT(handed, 0);
  EXPECT_GT(between, 0);
  EXPECT_GT(kept, 0);
}

// A hand-over whose P line fails and yet stands (written, its flush failed,
// and so did its cut) before any rename: the visit dies before it reverses
// its transfers. Its temporary files go only once the journal says the
// hand-over was given up; had they gone with the P line standing alone,
// a recovery would read them gone as the renames and keep a deposit the
// BBS never saw. Each case ends with the next visit's recovery.
TEST_F(HandoverTest, AHandOverGivenUpAfterItsPrepareLineSaysSoBeforeItsFilesGo) {
  const struct {
    const char* what;
    const char* fault;  // counted from the commit: the P line's is the first flush
    int code;           // of the commit; -1: killed there
    bool temps_after;   // left once the commit returns
  } cases[] = {
      {"the journal says so, then they go", "journal.flush:eio,journal.cut:eio", kDosDiskWriteError,
       false},
      {"the journal cannot say so: they stay", "journal.flush@1+:eio,journal.cut@1+:eio",
       kDosDiskWriteError, true},
      {"killed at the P line's cut", "journal.flush:eio,journal.cut", -1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    files_.SetAccount(ann_, Holding("Ann", 100, 1000));
    dir_.Write("DOOR32.SYS", kOldDoorFile);
    pid_t pid = fork();
    if (pid == 0) {
      std::unique_ptr<NodeJournal> journal;
      if (NodeJournal::Create(dir_.prefix(), 1, "Ann", &journal) != 0 ||
          JournaledTransfer(*journal, records_, "Ann",
                            {{Pot::kBbs, -1, -5, 0}, {Pot::kAccount, ann_, 5, 0, -5}}) != 0)
        _exit(1);
      SetFaultPlan(c.fault, "");
      bool handed_over = false;
      const int rc = CommitHandover(journal.get(), Files(), &handed_over);
      _exit(rc == c.code && !handed_over && (Temporaries(dir_) > 0) == c.temps_after ? 0 : 2);
      // ... and the visit dies here, before it reverses anything.
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (c.code < 0) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    ASSERT_EQ(files_.Account(ann_).Minutes, 105);
    const RecoveryResult result = RecoverDeadJournals(dir_.prefix(), records_);
    EXPECT_EQ(result.journals, 1);
    EXPECT_EQ(files_.Account(ann_).Minutes, 100) << "the BBS never saw the deposit";
    EXPECT_EQ(dir_.Read("DOOR32.SYS"), kOldDoorFile);
    EXPECT_FALSE(dir_.Exists("MODUSER.DAT"));
    EXPECT_EQ(Temporaries(dir_), 0) << "the journal's temporary files go with it";
  }
}

TEST_F(HandoverTest, TheJournalNamesTemporaryFilesByAbsolutePathsAndMarksTheHandOver) {
  // Recovery may run on a node whose current directory is another.
  std::unique_ptr<NodeJournal> journal;
  ASSERT_EQ(NodeJournal::Create(dir_.prefix(), 1, "Ann", &journal), 0);
  {
    InDirectory here(dir_.path());
    ASSERT_TRUE(here.ok());
    SetFaultPlan("handover.done:enospc", "");  // stops short of removing the journal
    bool handed_over = false;
    ASSERT_EQ(CommitHandover(journal.get(), {{"DOOR32.SYS", kNewDoorFile}}, &handed_over), 0);
    EXPECT_TRUE(handed_over);
  }
  std::string data;
  ASSERT_EQ(journal->ReadBack(&data), 0);
  JournalContents c = ParseJournal(data);
  ASSERT_EQ(c.temps.size(), 1u);
  EXPECT_EQ(c.temps[0].rfind(dir_.path() + "/.kavro-", 0), 0u) << c.temps[0];
  EXPECT_TRUE(c.handed_over);
  EXPECT_EQ(dir_.Read("DOOR32.SYS"), kNewDoorFile);
}

// Pids wrap, and a dead visit's journal reads its temporary file being gone
// as the door file handed over: a later process with that pid must not make
// the same name. Two fresh processes stand in for the two lives of a pid;
// the names they make, less the pid, must differ.
TEST(TemporaryNamesTest, ALaterProcessDoesNotMakeTheNamesOfAnEarlierOne) {
  TempDir dir;
  std::unique_ptr<NodeJournal> journal_a, journal_b;
  ASSERT_EQ(NodeJournal::Create(dir.prefix(), 1, "Ann", &journal_a), 0);
  ASSERT_EQ(NodeJournal::Create(dir.prefix(), 2, "Bob", &journal_b), 0);
  auto counts_of_fresh_process = [&](NodeJournal& journal, const std::string& target) {
    pid_t child = fork();
    if (child == 0) {
      SetFaultPlan("handover.rename:eio", "");  // stops after the journal names its file
      bool handed_over = false;
      (void)CommitHandover(&journal, {{target, "x"}}, &handed_over);
      _exit(0);
    }
    waitpid(child, nullptr, 0);
    std::string data;
    EXPECT_EQ(journal.ReadBack(&data), 0);
    const JournalContents c = ParseJournal(data);
    EXPECT_EQ(c.temps.size(), 1u);
    if (c.temps.size() != 1) return std::string();
    const std::string prefix = dir.path() + "/.kavro-" + std::to_string(child) + "-";
    EXPECT_EQ(c.temps[0].rfind(prefix, 0), 0u) << c.temps[0];
    return c.temps[0].substr(prefix.size());
  };
  const std::string a = counts_of_fresh_process(*journal_a, dir.File("NODE1.DAT"));
  const std::string b = counts_of_fresh_process(*journal_b, dir.File("NODE2.DAT"));
  EXPECT_FALSE(a.empty());
  EXPECT_NE(a, b);
}

TEST(StaleTemporariesTest, OnlyThoseOfGoneProcessesNoJournalNamesAreRemoved) {
  TempDir dir;
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  waitpid(gone, nullptr, 0);
  const std::string old_gone = ".kavro-" + std::to_string(gone) + "-0.tmp";
  const std::string young_gone = ".kavro-" + std::to_string(gone) + "-1.tmp";
  const std::string named_gone = ".kavro-" + std::to_string(gone) + "-2.tmp";
  const std::string live = ".kavro-" + std::to_string(getppid()) + "-0.tmp";
  const std::string unrelated = ".kavro-notes.txt";
  for (const std::string& name : {old_gone, young_gone, named_gone, live, unrelated}) dir.Write(name, "x");
  for (const std::string& name : {old_gone, named_gone, live, unrelated}) {
    struct timeval old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    utimes(dir.File(name).c_str(), old);
  }
  std::unique_ptr<NodeJournal> journal;
  ASSERT_EQ(NodeJournal::Create(dir.prefix(), 9, "Ann", &journal), 0);
  ASSERT_EQ(journal->Prepare({dir.File(named_gone)}), 0);

  EXPECT_EQ(RemoveStaleTemps(dir.prefix(), dir.prefix()), 1);
  EXPECT_FALSE(dir.Exists(old_gone));
  EXPECT_TRUE(dir.Exists(young_gone)) << "a door on another machine may be writing it";
  EXPECT_TRUE(dir.Exists(named_gone)) << "a journal names it";
  EXPECT_TRUE(dir.Exists(live));
  EXPECT_TRUE(dir.Exists(unrelated));
}

}  // namespace
}  // namespace kavro
