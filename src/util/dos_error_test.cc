// errno to DOS codes: what each condition is called depends on what was
// being attempted, and an unknown failure of a read or write is the DOS
// run-time error of the disk.
#include "util/dos_error.h"

#include <gtest/gtest.h>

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
