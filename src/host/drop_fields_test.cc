// The field names of the drop files' number lines agree with the readers:
// a letter in a line the table names is the format error of that line,
// and a letter in any other line is no error at all.
#include "host/drop_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace kavro {
namespace {

TEST(DropFields, TheTableNamesExactlyTheLinesAVisitRefuses) {
  const struct {
    const char* name;
    DropFormat format;
    int lines;
  } formats[] = {
      {"SFDOORS.DAT", DropFormat::kSfDoors, 33},  {"DOOR.SYS", DropFormat::kDoorSys, 52},
      {"DOOR32.SYS", DropFormat::kDoor32Sys, 11}, {"DORINFO1.DEF", DropFormat::kDorInfo, 13},
      {"CHAIN.TXT", DropFormat::kChainTxt, 37},
  };
  for (const auto& f : formats) {
    for (int line = 1; line <= f.lines; ++line) {
      SCOPED_TRACE(std::string(f.name) + " line " + std::to_string(line));
      TempDir dir;
      std::string text;
      for (int n = 1; n <= f.lines; ++n) text += (n == line ? "x" : "1") + std::string("\r\n");
      dir.Write(f.name, text);
      CallerInfo info;
      DropFile drop;
      const std::optional<DoorFileError> error = ReadDropFile(dir.File(f.name), {}, 0, info, drop);
      const std::optional<DropField> field = DropFieldAt(f.format, line);
      EXPECT_EQ(error.has_value(), field.has_value());
      if (error) {
        EXPECT_EQ(error->line, line);
        EXPECT_EQ(DropLineProblem(f.format, line, DropFileLineText(dir.File(f.name), line)),
                  "line " + std::to_string(line) + " (" + std::string(field->name) +
                      ") holds \"x\"; it should hold " + std::string(field->holds));
      }
    }
  }
}

TEST(DropFields, TheProblemShowsWhatTheLineHoldsAsTheSysopCanReadIt) {
  EXPECT_EQ(DropLineProblem(DropFormat::kDoorSys, 15, std::string("5\x1b[2J")),
            "line 15 (the security level) holds \"5^[[2J\"; it should hold a whole number at its "
            "start, or nothing");
  EXPECT_EQ(DropLineProblem(DropFormat::kSfDoors, 34, std::nullopt), "line 34 could not be read");
  TempDir dir;
  dir.Write("DOOR.SYS", "COM1:\r\nfast\r\n");
  EXPECT_EQ(DropFileLineText(dir.File("DOOR.SYS"), 2), "fast");
  EXPECT_EQ(DropFileLineText(dir.File("DOOR.SYS"), 3), std::nullopt);
  EXPECT_EQ(DropFileLineText(dir.File("MISSING.SYS"), 1), std::nullopt);
}

}  // namespace
}  // namespace kavro
