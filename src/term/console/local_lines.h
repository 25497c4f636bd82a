// Where the local screen's lines go while no sysop's terminal shows them.
// On standard error as plain text, when standard error is not the caller's;
// when it is (a host that runs the door on one pseudo-terminal or socket
// for everything), into the node's activity log until the log is moved,
// the move's own progress nowhere, and anything else to syslog. A failure
// that ends the visit goes to the activity log as well.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "seams/local_console.h"

namespace kavro {

// The places a line can go: the real ones write to the descriptors, the
// node's activity log and syslog; tests keep what they are given.
struct LocalLineOutlets {
  std::function<void(std::string_view text)> standard_error;  // one write, line end included
  std::function<void(std::string_view text)> standard_output;
  // False when the line could not be added to the log.
  std::function<bool(const std::string& log, std::string_view line)> activity_log;
  std::function<void(std::string_view text)> syslog;  // tag "kavro"
};

LocalLineOutlets RealLocalLineOutlets();

// A code page 437 line as plain text: UTF-8, no bell, no control byte (the
// other control bytes show as the glyphs the PC's screen gives them).
std::string PlainLocalText(std::string_view line);

class LocalLineRouter {
 public:
  LocalLineRouter(LocalLineOutlets outlets, bool standard_error_is_callers);

  void SetStandardErrorIsCallers(bool callers) { standard_error_is_callers_ = callers; }
  bool standard_error_is_callers() const { return standard_error_is_callers_; }
  // activity_log empty: USLOG is off. caller names the failures' lines,
  // so that the sysop knows whose visit failed wherever they read them.
  void KnowVisit(uint16_t node, std::string activity_log, std::string caller = "");
  void ActivityLogMoving() { log_moving_ = true; }

  void Route(std::string_view line, LocalKind kind);
  // The two halves of a failure's route (kFailure), for a console that
  // must give its screen back before standard error can be read: the
  // activity log (syslog instead, when standard error is the caller's and
  // the log cannot take it), and standard error unless it is the caller's.
  void FailureToLog(std::string_view line);
  void FailureToStandardError(std::string_view line);

 private:
  void ToSyslog(const std::string& plain);
  void ToStandardError(std::string_view line);
  std::string Named(std::string_view failure) const;

  LocalLineOutlets outlets_;
  bool standard_error_is_callers_;
  std::optional<uint16_t> node_;
  std::string activity_log_;
  std::string caller_;
  bool log_moving_ = false;
};

}  // namespace kavro
