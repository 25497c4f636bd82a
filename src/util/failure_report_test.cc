// The sysop's failure line: the operation, the file, the system's reason
// and the user, where errno alone would say "Permission denied" for a
// directory or FIFO the door refused by itself what stands there instead.
#include "util/failure_report.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "testing/temp_dir.h"
#include "util/safe_open.h"

namespace kavro {
namespace {

// Compares whole lines from FailureLine, first for hand-built failures, then for the note a real
// refused open leaves behind. The user suffix comes from the same DoorUserName the code calls, so
// the expectations hold under whatever account runs the tests.
const std::string kUser = " (the door runs as " + DoorUserName() + ")";

// These files need not exist. Only an EACCES on an open or create makes the code look at the name,
// and the first row gets the strerror text as long as no directory, link or other special file
// stands at its path.
TEST(FailureReportTest, TheLineNamesTheOperationTheFileTheReasonAndTheUser) {
  const struct {
    const char* what;
    SystemFailure failure;
    // The failure's details are used only when this equals its dos field; the last row has 2
    // against 101, so the line falls back to the number and its DOS text.
    int code;
    std::string line;
  } cases[] = {
      {.what = "a refused open for writing",
       .failure = {.dos = 5,
                   .err = EACCES,
                   .op = IoOp::kOpen,
                   .file = "/srv/bbs/KAVRO.USR",
                   .access = " for writing"},
       .code = 5,
       .line = "cannot open /srv/bbs/KAVRO.USR for writing: " + std::string(std::strerror(EACCES)) +
               kUser + "; exit code 5"},
      {.what = "a full disk under a write",
       .failure = {.dos = 101, .err = ENOSPC, .op = IoOp::kWrite, .file = "/srv/bbs/KVRLOG.1"},
       .code = 101,
       .line = "cannot write /srv/bbs/KVRLOG.1: " + std::string(std::strerror(ENOSPC)) + kUser +
               "; exit code 5"},
      {.what = "a reason of the door's own",
       .failure = {.dos = 32, .op = IoOp::kCreate, .file = "/srv/KVRJRNL.1", .why = "still there"},
       .code = 32,
       .line = "cannot create /srv/KVRJRNL.1: still there" + kUser + "; exit code 5"},
      {.what = "a lock held past its bound",
       .failure = {.dos = 33, .err = EAGAIN, .op = IoOp::kLock, .file = "/srv/bbs/KAVRO.USR"},
       .code = 33,
       .line = "cannot lock /srv/bbs/KAVRO.USR: another node of the door holds it" + kUser +
               "; exit code 5"},
      {.what = "no file known",
       .failure = {.dos = 100, .err = EIO, .op = IoOp::kRead},
       .code = 100,
       .line = "cannot read: " + std::string(std::strerror(EIO)) + kUser + "; exit code 5"},
      {.what = "the note is of another failure",
       .failure = {.dos = 2, .err = ENOENT, .op = IoOp::kOpen, .file = "/srv/KVRMAIN.ANS"},
       .code = 101,
       .line = "DOS error 101 (disk write error)" + kUser + "; exit code 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FailureLine(c.failure, c.code, "exit code 5"), c.line);
  }
  // A default failure has dos 0, nothing noted, so it cannot match code 5; the empty ending also
  // leaves out the "; ".
  EXPECT_EQ(FailureLine({}, 5, ""), "DOS error 5 (file access denied)" + kUser);
}

TEST(FailureReportTest, ANameTheDoorRefusedSaysWhatStandsThere) {
  TempDir dir;
  ASSERT_EQ(mkdir(dir.File("KAVRO.USR").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(dir.File("KAVRO.GRP").c_str(), 0644), 0);
  // The target is not created here, so following the link fails and the link itself is reported. A
  // link to a directory would be reported as a directory.
  ASSERT_EQ(symlink("elsewhere", dir.File("KAVRO.LTO").c_str()), 0);
  const struct {
    const char* name;
    const char* why;
  } cases[] = {
      {"KAVRO.USR", "it is a directory, not a file"},
      {"KAVRO.GRP", "it is a FIFO, not a file"},
      {"KAVRO.LTO", "it is a symbolic link, which the door does not open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // As the door's own open notes it.
    EXPECT_LT(OpenRegular(dir.File(c.name), O_RDWR), 0);
    // This must follow the open directly, while errno is still its own. It also leaves the note
    // the next check reads: EISDIR would map to the same DOS code, but only EACCES makes the
    // report look at what stands there.
    EXPECT_EQ(DosErrorFromErrno(errno, IoOp::kOpen, dir.File(c.name)), kDosAccessDenied);
    EXPECT_EQ(FailureLine(kDosAccessDenied, ""),
              "cannot open " + dir.File(c.name) + ": " + c.why + kUser);
  }
}

TEST(FailureReportTest, ARelativeNameIsShownFromTheCurrentDirectory) {
  char* cwd = getcwd(nullptr, 0);
  ASSERT_NE(cwd, nullptr);
  const std::string here = cwd;
  free(cwd);
  // In the root directory the prefix is dropped, so the expected path is "/KAVRO.USR" and not
  // "//KAVRO.USR".
  EXPECT_EQ(AbsolutePath("KAVRO.USR"), (here == "/" ? "" : here) + "/KAVRO.USR");
  EXPECT_EQ(AbsolutePath("./KAVRO.USR"), (here == "/" ? "" : here) + "/KAVRO.USR");
  EXPECT_EQ(AbsolutePath("/srv/KAVRO.USR"), "/srv/KAVRO.USR");
  // An empty path stays empty, which is how FailureLine knows to name no file.
  EXPECT_EQ(AbsolutePath(""), "");
}

}  // namespace
}  // namespace kavro
