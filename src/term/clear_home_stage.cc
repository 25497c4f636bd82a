// Homing the cursor after every clear screen.
#include "term/clear_home_stage.h"

namespace kavro {
namespace {

constexpr std::string_view kClear = "\x1b[2J";
constexpr std::string_view kHome = "\x1b[H";

}  // namespace

void ClearHomeStage::Apply(std::string_view bytes, std::string& out) {
  for (char c : bytes) {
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
