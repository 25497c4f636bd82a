// The door information file of the host BBS. It is read the way the BBS's
// own Pascal readers read it (numbers as tokens, short files accepted) and
// written back beside itself and renamed over, so that a full disk or a
// crash mid-write never leaves the BBS a truncated file.
#include "host/door_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <variant>

#include "host/drop_file_data.h"
#include "util/dos_error.h"
#include "util/dos_path.h"
#include "util/text.h"

namespace kavro {

namespace {

constexpr int kFixedLines = 33;

// Lines 1 to 33 in file order.
using Field = std::variant<uint16_t*, int32_t*, std::string*>;

std::array<Field, kFixedLines> Fields(CallerInfo& c) {
  return {
      &c.RecordNumber,     &c.UserName,      &c.Line3Text,   &c.GreetingName,     &c.CallerBps,
      &c.ComPort,          &c.Line7Value,    &c.Line8Value,  &c.HostDirectory,    &c.AnsiText,
      &c.SecurityLevel,    &c.Uploads,       &c.Downloads,   &c.TimeLimitMinutes, &c.LogonSeconds,
      &c.ExtraSeconds,     &c.SysopNextText, &c.Line18Text,  &c.CallerRateText,   &c.LockedBps,
      &c.ErrorCorrectText, &c.Line22Value,   &c.Line23Value, &c.NodeNumber,       &c.Line25Value,
      &c.Line26Value,      &c.ByteAllowance, &c.BytesUsed,   &c.Line29Value,      &c.Line30Value,
      &c.Line31Text,       &c.FromText,      &c.Line33Value};
}

// The file's data read with readln's rules: a text is the rest of its line,
// a number is the next token wherever it stands, and the end of the data
// reads as an empty text or 0. Where the data ends at a read that failed,
// a field that reaches that end cannot be read.
class PascalReader {
 public:
  PascalReader(std::string data, bool read_failed)
      : data_(std::move(data)), read_failed_(read_failed) {}

  bool AtEnd() const { return pos_ >= data_.size(); }
  bool ReadFailed() const { return read_failed_; }

  std::optional<std::string> Text() {
    std::size_t start = pos_;
    if (!SkipLine()) return std::nullopt;
    std::size_t end = pos_;
    if (end > start && data_[end - 1] == '\n') --end;
    if (end > start && data_[end - 1] == '\r') --end;
    return CutText(data_.substr(start, end - start));
  }

  // Nothing when the token is not a decimal whole number.
  std::optional<int32_t> Number() {
    while (!AtEnd() && IsSeparator(data_[pos_])) ++pos_;
    if (AtEnd()) return read_failed_ ? std::nullopt : std::optional<int32_t>(0);
    std::size_t start = pos_;
    while (!AtEnd() && !IsSeparator(data_[pos_])) ++pos_;
    std::string token = data_.substr(start, pos_ - start);
    if (!SkipLine()) return std::nullopt;
    return ParseWhole(token);
  }

 private:
  static bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

  // False when the line runs into a read that failed.
  bool SkipLine() {
    std::size_t lf = data_.find('\n', pos_);
    pos_ = lf == std::string::npos ? data_.size() : lf + 1;
    return lf != std::string::npos || !read_failed_;
  }

