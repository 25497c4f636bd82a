// errno to DOS error codes. A failed read or write that is not one of the
// open-time conditions is the DOS run-time error of a disk read or write.
#include "util/dos_error.h"

#include <cerrno>

namespace kavro {

int DosErrorFromErrno(int err, IoOp op) {
  switch (err) {
    case 0:
      return kDosOk;
    case ENOENT:
      return op == IoOp::kOpen ? kDosFileNotFound : kDosPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
      return kDosAccessDenied;
    case EAGAIN:
    case EDEADLK:
      return op == IoOp::kLock ? kDosLockViolation : kDosSharingViolation;
    default:
      break;
  }
  if (op == IoOp::kRead) return kDosDiskReadError;
  if (op == IoOp::kWrite) return kDosDiskWriteError;
  return kDosAccessDenied;
}

const char* DosErrorText(int code) {
  switch (code) {
    case kDosFileNotFound: return "file not found";
    case kDosPathNotFound: return "path not found";
    case kDosTooManyOpenFiles: return "too many open files";
    case kDosAccessDenied: return "file access denied";
    case kDosSharingViolation: return "sharing violation";
    case kDosLockViolation: return "lock violation";
    case kDosDiskReadError: return "disk read error";
    case kDosDiskWriteError: return "disk write error";
    default: return "input/output error";
  }
}

}  // namespace kavro
