// Opening the files the door finds in place (the door file, KAVRO.CFG, the
// record files, display files, SFEVENTS.DAT, SUPPORT.BBS, the usage log):
// an open never blocks, whatever sits behind the name, and only a regular
// file counts. A FIFO, a device or a directory is refused as a file the door
// may not use (EACCES, DOS error 5) before it is opened where that can be
// told, so each caller takes its own path for an unreadable file instead of
// waiting for a writer that never comes, reading /dev/zero for ever or
// raising a serial port's lines by opening it. Reads stop at a size no real
// file of the door reaches.
//
// A symbolic link behind the name itself is refused the same way, unless
// the open only reads and the caller says the file is one the BBS or the
// sysop keeps (the drop file, KAVRO.CFG, display files): the door opens
// none of its own files through one, so a link someone put there never
// turns a write of the door's into a write of the file it points to.
// Links among the directories above the name are followed as always.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace kavro {

// No file the door reads whole is anywhere near this.
constexpr std::size_t kOutsideFileCap = 1u << 20;

// Whether a symbolic link behind the name itself is opened through.
// kFollowed counts only for an open that reads: one that may write or
// create refuses a link whatever it asks.
enum class FinalLink : unsigned char { kRefused, kFollowed };

// open(2) of path with flags (O_CLOEXEC and O_NOCTTY added) that never
// blocks: O_NONBLOCK for the open itself, cleared again once the file is
// known to be regular (unless flags asked for it). -1 with errno set on
// failure; EACCES for anything but a regular file, a refused link included
// (O_NOFOLLOW covers one put there after the look, and a create never
// makes the file a dangling link points to).
int OpenRegular(const std::string& path, int flags, mode_t mode = 0666,
                FinalLink link = FinalLink::kRefused);

// The same as a DOS result: 0 with *fd set, or the DOS code (2 file not
// found, 3 path not found, 5 for a FIFO, device, directory or link, ...).
int OpenRegularDos(const std::string& path, int flags, int* fd, mode_t mode = 0666,
                   FinalLink link = FinalLink::kRefused);

// What a name stands for, looked at without opening it (through a link).
enum class NameKind { kMissing, kRegular, kDirectory, kOther };
NameKind KindOfName(const std::string& path);
// True when the name itself is a symbolic link (dangling or not).
bool IsSymbolicLink(const std::string& path);

// True when fd is a regular file.
bool IsRegular(int fd);
// An open descriptor of this process (one a BBS handed over, say).
bool DescriptorIsOpen(int fd);
// A descriptor of a socket (false for one not open).
bool IsSocket(int fd);
// Whether fd is still the file path names: not removed, and not replaced
// by another file of that name (or a link to it) since it was opened.
bool IsStillNamed(int fd, const std::string& path);

enum class ReadOutcome { kRead, kTooBig, kFailed };

// Reads fd from its current position to the end in large blocks, at most
// cap bytes: kTooBig when there was more, kFailed (errno in *err) when a
// read failed; data holds what was read either way (at most cap bytes).
ReadOutcome ReadCapped(int fd, std::size_t cap, std::string* data, int* err = nullptr);

// A whole regular file, at most cap bytes: 0, or the DOS code of the open
// or of a failed read (100). *too_big tells that the file went on past cap
// (data then holds its first cap bytes and the result is 0).
int ReadRegularFile(const std::string& path, std::size_t cap, std::string* data, bool* too_big,
                    FinalLink link = FinalLink::kRefused);

}  // namespace kavro
