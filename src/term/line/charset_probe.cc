// The character-set probe. A report is read as ESC [ row ; column R; a byte
// that cannot continue one gives back everything held, so a cursor key
// typed during the probe still reaches the keys whole.
#include "term/line/charset_probe.h"

#include <algorithm>

#include "util/cp437.h"

namespace kavro {
namespace {

constexpr uint8_t kEsc = 27;
// c-cedilla: two bytes in UTF-8, and two printable glyphs on a code page
// 437 or Latin-1 terminal; never drawn double width.
constexpr uint8_t kProbeCharacter = 0x87;

bool Digit(uint8_t byte) { return byte >= '0' && byte <= '9'; }

}  // namespace

std::string CharsetProbe::Start(int64_t now_ms) {
  started_ = true;
  finished_ = false;
  line_end_seen_ = false;
  start_ms_ = now_ms;
  result_.reset();
  report_.reset();
  held_.clear();
  std::string out = "\r";
  out += Cp437ToUtf8(kProbeCharacter);
  out += "\x1b[6n";
  return out;
}

std::string_view CharsetProbe::Cleanup() { return "\r\x1b[K"; }

void CharsetProbe::Release(std::string& keys) {
  keys += held_;
  held_.clear();
}

// The probe starts in column 1, after the carriage return.
void CharsetProbe::Report(int column) {
  report_ = column == 2 ? Charset::kUtf8 : Charset::kCp437;
  if (!result_) result_ = report_;
  finished_ = true;
}

// A line-mode client sends the report ahead of the line it comes with, so
// once a line end has passed after the late bound, no report is coming.
void CharsetProbe::Pass(uint8_t byte, int64_t now_ms, std::string& keys) {
  keys += static_cast<char>(byte);
  if (byte == '\r' || byte == '\n') line_end_seen_ = true;
  if (line_end_seen_ && now_ms - start_ms_ >= kLateMs && held_.empty()) finished_ = true;
}

void CharsetProbe::Feed(uint8_t byte, int64_t now_ms, std::string& keys) {
  if (!Listening()) {
    keys += static_cast<char>(byte);
    return;
  }
  if (held_.empty()) {
    if (byte == kEsc) {
      held_ += static_cast<char>(byte);
      held_ms_ = now_ms;
    } else {
      Pass(byte, now_ms, keys);
    }
    return;
  }
  const size_t semicolon = held_.find(';');
  bool fits = false;
  if (held_.size() == 1) {
    fits = byte == '[';
  } else if (Digit(byte)) {
    fits = held_.size() < kMaxReport - 1;
  } else if (byte == ';') {
    fits = semicolon == std::string::npos && held_.size() > 2;
  } else if (byte == 'R' && semicolon != std::string::npos && semicolon + 1 < held_.size()) {
    int column = 0;
    for (size_t i = semicolon + 1; i < held_.size(); ++i) column = column * 10 + (held_[i] - '0');
    held_.clear();
    Report(column);
    return;
  }
  if (fits) {
    held_ += static_cast<char>(byte);
    return;
  }
  Release(keys);
  Feed(byte, now_ms, keys);  // the byte may itself start a report
}

void CharsetProbe::Tick(int64_t now_ms, std::string& keys) {
  if (!Listening()) return;
  if (!result_ && now_ms - start_ms_ >= kAnswerMs) result_ = Charset::kCp437;
  if (!held_.empty() && now_ms - held_ms_ >= kHoldMs) Release(keys);
  if (line_end_seen_ && now_ms - start_ms_ >= kLateMs) {
    Release(keys);
    finished_ = true;
  }
}

// Once decided, nothing is due on time alone until a line end has come:
// then the late bound ends the listening.
std::optional<int64_t> CharsetProbe::Due() const {
  if (!Listening()) return std::nullopt;
  std::optional<int64_t> due;
  if (!result_) {
    due = start_ms_ + kAnswerMs;
  } else if (line_end_seen_) {
    due = start_ms_ + kLateMs;
  }
  if (!held_.empty()) due = std::min(due.value_or(held_ms_ + kHoldMs), held_ms_ + kHoldMs);
  return due;
}

}  // namespace kavro
