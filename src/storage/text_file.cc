// How the door's DOS file discipline lands on Linux.
//
// Open modes: the access bits of a DOS open-mode byte become O_RDONLY,
// O_WRONLY or O_RDWR. The sharing bits become a whole-file
// open-file-description lock taken, without waiting, right after open(2):
//
//   sharing bits          lock held for as long as the descriptor is open
//   0  compatibility      none (callers that need exclusion lock ranges)
//   1  deny all           exclusive (F_WRLCK over the whole file)
//   2  deny write         shared    (F_RDLCK over the whole file)
//   3  deny read          exclusive (F_WRLCK over the whole file)
//   4  deny none          none
//
// A shared lock lets other deny-write readers in and keeps every exclusive
// holder out, which is what "others may not write" can mean with advisory
// locks; exclusive keeps every other locker out. A lock the descriptor's
// access cannot hold (a shared lock needs read access, an exclusive one
// write access) falls back to the other kind. A lock refused at open is a
// sharing violation (32) and the open fails. Locks are advisory: they keep
// out other nodes of the door, not other programs.
//
// Byte-range locks (LockRegion) are open-file-description locks on the
// same range (storage/record_file's): exclusive on a descriptor that can
// write, shared on a read-only one, never waiting (a conflict is lock
// violation 33).
//
// Names: a symbolic link behind the name is access denied (5) for every
// file of the door's own; only the reads of the BBS's and the sysop's
// files (KAVRO.CFG, display files, SFEVENTS.DAT) go through one.
#include "storage/text_file.h"

#include "storage/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "util/dos_error.h"
#include "util/dos_path.h"
#include "util/safe_open.h"
#include "util/write_log.h"

namespace kavro {
namespace {

constexpr uint8_t kCompatOpenMode = 0x02;
uint8_t g_open_mode = kCompatOpenMode;

// The open-mode byte of each share kind (DOS 3 or later, which every
// platform the door runs on stands for).
constexpr uint8_t kOpenModes[] = {0x20, 0x11, 0x02, 0x40, 0x41};

constexpr uint8_t kCtrlZ = 0x1A;
// Lines read are cut here; the rest of the line is skipped.
constexpr size_t kMaxLine = 255;
constexpr int kBufferSize = 128;

const char* AccessText(int access) {
  static constexpr const char* kTexts[] = {" for reading", " for writing", " for reading and writing"};
  return access >= 0 && access <= 2 ? kTexts[access] : "";
}

// The whole-file lock a sharing mode asks for, F_UNLCK for none.
short SharingLock(int sharing, int access) {
  short type = F_UNLCK;
  if (sharing == 1 || sharing == 3) type = F_WRLCK;
  if (sharing == 2) type = F_RDLCK;
  if (type == F_RDLCK && access == 1) type = F_WRLCK;
  if (type == F_WRLCK && access == 0) type = F_RDLCK;
  return type;
}

// The position right after the last data byte: the physical end, or the
// first Ctrl-Z of the last 128-byte block. Only that block is looked at.
off_t FindDataEnd(int fd) {
  off_t size = lseek(fd, 0, SEEK_END);
  if (size <= 0) return lseek(fd, 0, SEEK_SET) < 0 ? -1 : 0;
  off_t block = (size - 1) & ~static_cast<off_t>(kBufferSize - 1);
  unsigned char bytes[kBufferSize];
  ssize_t n;
  do {
    n = pread(fd, bytes, sizeof bytes, block);
  } while (n < 0 && errno == EINTR);
  off_t end = block + (n > 0 ? n : 0);
  for (ssize_t i = 0; i < n; ++i) {
    if (bytes[i] == kCtrlZ) {
      end = block + i;
      break;
    }
  }
  return lseek(fd, end, SEEK_SET);
}

}  // namespace

void SetShareMode(ShareKind kind) {
  if (kind < sizeof kOpenModes) g_open_mode = kOpenModes[kind];
}

uint8_t CurrentOpenMode() { return g_open_mode; }

int DosOpen(const std::string& name, uint8_t mode, UniqueFd* out, FinalLink link) {
  out->Reset();
  int access = mode & 0x07;
  int sharing = (mode >> 4) & 0x07;
  static constexpr int kAccessFlags[] = {O_RDONLY, O_WRONLY, O_RDWR};
  if (access > 2 || sharing > 4) return DosErrorFromErrno(EINVAL, IoOp::kOpen);
  std::string path = ResolveDosPath(name);
  // Never blocks on a FIFO or opens a device: only a regular file is one
  // the door may use; anything else is access denied.
  UniqueFd fd(OpenRegular(path, kAccessFlags[access], 0666, link));
  if (!fd.ok()) return DosErrorFromErrno(errno, IoOp::kOpen, path, AccessText(access));
  short type = SharingLock(sharing, access);
  if (type != F_UNLCK) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;  // start 0, length 0: the whole file, however long
    if (fcntl(fd.get(), F_OFD_SETLK, &fl) < 0) {
      return DosErrorFromErrno(errno == EACCES ? EAGAIN : errno, IoOp::kOpen, path,
                               AccessText(access));
    }
  }
  *out = std::move(fd);
  return kDosOk;
}

