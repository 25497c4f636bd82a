// Homing the cursor after every clear screen.
#include "term/line/clear_home_stage.h"

namespace kavro {
namespace {

constexpr std::string_view kClear = "\x1b[2J";
constexpr std::string_view kHome = "\x1b[H";

}  // namespace

// Between escape sequences the bytes are copied in whole runs.
void ClearHomeStage::Apply(std::string_view bytes, std::string& out) {
  out.reserve(out.size() + bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    if (matched_ == 0) {
      const size_t esc = bytes.find(kClear[0], i);
      if (esc == std::string_view::npos) {
        out.append(bytes.substr(i));
        return;
      }
      out.append(bytes.substr(i, esc + 1 - i));
      matched_ = 1;
      i = esc + 1;
      continue;
    }
    const char c = bytes[i++];
    out += c;
    if (c == kClear[matched_]) {
      if (++matched_ == kClear.size()) {
        out += kHome;
        matched_ = 0;
      }
    } else {
      // No byte of the clear is its own later byte except ESC, which
      // starts it again.
      matched_ = c == kClear[0] ? 1 : 0;
    }
  }
}

}  // namespace kavro
