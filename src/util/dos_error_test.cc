// errno to DOS codes: what each condition is called depends on what was
// being attempted, and an unknown failure of a read or write is the DOS
// run-time error of the disk.
#include "util/dos_error.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include <cerrno>
#include <iterator>
#include <set>
#include <string>

namespace kavro {
namespace {

TEST(DosErrorTest, ErrnoBecomesTheCodeForWhatWasAttempted) {
  struct Case {
    int err;
    IoOp op;
    int code;
  };
  const Case cases[] = {
      {.err = 0, .op = IoOp::kWrite, .code = kDosOk},
      {.err = ENOENT, .op = IoOp::kOpen, .code = kDosFileNotFound},
      {.err = ENOENT, .op = IoOp::kRead, .code = kDosPathNotFound},
      {.err = ENOENT, .op = IoOp::kCreate, .code = kDosPathNotFound},
      {.err = ENOTDIR, .op = IoOp::kOpen, .code = kDosPathNotFound},
      {.err = ENAMETOOLONG, .op = IoOp::kOpen, .code = kDosPathNotFound},
      {.err = ELOOP, .op = IoOp::kOpen, .code = kDosPathNotFound},
      {.err = EMFILE, .op = IoOp::kOpen, .code = kDosTooManyOpenFiles},
      {.err = ENFILE, .op = IoOp::kOpen, .code = kDosTooManyOpenFiles},
      {.err = EACCES, .op = IoOp::kOpen, .code = kDosAccessDenied},
      {.err = EPERM, .op = IoOp::kWrite, .code = kDosAccessDenied},
      {.err = EROFS, .op = IoOp::kWrite, .code = kDosAccessDenied},
      {.err = EISDIR, .op = IoOp::kOpen, .code = kDosAccessDenied},
      {.err = EEXIST, .op = IoOp::kOpen, .code = kDosAccessDenied},
      {.err = EAGAIN, .op = IoOp::kLock, .code = kDosLockViolation},
      {.err = EDEADLK, .op = IoOp::kLock, .code = kDosLockViolation},
      {.err = EACCES, .op = IoOp::kLock, .code = kDosLockViolation},
      {.err = EAGAIN, .op = IoOp::kOpen, .code = kDosSharingViolation},
      // Everything else: the disk failed under a read or a write (a full
      // disk is a write error), and an open or lock is refused.
      {.err = EIO, .op = IoOp::kRead, .code = kDosDiskReadError},
      {.err = ENOSPC, .op = IoOp::kWrite, .code = kDosDiskWriteError},
      {.err = EDQUOT, .op = IoOp::kWrite, .code = kDosDiskWriteError},
      {.err = EIO, .op = IoOp::kOpen, .code = kDosAccessDenied},
      {.err = ENOLCK, .op = IoOp::kLock, .code = kDosAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "errno " << c.err << " op " << static_cast<int>(c.op));
    EXPECT_EQ(DosErrorFromErrno(c.err, c.op), c.code);
  }
}

// Only a conflict with another node's lock clears by waiting; a right the
// door lacks, a read-only file system, a full or failing disk never do.
TEST(DosErrorTest, HeldByAnotherNodeIsKeptApartFromNotAllowed) {
  for (int err : {EAGAIN, EDEADLK}) {
    for (IoOp op : {IoOp::kOpen, IoOp::kLock}) {
      EXPECT_TRUE(HeldByAnotherNode(DosErrorFromErrno(err, op))) << err;
    }
  }
  EXPECT_TRUE(HeldByAnotherNode(DosErrorFromErrno(EACCES, IoOp::kLock)));
  for (int err : {EACCES, EPERM, EROFS, ENOSPC, EIO, EDQUOT, ENOENT, EISDIR}) {
    for (IoOp op : {IoOp::kOpen, IoOp::kCreate, IoOp::kRead, IoOp::kWrite}) {
      EXPECT_FALSE(HeldByAnotherNode(DosErrorFromErrno(err, op))) << err << " " << static_cast<int>(op);
    }
  }
}

TEST(DosErrorTest, EachFailureIsNotedWithItsFileAndErrno) {
  ForgetSystemFailure();
  EXPECT_EQ(DosErrorFromErrno(0, IoOp::kWrite), kDosOk);
  EXPECT_EQ(LastSystemFailure().dos, 0);  // a success notes nothing

  EXPECT_EQ(DosErrorFromErrno(EROFS, IoOp::kOpen, "/srv/KAVRO.USR", " for writing"), kDosAccessDenied);
  const SystemFailure& noted = LastSystemFailure();
  EXPECT_EQ(noted.dos, kDosAccessDenied);
  EXPECT_EQ(noted.err, EROFS);
  EXPECT_EQ(noted.op, IoOp::kOpen);
  EXPECT_EQ(noted.file, "/srv/KAVRO.USR");
  EXPECT_EQ(noted.access, " for writing");

  // A descriptor's failure names the file behind it.
  char path[] = "/tmp/kavro-dos-error-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(DosErrorOnDescriptor(EIO, IoOp::kWrite, fd), kDosDiskWriteError);
  EXPECT_EQ(LastSystemFailure().file, path);
  EXPECT_EQ(LastSystemFailure().err, EIO);
  close(fd);
  unlink(path);

  // A later failure replaces the note; one without a file names none.
  EXPECT_EQ(DosErrorFromErrno(ENOSPC, IoOp::kWrite), kDosDiskWriteError);
  EXPECT_EQ(LastSystemFailure().file, "");
  ForgetSystemFailure();
  EXPECT_EQ(LastSystemFailure().dos, 0);
}

TEST(DosErrorTest, EveryCodeHasItsOwnText) {
  const int codes[] = {kDosFileNotFound,  kDosPathNotFound,     kDosTooManyOpenFiles,
                       kDosAccessDenied,  kDosSharingViolation, kDosLockViolation,
                       kDosDiskReadError, kDosDiskWriteError};
  std::set<std::string> texts;
  for (int code : codes) texts.insert(DosErrorText(code));
  EXPECT_EQ(texts.size(), std::size(codes));
  EXPECT_STREQ(DosErrorText(kDosDiskWriteError), "disk write error");
  EXPECT_STREQ(DosErrorText(999), "input/output error");
}

}  // namespace
}  // namespace kavro