int DosCreateIfMissing(const std::string& name, UniqueFd* out) {
  std::string path = ResolveDosPath(name);
  out->Reset(OpenRegular(path, O_RDWR | O_CREAT, 0666));
  if (!out->ok()) return DosErrorFromErrno(errno, IoOp::kCreate, path);
  return kDosOk;
}

int LockRegion(int handle, LockAction action, int32_t offset, int32_t length) {
  if (offset < 0 || length <= 0 || action > Unlock) return DosErrorFromErrno(EINVAL, IoOp::kLock);
  if (action == Unlock) return UnlockRegion(handle, offset, length);
  int flags = fcntl(handle, F_GETFL);
  if (flags < 0) return DosErrorFromErrno(errno, IoOp::kLock);
  RangeLock kind = (flags & O_ACCMODE) == O_RDONLY ? RangeLock::kShared : RangeLock::kExclusive;
  return TryLockRegion(handle, kind, offset, length);
}

SharedTextFile::~SharedTextFile() {
  if (is_open()) (void)Close();  // a writer that cares has closed it itself
}

void SharedTextFile::AssignShared(const std::string& name, FinalLink link) {
  if (is_open()) (void)Close();
  name_ = name;
  link_ = link;
  state_ = State::kClosed;
  buf_pos_ = buf_end_ = 0;
}

void SharedTextFile::ReadInBlocksOf(size_t bytes) {
  if (state_ == State::kWriting || buf_end_ > buf_pos_) return;
  buffer_.assign(std::max<size_t>(bytes, kBufferSize), '\0');
}

// The end of every way of opening: the open mode back at 02h, the buffer
// empty, and the I/O result of the open.
int SharedTextFile::FinishOpen(State state, int rc) {
  SetShareMode(ReadWriteCompat);
  buf_pos_ = buf_end_ = 0;
  at_end_ = false;
  too_big_ = false;
  read_total_ = 0;
  read_error_ = write_error_ = 0;
  if (!fd_.ok()) return rc;
  state_ = state;
  return 0;
}

int SharedTextFile::OpenRead() {
  if (is_open()) (void)Close();
  SetShareMode(ReadDenyNone);
  const int rc = DosOpen(name_, CurrentOpenMode(), &fd_, link_);
  return FinishOpen(State::kReading, rc);
}

int SharedTextFile::Append() {
  if (is_open()) (void)Close();
  SetShareMode(ReadWriteCompat);
  int rc = DosOpen(name_, kCompatOpenMode, &fd_);
  // Another node (another door directory, another machine: KAVRO.LCK
  // keeps none of them out) may create the file between the failed open
  // and this create, and have written its lines by then: they are kept.
  if (rc != 0) rc = DosCreateIfMissing(name_, &fd_);
  if (rc == 0) FindDataEnd(fd_.get());
  return FinishOpen(State::kWriting, rc);
}

void SharedTextFile::SeekDataEnd() {
  if (state_ != State::kWriting) return;
  Drain();
  FindDataEnd(fd_.get());
}

