// One pass over the bytes; see the header for the rule.
#include "util/visible_text.h"

#include <cstdint>

namespace kavro {

std::string VisibleText(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const uint8_t byte = static_cast<uint8_t>(text[i]);
    if (byte < 0x20 || byte == 0x7F) {
      shown += '^';
      shown += static_cast<char>(byte ^ 0x40);  // 1Bh is "[", 7Fh is "?"
      continue;
    }
    if (byte == 0xC2 && i + 1 < text.size()) {
      const uint8_t next = static_cast<uint8_t>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) {
        shown += "\\x";
        shown += kHex[next >> 4];
        shown += kHex[next & 0x0F];
        ++i;
        continue;
      }
    }
    shown += static_cast<char>(byte);
  }
  return shown;
}

}  // namespace kavro
