// What the lines of each drop file are, for the sysop's messages about a
// line the door cannot read: the field's name and what it should hold.
// Only the lines a visit reads as numbers are listed, since they are the
// only ones a visit refuses; the text lines are kept whatever they hold.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/drop_formats.h"

namespace kavro {

struct DropField {
  std::string_view name;   // "the caller's rate in bps"
  std::string_view holds;  // "a whole number"
};

[[nodiscard]] std::optional<DropField> DropFieldAt(DropFormat format, int line);

// The text of line n (from 1) of the drop file at path, as it stands in
// the file; nothing past its end or when the file cannot be read.
[[nodiscard]] std::optional<std::string> DropFileLineText(const std::string& path, int line);

// "line 11 (the security level) holds \"2O\"; it should hold a whole
// number", the text with its control characters shown as escapes.
[[nodiscard]] std::string DropLineProblem(DropFormat format, int line,
                                          const std::optional<std::string>& text);

}  // namespace kavro