bool SharedTextFile::Fill() {
  buf_pos_ = buf_end_ = 0;
  if (at_end_) return false;
  ssize_t n;
  do {
    n = read(fd_.get(), buffer_.data(), buffer_.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) read_error_ = DosErrorFromErrno(errno, IoOp::kRead, ResolveDosPath(name_));
  if (n <= 0) {
    at_end_ = true;
    return false;
  }
  // No text file of the door comes near the cap: reading ends there.
  read_total_ += static_cast<std::size_t>(n);
  if (read_total_ > kOutsideFileCap) {
    too_big_ = at_end_ = true;
    return false;
  }
  buf_end_ = static_cast<int>(n);
  return true;
}

int SharedTextFile::PeekByte() {
  if (state_ != State::kReading) return -1;
  if (buf_pos_ >= buf_end_ && !Fill()) return -1;
  auto byte = static_cast<unsigned char>(buffer_[buf_pos_]);
  if (byte == kCtrlZ) {
    // Nothing after a Ctrl-Z is data, however much of the file follows.
    at_end_ = true;
    buf_pos_ = buf_end_ = 0;
    return -1;
  }
  return byte;
}

// Whole runs of plain bytes are taken from the buffer at once; the bytes
// that end or change a line (LF, CR, Ctrl-Z) are looked at one by one.
bool SharedTextFile::ReadLine(std::string& line) {
  line.clear();
  if (PeekByte() < 0) return false;
  for (;;) {
    if (buf_pos_ >= buf_end_ && !Fill()) return true;
    const char* start = buffer_.data() + buf_pos_;
    const char* end = buffer_.data() + buf_end_;
    const char* stop = start;
    while (stop < end && *stop != '\n' && *stop != '\r' && static_cast<uint8_t>(*stop) != kCtrlZ)
      ++stop;
    const size_t run = static_cast<size_t>(stop - start);
    line.append(start, std::min(run, kMaxLine - std::min(line.size(), kMaxLine)));
    buf_pos_ += static_cast<int>(run);
    if (stop == end) continue;
    if (static_cast<uint8_t>(*stop) == kCtrlZ) {
      // Nothing after a Ctrl-Z is data, however much of the file follows.
      at_end_ = true;
      buf_pos_ = buf_end_ = 0;
      return true;
    }
    ++buf_pos_;
    if (*stop == '\n') return true;
    if (PeekByte() == '\n') {
      ++buf_pos_;
      return true;
    }
    if (line.size() < kMaxLine) line.push_back('\r');  // a lone CR is data
  }
}

bool SharedTextFile::Eof() { return PeekByte() < 0; }

void SharedTextFile::Write(std::string_view text) {
  if (state_ != State::kWriting) return;
  while (!text.empty()) {
    std::size_t room = kBufferSize - buf_pos_;
    std::size_t take = text.size() < room ? text.size() : room;
    std::memcpy(buffer_.data() + buf_pos_, text.data(), take);
    buf_pos_ += static_cast<int>(take);
    text.remove_prefix(take);
    if (buf_pos_ == kBufferSize) Drain();
  }
}

void SharedTextFile::WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void SharedTextFile::Drain() {
  const char* data = buffer_.data();
  std::size_t left = static_cast<std::size_t>(buf_pos_);
  if (left > 0) NoteWrite(fd_.get(), -1, left);
  while (left > 0) {
    ssize_t n = write(fd_.get(), data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (write_error_ == 0)
        write_error_ = DosErrorFromErrno(n < 0 ? errno : ENOSPC, IoOp::kWrite, ResolveDosPath(name_));
      break;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  buf_pos_ = buf_end_ = 0;
}

int SharedTextFile::FlushBuffer() {
  if (state_ == State::kWriting) Drain();
  return write_error_;
}

int SharedTextFile::Close() {
  if (!is_open()) return 0;
  if (state_ == State::kWriting) Drain();
  // Network file systems may report a failed write only now.
  const int closed = fd_.Close();
  if (closed != 0 && state_ == State::kWriting && write_error_ == 0 && closed != EINTR) {
    write_error_ = DosErrorFromErrno(closed, IoOp::kWrite, ResolveDosPath(name_));
  }
  state_ = State::kClosed;
  buf_pos_ = buf_end_ = 0;
  SetShareMode(ReadWriteCompat);
  int result = write_error_;
  write_error_ = 0;
  return result;
}

int SharedTextFile::Erase() {
  std::string path = ResolveDosPath(name_);
  if (unlink(path.c_str()) < 0) return DosErrorFromErrno(errno, IoOp::kOpen);
  return 0;
}

}  // namespace kavro
