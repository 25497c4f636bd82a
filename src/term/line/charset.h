// The caller's character set. The door thinks in code page 437, the BBS
// convention; a caller on a UTF-8 terminal gets every byte 80h-FFh as its
// glyph's UTF-8 form, and what that caller types comes back as the code
// page 437 byte of the character where the code page has one. Both
// directions go through the one table of util/cp437.h, which also draws
// the sysop's screen. No I/O here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavro {

enum class Charset : uint8_t { kCp437, kUtf8 };

// The door's bytes for a UTF-8 terminal, appended to `out`. Bytes below 80h
// are unchanged, so control bytes keep their meaning and escape sequences
// (7-bit by definition) pass as they are.
void Cp437ForUtf8Terminal(std::string_view bytes, std::string& out);

// Incoming UTF-8, fed one byte at a time.
class Utf8Input {
 public:
  // The code page 437 byte once a whole character has arrived and the code
  // page has it; nothing while a character is incomplete, and nothing for
  // an invalid sequence or a character the code page lacks (dropped).
  std::optional<uint8_t> Feed(uint8_t byte);
  bool Pending() const { return need_ != 0; }

 private:
  std::optional<uint8_t> Start(uint8_t byte);
  char32_t code_ = 0;
  char32_t least_ = 0;  // the smallest code point of this length (overlong check)
  int need_ = 0;        // continuation bytes still to come
};

}  // namespace kavro