  std::string data_;
  bool read_failed_;
  std::size_t pos_ = 0;
};

// Reads one field; false when a number line holds no whole number or the
// line cannot be read.
bool ReadField(PascalReader& reader, Field field) {
  if (auto* text = std::get_if<std::string*>(&field)) {
    std::optional<std::string> line = reader.Text();
    if (!line) return false;
    **text = *line;
    return true;
  }
  std::optional<int32_t> number = reader.Number();
  if (!number) return false;
  if (auto* word = std::get_if<uint16_t*>(&field)) {
    **word = static_cast<uint16_t>(*number);  // the low 16 bits
  } else {
    *std::get<int32_t*>(field) = *number;
  }
  return true;
}

std::string FieldText(Field field) {
  if (auto* text = std::get_if<std::string*>(&field)) return CutText(**text);
  if (auto* word = std::get_if<uint16_t*>(&field)) return IntToText(**word);
  return IntToText(*std::get<int32_t*>(field));
}

// The file a rewrite replaces: the BBS's own file whatever the case of its
// name and, through a symbolic link, the file it points to, so the link stays.
std::string ReplacedFile(const std::string& path) {
  std::string target = ResolveDosPath(path);
  struct stat st;
  if (lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    if (char* real = realpath(target.c_str(), nullptr)) {
      target = real;
      free(real);
    }
  }
  return target;
}

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// A new file beside the target under a name no other process holds; -1 with
// errno set when it cannot be created.
int CreateBeside(const std::string& target, std::string& temp) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = DirectoryOf(target) + ".kavro-" + std::to_string(getpid()) + "-" +
           std::to_string(counter++) + ".tmp";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The new file gets the old one's permission bits (and owner, where that is
// allowed). A file system that cannot store them (an SMB share) must not
// cost the caller's figures, so failures here are not errors.
void KeepModeAndOwner(int fd, const std::string& target) {
  struct stat st;
  if (stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  (void)!fchmod(fd, st.st_mode & 07777);
  if (st.st_uid != geteuid() || st.st_gid != getegid()) (void)!fchown(fd, st.st_uid, st.st_gid);
}

bool WriteAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t wrote = write(fd, data.data() + done, data.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      if (wrote == 0) errno = ENOSPC;
      return false;
    }
    done += wrote;
  }
  return true;
}

// Makes the rename itself durable; a directory that cannot be synced still
// holds the new file.
void SyncDirectory(const std::string& target) {
  std::string directory = DirectoryOf(target);
  int fd = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

std::optional<DoorFileError> ReadDoorFile(const std::string& path, CallerInfo& info) {
  std::string data;
  const DropFileLoad load = LoadDropFileData(path, data);
  if (load == DropFileLoad::kCannotOpen) {
    return DoorFileError{0, "Unable to load BBS file \"" + path + "\"."};
  }
  auto format_error = [&](int line) {
    return DoorFileError{line, "Problem with format of line [" + IntToText(line) +
                                   "] of BBS file \"" + path + "\"."};
  };
  // No door file is that long, and nothing can be read from a device or a
  // FIFO: the line where reading stopped is the one that is wrong.
  if (load == DropFileLoad::kNotAFile) return format_error(1);
  if (load == DropFileLoad::kTooLarge) {
    return format_error(static_cast<int>(
        std::min<std::size_t>(std::count(data.begin(), data.end(), '\n') + 1, kFixedLines + 1)));
  }
  PascalReader reader(std::move(data), load == DropFileLoad::kReadFailed);
  auto fields = Fields(info);
  for (int line = 1; line <= kFixedLines; ++line) {
    if (!ReadField(reader, fields[line - 1])) return format_error(line);
  }
  // Whether there is more data is itself a read when the data ended at a
  // failed one.
  if (!reader.AtEnd() || reader.ReadFailed()) {
    std::optional<std::string> rip = reader.Text();
    if (!rip) return format_error(34);
    info.RipText = *rip;
  }
  return std::nullopt;
}

std::string FormatDoorFile(const CallerInfo& info) {
  CallerInfo copy = info;
  std::string text;
  for (Field field : Fields(copy)) text += FieldText(field) + "\r\n";
  if (info.RipText != "NONE") text += CutText(info.RipText) + "\r\n";
  return text;
}

int WriteDoorFile(const std::string& path, const CallerInfo& info) {
  std::string target = ReplacedFile(path);
  std::string temp;
  int fd = CreateBeside(target, temp);
  if (fd < 0) return errno == ENOENT ? kDosPathNotFound : DosErrorFromErrno(errno, IoOp::kOpen);
  KeepModeAndOwner(fd, target);
  int error = 0;
  if (!WriteAll(fd, FormatDoorFile(info)) || fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(temp.c_str());
    return DosErrorFromErrno(error, IoOp::kWrite);
  }
  SyncDirectory(target);
  return kDosOk;
}

}  // namespace kavro
