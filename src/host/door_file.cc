// The door information file of the host BBS. It is read the way the BBS's
// own Pascal readers read it (numbers as tokens, short files accepted) and
// written back beside itself and renamed over, so that a full disk or a
// crash mid-write never leaves the BBS a truncated file.
#include "host/door_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <variant>

#include "host/drop_file_data.h"
#include "storage/handover.h"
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

DoorFileError FormatError(const std::string& path, int line) {
  return DoorFileError{line, "Problem with format of line [" + IntToText(line) +
                                 "] of BBS file \"" + path + "\"."};
}

}  // namespace

std::optional<DoorFileError> ReadDoorFile(const std::string& path, CallerInfo& info) {
  std::string data;
  const DropFileLoad load = LoadDropFileData(path, data);
  if (load == DropFileLoad::kCannotOpen) {
    return DoorFileError{0, "Unable to load BBS file \"" + path + "\"."};
  }
  // No door file is that long, and nothing can be read from a device or a
  // FIFO: the line where reading stopped is the one that is wrong.
  if (load == DropFileLoad::kNotAFile) return FormatError(path, 1);
  if (load == DropFileLoad::kTooLarge) {
    return FormatError(path, static_cast<int>(
        std::min<std::size_t>(std::count(data.begin(), data.end(), '\n') + 1, kFixedLines + 1)));
  }
  return ParseDoorFile(std::move(data), load == DropFileLoad::kReadFailed, path, info);
}

std::optional<DoorFileError> ParseDoorFile(std::string data, bool read_failed,
                                           const std::string& path, CallerInfo& info) {
  PascalReader reader(std::move(data), read_failed);
  auto fields = Fields(info);
  for (int line = 1; line <= kFixedLines; ++line) {
    if (!ReadField(reader, fields[line - 1])) return FormatError(path, line);
  }
  // Whether there is more data is itself a read when the data ended at a
  // failed one.
  if (!reader.AtEnd() || reader.ReadFailed()) {
    std::optional<std::string> rip = reader.Text();
    if (!rip) return FormatError(path, 34);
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
  // The rewrite a visit's end makes, without a journal: nothing moved.
  bool handed_over = false;
  return CommitHandover(nullptr, {{path, FormatDoorFile(info)}}, &handed_over);
}

}  // namespace kavro
