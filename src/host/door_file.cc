// SFDOORS.DAT. It is read the way the BBS's own Pascal readers read it
// (numbers as tokens, short files accepted) and written back beside itself
// and renamed over, so that a full disk or a crash mid-write never leaves
// the BBS a truncated file.
#include "host/door_file.h"

#include <algorithm>
#include <variant>

#include "host/drop_file_data.h"
#include "host/drop_number.h"
#include "storage/handover.h"
#include "util/text.h"

namespace kavro {

namespace {

constexpr int kFixedLines = 33;

// A line the door only keeps, by what it holds.
enum class Kept : uint8_t { kText, kWord, kLong };

// What a line is: a field of CallerInfo, or a line only kept.
using Field = std::variant<std::string CallerInfo::*, bool CallerInfo::*, uint16_t CallerInfo::*,
                           int32_t CallerInfo::*, Kept>;

struct Row {
  int line;
  Field field;
};

// The format, one row a line. How a line is read follows from what it
// holds: a text is the rest of its line (at most 255 characters), a flag
// is true only as exactly "TRUE", a number is the next token and must be a
// whole number of any length; a 16-bit field keeps its low 16 bits, a
// 32-bit field is clamped to its range. How it is written back: a field
// the visit changed from its value now; every other line as it was read,
// a number within its field's range in plain decimal.
const Row kRows[kFixedLines] = {
    {1, &CallerInfo::RecordNumber},
    {2, &CallerInfo::UserName},
    {3, &CallerInfo::Line3Text},
    {4, &CallerInfo::GreetingName},
    {5, &CallerInfo::CallerBps},
    {6, &CallerInfo::ComPort},
    {7, Kept::kWord},  // Synchronet: minutes left
    {8, Kept::kLong},  // Synchronet: seconds after midnight now
    {9, &CallerInfo::HostDirectory},
    {10, &CallerInfo::Ansi},
    {11, &CallerInfo::SecurityLevel},
    {12, &CallerInfo::Uploads},
    {13, &CallerInfo::Downloads},
    {14, &CallerInfo::TimeLimitMinutes},
    {15, &CallerInfo::LogonSeconds},
    {16, &CallerInfo::ExtraSeconds},  // changed by time transfers
    {17, &CallerInfo::SysopNext},     // changed by the sysop's Alt-S
    {18, Kept::kText},                // Synchronet: from a front end
    {19, &CallerInfo::CallerRate},
    {20, &CallerInfo::LockedBps},
    {21, &CallerInfo::ErrorCorrect},
    {22, Kept::kWord},  // conference
    {23, Kept::kWord},  // file area
    {24, &CallerInfo::NodeNumber},
    {25, Kept::kWord},  // downloads allowed a day (Synchronet: 4294967295, no limit)
    {26, Kept::kWord},  // downloads today
    {27, &CallerInfo::ByteAllowance},  // Synchronet: the caller's credits, 64 bits
    {28, &CallerInfo::BytesUsed},      // changed by byte transfers
    {29, Kept::kWord},                 // Synchronet: kilobytes uploaded
    {30, Kept::kWord},                 // Synchronet: kilobytes downloaded
    {31, &CallerInfo::Line31Text},
    {32, &CallerInfo::FromText},
    {33, Kept::kWord},
};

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

