// The door's text files shared with other nodes and the BBS (KAVRO.CFG,
// the activity and usage logs, display files): DOS open modes with sharing
// (ShareKind, SetShareMode), the byte-range lock of the usage log
// (LockRegion), and the text-file driver whose appends continue after the
// last data byte (SharedTextFile). Record files are opened and locked by
// storage/record_file alone.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "util/safe_open.h"
#include "util/unique_fd.h"

namespace kavro {

using ShareKind = uint8_t;
constexpr ShareKind ReadDenyWrite = 0;
constexpr ShareKind WriteDenyAll = 1;
constexpr ShareKind ReadWriteCompat = 2;
constexpr ShareKind ReadDenyNone = 3;
constexpr ShareKind WriteDenyNone = 4;

// The process-wide open mode (a DOS open-mode byte, 02h when no open is in
// progress). Kinds outside 0-4 leave it unchanged.
void SetShareMode(ShareKind kind);
[[nodiscard]] uint8_t CurrentOpenMode();

using LockAction = uint8_t;
constexpr LockAction Lock = 0;
constexpr LockAction Unlock = 1;
// A byte-range lock on an open descriptor (open-file-description lock):
// exclusive on a descriptor that can write, shared on a read-only one,
// never waiting. 0, or the DOS code (33 while another node holds a
// conflicting lock on the range).
[[nodiscard]] int LockRegion(int handle, LockAction action, int32_t offset, int32_t length);

// The DOS open of a name (found case-insensitively): 0 with *out holding
// the descriptor, or the DOS code. The open takes a DOS open-mode byte. A
// symbolic link behind the name is refused (access denied) unless the open
// only reads a file of the BBS's or the sysop's and says so; a create
// always refuses one (util/safe_open).
[[nodiscard]] int DosOpen(const std::string& name, uint8_t mode, UniqueFd* out,
                          FinalLink link = FinalLink::kRefused);
// Creates the file when it is missing, never truncating one that another
// node has created meanwhile; a read/write handle with no sharing lock.
// There is no create that truncates: every file of the door is shared with
// nodes that may have written it a moment ago, from any directory and any
// machine, and no lock of theirs would keep a truncation out.
[[nodiscard]] int DosCreateIfMissing(const std::string& name, UniqueFd* out);

// A DOS text file bound to the driver: CR LF written, CR LF or LF read,
// a Ctrl-Z ends the data, lines read are cut at 255 characters, and reading
// ends at kOutsideFileCap bytes.
class SharedTextFile {
 public:
  SharedTextFile() = default;
  ~SharedTextFile();
  SharedTextFile(const SharedTextFile&) = delete;
  SharedTextFile& operator=(const SharedTextFile&) = delete;

  // kFollowed for a file of the BBS's or the sysop's that is only read
  // (KAVRO.CFG, display files): its reads may go through a symbolic link.
  // Writes never do.
  void AssignShared(const std::string& name, FinalLink link = FinalLink::kRefused);
  // Reads in blocks of `bytes` (at least the driver's 128) instead: for a
  // long file read straight through, such as a display file. Writing keeps
  // the driver's 128-byte buffer. Call before the first read.
  void ReadInBlocksOf(size_t bytes);
  // Each returns the I/O result: 0, or the DOS error code.
  [[nodiscard]] int OpenRead();  // deny-none
  [[nodiscard]] int Append();    // created when missing; continues after the last data byte
  // One line without its line end, cut at 255 (the rest of the line is
  // skipped); false at the end of the data.
  [[nodiscard]] bool ReadLine(std::string& line);
  [[nodiscard]] bool Eof();
  void Write(std::string_view text);
  void WriteLine(std::string_view text);
  // Writes what is buffered; 0 or the DOS code of a failed write.
  [[nodiscard]] int Close();
  [[nodiscard]] int Erase();  // deletes the named file; 0 or the DOS code
  // Writes what is buffered now (for a writer that must finish its text
  // before it drops a lock); 0 or the DOS code of the first failed write.
  [[nodiscard]] int FlushBuffer();
  // Moves a writing file with nothing buffered to the end of its data again,
  // for an appender that has just taken a lock every appender honours.
  void SeekDataEnd();
  // True when reading stopped at kOutsideFileCap with the file going on:
  // no text file of the door is that long.
  bool too_big() const { return too_big_; }
  // The DOS code of a read that failed (the driver took it as end of data).
  int read_error() const { return read_error_; }
  int handle() const { return fd_.get(); }
  bool is_open() const { return fd_.ok(); }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  FinalLink link_ = FinalLink::kRefused;
  UniqueFd fd_;
  enum class State { kClosed, kReading, kWriting } state_ = State::kClosed;
  std::vector<char> buffer_ = std::vector<char>(128);  // the DOS driver's 128 bytes
  int buf_pos_ = 0;
  int buf_end_ = 0;
  bool at_end_ = false;
  int write_error_ = 0;
  int read_error_ = 0;
  bool too_big_ = false;
  std::size_t read_total_ = 0;
  [[nodiscard]] int FinishOpen(State state, int rc);
  [[nodiscard]] bool Fill();
  [[nodiscard]] int PeekByte();  // the next data byte, -1 at the end of the data
  void Drain();
};

}  // namespace kavro
