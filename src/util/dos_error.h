// DOS error codes, and the one place where the system's errno values are
// turned into them, so that every message and exit code that names an
// error stays meaningful to a sysop who knows the DOS numbers. The same
// place keeps what the system said of the last failure it turned into a
// code, as DOS kept its extended error information, so that a failure
// that ends the visit can name the file and the system's own reason.
#pragma once

#include <string>

namespace kavro {

enum DosError : int {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosSharingViolation = 32,
  kDosLockViolation = 33,
  kDosDiskReadError = 100,  // run-time errors of a failed read or write
  kDosDiskWriteError = 101,
};

// kCreate: a file being created cannot be missing, only its path can.
enum class IoOp { kOpen, kCreate, kRead, kWrite, kLock };

// The DOS code an errno stands for, given what was being attempted. Each
// failure is also noted (LastSystemFailure), with the file when given, or
// the file behind the descriptor.
int DosErrorFromErrno(int err, IoOp op);
int DosErrorFromErrno(int err, IoOp op, const std::string& file, const char* access = "");
int DosErrorOnDescriptor(int err, IoOp op, int fd);
const char* DosErrorText(int code);

// True for the two codes of a file or record another node of the door is
// holding at this moment: the only failures that clear by waiting. Every
// other code (access denied above all) is "not allowed" or "not there",
// and stays so however long the door waits.
bool HeldByAnotherNode(int code);

// What the system said of the last failure noted on this thread.
struct SystemFailure {
  int dos = 0;  // the DOS code it was given; 0: nothing noted
  int err = 0;  // errno; 0 for a refusal of the door's own
  IoOp op = IoOp::kOpen;
  std::string file = {};    // as named, or as the descriptor's path; empty when unknown
  std::string access = {};  // for an open: " for reading", " for writing"; may be empty
  std::string why = {};     // the reason where errno alone would mislead; empty: strerror
};

const SystemFailure& LastSystemFailure();
// Replaces the note: a failure the door found by itself, without errno.
void NoteSystemFailure(SystemFailure failure);
void ForgetSystemFailure();

// The path a descriptor of this process stands for; empty when unknown.
std::string DescriptorPath(int fd);

}  // namespace kavro
