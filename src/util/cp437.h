// Code page 437, the PC's character set, as Unicode: how the local screen's
// bytes are drawn on a UTF-8 terminal and written to a UTF-8 log, and how
// a character typed on such a terminal becomes the byte the door expects.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kavro {

// The character the PC's screen shows for a byte. The control bytes 1-31
// and 127 show their glyphs (smiley, hearts, arrows, house); byte 0 shows
// as a blank.
char32_t Cp437ToUnicode(uint8_t byte);
// The same as UTF-8 (one to three bytes).
std::string_view Cp437ToUtf8(uint8_t byte);
std::string Cp437ToUtf8(std::string_view bytes);
// The byte for a typed character: ASCII (0-127) as itself, the characters
// of bytes 128-255 as those bytes; -1 for anything code page 437 lacks.
int UnicodeToCp437(char32_t ch);

}  // namespace kavro
