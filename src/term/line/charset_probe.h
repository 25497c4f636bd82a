// Which character set an ANSI caller's terminal uses, found by asking it:
// the door sends one two-byte UTF-8 character from the start of a line and
// asks where the cursor is (ESC [ 6 n). A UTF-8 terminal has moved one
// column; a code page 437 (or other single-byte) terminal has drawn two
// glyphs; a terminal that never answers is taken for code page 437 after
// half a second. A report may still come later (a client in line mode
// sends it with the caller's next line), and is read and kept whenever it
// comes until the caller's first line end after the late bound. The
// cursor-position report is taken out of the input, so it never becomes
// keys; other bytes pass through in order. Pure: time is handed in and
// nothing is sent or read here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "term/line/charset.h"

namespace kavro {

class CharsetProbe {
 public:
  // How long the door waits for the report before it decides.
  static constexpr int64_t kAnswerMs = 500;
  // A report later than that is still read: at least for this long after
  // the probe, and on until a line end has come from the caller.
  static constexpr int64_t kLateMs = 10'000;
  // The longest report read: ESC [ row ; column R with five-digit numbers.
  static constexpr size_t kMaxReport = 14;
  // A report arrives in one piece; a start of one held this long without
  // its rest was the caller's own ESC, and is handed back.
  static constexpr int64_t kHoldMs = 150;

  // The bytes that ask (carriage return, c-cedilla as UTF-8, the request),
  // sent at now_ms.
  std::string Start(int64_t now_ms);
  // What erases the probe's glyphs once decided (carriage return, erase to
  // the end of the line).
  static std::string_view Cleanup();

  // One received byte at now_ms. Bytes that are not part of a report are
  // appended to `keys`, in the order they came.
  void Feed(uint8_t byte, int64_t now_ms, std::string& keys);
  // No byte has come by now_ms. After the answer time the probe decides;
  // a start of a report held too long is handed back; after the late bound
  // it stops reading reports.
  void Tick(int64_t now_ms, std::string& keys);
  // When Tick next has something to do; nothing once finished.
  std::optional<int64_t> Due() const;

  // The report has come, or the answer time has passed without one.
  bool Decided() const { return result_.has_value(); }
  // The choice at the answer time: the report's if it came in time, else
  // code page 437 (also until decided).
  Charset result() const { return result_.value_or(Charset::kCp437); }
  // What the terminal's report says, whenever it came; nothing before.
  std::optional<Charset> report() const { return report_; }
  // Still taking reports out of the input (decided or not).
  bool Listening() const { return started_ && !finished_; }

 private:
  void Report(int column);
  void Release(std::string& keys);
  // A byte that is no part of a report goes on to the keys.
  void Pass(uint8_t byte, int64_t now_ms, std::string& keys);

  bool started_ = false;
  bool finished_ = false;
  bool line_end_seen_ = false;  // a CR or LF from the caller since the probe
  int64_t start_ms_ = 0;
  int64_t held_ms_ = 0;  // when held_ began
  std::optional<Charset> result_;
  std::optional<Charset> report_;
  std::string held_;  // a report read so far (ESC first)
};

}  // namespace kavro
