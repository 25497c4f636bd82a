// DOS error codes, and the one place where the system's errno values are
// turned into them, so that every message and exit code that names an
// error stays meaningful to a sysop who knows the DOS numbers.
#pragma once

namespace kavro {

enum DosError : int {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosSharingViolation = 32,
  kDosLockViolation = 33,
  kDosDiskReadError = 100,   // run-time errors of a failed read or write
  kDosDiskWriteError = 101,
};

enum class IoOp { kOpen, kRead, kWrite, kLock };

// The DOS code an errno stands for, given what was being attempted.
int DosErrorFromErrno(int err, IoOp op);
const char* DosErrorText(int code);

}  // namespace kavro
