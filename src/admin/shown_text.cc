// Turning record texts into the sysop's terminal's and scripts' UTF-8.
#include "admin/shown_text.h"

#include <cstdint>

#include "util/cp437.h"
#include "util/visible_text.h"

namespace kavro {

// Text is tested as UTF-8 as a whole, and where the test fails every byte from 0x80 up is turned
// from code page 437. A single bad byte therefore switches the whole text over, while empty and
// plain ASCII text passes through unchanged. The terminal's path makes control characters visible
// before this step; the JSON path goes straight to it.
bool IsUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<uint8_t>(text[i]);
    std::size_t more = 0;
    uint32_t code = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      more = 1;
      code = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
      more = 2;
      code = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
      more = 3;
      code = b & 0x07;
    } else {
      return false;
    }
    // The last byte of the sequence is at i + more, so one cut short by the text's end is refused
    // before the loop reads past it.
    if (i + more >= text.size()) return false;
    for (std::size_t k = 1; k <= more; ++k) {
      const auto c = static_cast<uint8_t>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      code = (code << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past Unicode are no UTF-8.
    static constexpr uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (code < kLeast[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += more + 1;
  }
  return true;
}

namespace {

std::string AsUtf8(std::string_view text) {
  if (IsUtf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() * 2);
  for (char ch : text) {
    const auto b = static_cast<uint8_t>(ch);
    if (b < 0x80) {
      out += ch;
    } else {
      out += Cp437ToUtf8(b);
    }
  }
  return out;
}

}  // namespace

std::string ShownText(std::string_view raw) { return AsUtf8(VisibleText(raw)); }

std::string JsonText(std::string_view raw) { return AsUtf8(raw); }

}  // namespace kavro
