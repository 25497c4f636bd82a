// errno to DOS codes, one row per condition and one column per operation.
// A failed read or write that is none of the named conditions is the DOS
// run-time error of a disk read or write; a refused open, create or lock
// is access denied.
#include "util/dos_error.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <utility>

namespace kavro {
namespace {

struct ErrnoRow {
  int err;
  int code[5];  // by IoOp: open, create, read, write, lock
};

// The codes by their DOS names, short so that a row reads across.
constexpr int kFile = kDosFileNotFound, kPath = kDosPathNotFound, kMany = kDosTooManyOpenFiles,
              kDeny = kDosAccessDenied, kShare = kDosSharingViolation, kLock = kDosLockViolation,
              kRead = kDosDiskReadError, kWrite = kDosDiskWriteError;

// "Held by another node" (32, 33) comes only from the rows of a lock
// conflict; EACCES is one only where a lock was asked for, since fcntl
// reports a conflict with either errno.
// clang-format off
constexpr ErrnoRow kErrnoTable[] = {
    //               open    create  read    write   lock
    {ENOENT,        {kFile,  kPath,  kPath,  kPath,  kPath}},
    {ENOTDIR,       {kPath,  kPath,  kPath,  kPath,  kPath}},
    {ENAMETOOLONG,  {kPath,  kPath,  kPath,  kPath,  kPath}},
    {ELOOP,         {kPath,  kPath,  kPath,  kPath,  kPath}},
    {EMFILE,        {kMany,  kMany,  kMany,  kMany,  kMany}},
    {ENFILE,        {kMany,  kMany,  kMany,  kMany,  kMany}},
    {EACCES,        {kDeny,  kDeny,  kDeny,  kDeny,  kLock}},
    {EPERM,         {kDeny,  kDeny,  kDeny,  kDeny,  kDeny}},
    {EROFS,         {kDeny,  kDeny,  kDeny,  kDeny,  kDeny}},
    {EISDIR,        {kDeny,  kDeny,  kDeny,  kDeny,  kDeny}},
    {EEXIST,        {kDeny,  kDeny,  kDeny,  kDeny,  kDeny}},
    {EAGAIN,        {kShare, kShare, kShare, kShare, kLock}},
    {EDEADLK,       {kShare, kShare, kShare, kShare, kLock}},
    // Named for the reader: they take the defaults below.
    {ENOSPC,        {kDeny,  kDeny,  kRead,  kWrite, kDeny}},
    {EDQUOT,        {kDeny,  kDeny,  kRead,  kWrite, kDeny}},
    {EIO,           {kDeny,  kDeny,  kRead,  kWrite, kDeny}},
};
// clang-format on

constexpr int kDefaultCodes[5] = {kDeny, kDeny, kRead, kWrite, kDeny};

int CodeFor(int err, IoOp op) {
  const int column = static_cast<int>(op);
  for (const ErrnoRow& row : kErrnoTable) {
    if (row.err == err) return row.code[column];
  }
  return kDefaultCodes[column];
}

// Per thread: the line's reader threads never overwrite the main thread's.
thread_local SystemFailure t_last;

int Note(int err, IoOp op, std::string file, const char* access) {
  if (err == 0) return kDosOk;
  SystemFailure failure;
  failure.dos = CodeFor(err, op);
  failure.err = err;
  failure.op = op;
  failure.file = std::move(file);
  failure.access = access;
  t_last = std::move(failure);
  return t_last.dos;
}

}  // namespace

int DosErrorFromErrno(int err, IoOp op) { return Note(err, op, "", ""); }

int DosErrorFromErrno(int err, IoOp op, const std::string& file, const char* access) {
  return Note(err, op, file, access);
}

int DosErrorOnDescriptor(int err, IoOp op, int fd) {
  if (err == 0) return kDosOk;
  return Note(err, op, DescriptorPath(fd), "");
}

const char* DosErrorText(int code) {
  switch (code) {
    case kDosFileNotFound:
      return "file not found";
    case kDosPathNotFound:
      return "path not found";
    case kDosTooManyOpenFiles:
      return "too many open files";
    case kDosAccessDenied:
      return "file access denied";
    case kDosSharingViolation:
      return "sharing violation";
    case kDosLockViolation:
      return "lock violation";
    case kDosDiskReadError:
      return "disk read error";
    case kDosDiskWriteError:
      return "disk write error";
    default:
      return "input/output error";
  }
}

bool HeldByAnotherNode(int code) {
  return code == kDosSharingViolation || code == kDosLockViolation;
}

const SystemFailure& LastSystemFailure() { return t_last; }

void NoteSystemFailure(SystemFailure failure) { t_last = std::move(failure); }

void ForgetSystemFailure() { t_last = SystemFailure{}; }

std::string DescriptorPath(int fd) {
  if (fd < 0) return "";
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0 || target[0] != '/') return "";  // a pipe or socket names no file
  return std::string(target, static_cast<std::size_t>(n));
}

}  // namespace kavro
