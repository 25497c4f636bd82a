// The field names of the drop files' number lines: SFDOORS.DAT's here, as
// host/door_file reads it; the other formats' in host/drop_formats' tables.
#include "host/drop_fields.h"

#include <vector>

#include "host/drop_file_data.h"
#include "util/text.h"
#include "util/visible_text.h"

namespace kavro {
namespace {

// One line of the drop file, counted from 1, with the name and the expected content a message
// gives for it.
struct Row {
  int line;
  DropField field;
};

// SFDOORS.DAT reads each number as one token: nothing else on its line.
constexpr std::string_view kToken = "a whole number and nothing else";
// The other formats read the digits at the start of the line.
constexpr std::string_view kLeading = "a whole number at its start, or nothing";

// Lines left out have no row, so the lookup gives nothing for them. The test puts a letter in each
// of the 33 lines in turn and expects an error exactly where a row stands, so the rows must change
// together with the reader.
constexpr Row kSfDoors[] = {
    {1, {"the caller's record number on the BBS", kToken}},
    {5, {"the caller's rate in bps, 0 for a caller at the local console", kToken}},
    {6, {"the COM port number", kToken}},
    {7, {"a number the door keeps for the BBS", kToken}},
    {8, {"a number the door keeps for the BBS", kToken}},
    {11, {"the security level", kToken}},
    {12, {"the uploads", kToken}},
    {13, {"the downloads", kToken}},
    {14, {"the time limit in minutes", kToken}},
    {15, {"the logon time in seconds after midnight", kToken}},
    {16, {"the extra seconds", kToken}},
    {20, {"the locked port rate in bps", kToken}},
    {22, {"a number the door keeps for the BBS", kToken}},
    {23, {"a number the door keeps for the BBS", kToken}},
    {24, {"the node number", kToken}},
    {25, {"a number the door keeps for the BBS", kToken}},
    {26, {"a number the door keeps for the BBS", kToken}},
    {27, {"the download bytes allowed", kToken}},
    {28, {"the download bytes used", kToken}},
    {29, {"a number the door keeps for the BBS", kToken}},
    {30, {"a number the door keeps for the BBS", kToken}},
    {33, {"a number the door keeps for the BBS", kToken}},
};





// N comes from the array itself, so a new row needs no count kept beside it.
template <std::size_t N>
std::optional<DropField> Find(const Row (&rows)[N], int line) {
  for (const Row& row : rows) {
    if (row.line == line) return row.field;
  }
  return std::nullopt;
}

}  // namespace

// SFDOORS.DAT is looked up in the table above; the other formats ask NeededField, which answers
// only for rules that need a number.
std::optional<DropField> DropFieldAt(DropFormat format, int line) {
  switch (format) {
    case DropFormat::kSfDoors:
      return Find(kSfDoors, line);
    case DropFormat::kDoorSys:
    case DropFormat::kDoor32Sys:
    case DropFormat::kDorInfo:
    case DropFormat::kChainTxt:
      // The formats read by table name their fields in the table itself.
      if (std::optional<std::string_view> name = NeededField(format, line))
        return DropField{*name, kLeading};
      return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> DropFileLineText(const std::string& path, int line) {
  std::string data;
  const DropFileLoad load = LoadDropFileData(path, data);
  // A failed read or a file past the cap still goes on, since the data loaded before that point
  // may hold the line.
  if (load == DropFileLoad::kCannotOpen || load == DropFileLoad::kNotAFile || line < 1)
    return std::nullopt;
  std::size_t start = 0;
  for (int n = 1; n < line; ++n) {
    const std::size_t lf = data.find('\n', start);
    if (lf == std::string::npos) return std::nullopt;
    start = lf + 1;
  }
  // A line end closing the data starts no further line, while an empty line between others gives
  // empty text.
  if (start >= data.size()) return std::nullopt;
  std::size_t end = data.find('\n', start);
  if (end == std::string::npos) end = data.size();
  if (end > start && data[end - 1] == '\r') --end;
  return data.substr(start, end - start);
}

std::string DropLineProblem(DropFormat format, int line, const std::optional<std::string>& text) {
  const std::optional<DropField> field = DropFieldAt(format, line);
  std::string problem = "line " + IntToText(line);
  if (field) problem += " (" + std::string(field->name) + ")";
  if (!text) return problem + " could not be read";
  // The text is cut before control characters become escapes, so the cut cannot split an escape.
  problem += " holds \"" + VisibleText(CutText(*text)) + "\"";
  if (field) problem += "; it should hold " + std::string(field->holds);
  return problem;
}

}  // namespace kavro