  // The token as written; "" at the end of the data. Nothing when the
  // token is not a decimal whole number.
  std::optional<std::string> Number() {
    while (!AtEnd() && IsSeparator(data_[pos_])) ++pos_;
    if (AtEnd()) return read_failed_ ? std::nullopt : std::optional<std::string>("");
    std::size_t start = pos_;
    while (!AtEnd() && !IsSeparator(data_[pos_])) ++pos_;
    std::string token = data_.substr(start, pos_ - start);
    if (!SkipLine() || !ParseWholeNumber(token)) return std::nullopt;
    return token;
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

bool IsText(const Field& field) {
  if (std::holds_alternative<std::string CallerInfo::*>(field)) return true;
  if (std::holds_alternative<bool CallerInfo::*>(field)) return true;
  const Kept* kept = std::get_if<Kept>(&field);
  return kept && *kept == Kept::kText;
}

// The number a token stands for; an empty one (the end of the data) is 0.
WholeNumber NumberOf(const std::string& token) {
  return token.empty() ? WholeNumber{} : ParseWholeNumber(token).value_or(WholeNumber{});
}

// Reads one line into texts and its field; false when a number line holds
// no whole number or the line cannot be read.
bool ReadRow(PascalReader& reader, const Row& row, CallerInfo& info, DoorFileTexts& texts) {
  std::optional<std::string> text = IsText(row.field) ? reader.Text() : reader.Number();
  if (!text) return false;
  const WholeNumber n = NumberOf(*text);
  if (auto* f = std::get_if<std::string CallerInfo::*>(&row.field)) info.*(*f) = *text;
  if (auto* f = std::get_if<bool CallerInfo::*>(&row.field)) info.*(*f) = IsTrue(*text);
  if (auto* f = std::get_if<uint16_t CallerInfo::*>(&row.field)) info.*(*f) = n.low16;
  if (auto* f = std::get_if<int32_t CallerInfo::*>(&row.field)) info.*(*f) = Clamped32(n.value);
  texts.push_back(std::move(*text));
  return true;
}

// A line as read, as written back: a number within its field's range in
// plain decimal, anything else exactly as it came.
std::string AsRead(const std::string& read, bool word) {
  const WholeNumber n = NumberOf(read);
  return (word ? FitsWord(n) : FitsLong(n)) ? IntToText(n.value) : read;
}

// A field the visit changed is written from its value now; every other
// line as it was read, whatever the door made of it meanwhile.
std::string RowBack(const Row& row, const std::string& read, const CallerInfo& start,
                    const CallerInfo& now) {
  if (auto* f = std::get_if<std::string CallerInfo::*>(&row.field)) {
    return now.*(*f) == start.*(*f) ? read : CutText(now.*(*f));
  }
  if (auto* f = std::get_if<bool CallerInfo::*>(&row.field)) {
    if (now.*(*f) == start.*(*f)) return read;
    return now.*(*f) ? "TRUE" : "FALSE";
  }
  if (auto* f = std::get_if<uint16_t CallerInfo::*>(&row.field)) {
    return now.*(*f) == start.*(*f) ? AsRead(read, true) : IntToText(now.*(*f));
  }
  if (auto* f = std::get_if<int32_t CallerInfo::*>(&row.field)) {
    return now.*(*f) == start.*(*f) ? AsRead(read, false) : IntToText(now.*(*f));
  }
  switch (std::get<Kept>(row.field)) {
    case Kept::kText:
      return read;
    case Kept::kWord:
      return AsRead(read, true);
    case Kept::kLong:
      return AsRead(read, false);
  }
  return read;
}

DoorFileError FormatError(const std::string& path, int line) {
  return DoorFileError{line, "Problem with format of line [" + IntToText(line) +
                                 "] of BBS file \"" + path + "\"."};
}

}  // namespace

std::optional<DoorFileError> ReadDoorFile(const std::string& path, CallerInfo& info,
                                          DoorFileTexts& texts) {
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
  return ParseDoorFile(std::move(data), load == DropFileLoad::kReadFailed, path, info, texts);
}

std::optional<DoorFileError> ParseDoorFile(std::string data, bool read_failed,
                                           const std::string& path, CallerInfo& info,
                                           DoorFileTexts& texts) {
  PascalReader reader(std::move(data), read_failed);
  texts.clear();
  info.Rip = false;
  for (const Row& row : kRows) {
    if (!ReadRow(reader, row, info, texts)) return FormatError(path, row.line);
  }
  // Line 34, RIP, is there only when the file goes on. Whether there is
  // more data is itself a read when the data ended at a failed one.
  if (!reader.AtEnd() || reader.ReadFailed()) {
    std::optional<std::string> rip = reader.Text();
    if (!rip) return FormatError(path, kFixedLines + 1);
    info.Rip = IsTrue(*rip);
    texts.push_back(*rip);
  }
  return std::nullopt;
}

std::string FormatDoorFile(const DoorFileTexts& texts, const CallerInfo& start,
                           const CallerInfo& now) {
  std::string file;
  for (const Row& row : kRows) {
    const std::size_t at = static_cast<std::size_t>(row.line - 1);
    file += RowBack(row, at < texts.size() ? texts[at] : "", start, now) + "\r\n";
  }
  if (texts.size() > kFixedLines) file += CutText(texts[kFixedLines]) + "\r\n";
  return file;
}

int WriteDoorFile(const std::string& path, const DoorFileTexts& texts, const CallerInfo& start,
                  const CallerInfo& now) {
  // The rewrite a visit's end makes, without a journal: nothing moved.
  bool handed_over = false;
  return CommitHandover(nullptr, {{path, FormatDoorFile(texts, start, now)}}, &handed_over);
}

}  // namespace kavro
