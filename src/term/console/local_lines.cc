// The headless local screen's lines, each in one write: standard error
// with the "kavro:" prefix and the node, the activity log as a continuation
// line, or syslog. Nothing here ends the program: a line that cannot go
// where it should goes to syslog instead.
#include "term/console/local_lines.h"

#include <syslog.h>
#include <unistd.h>

#include <cerrno>

#include "log/activity_log.h"
#include "util/cp437.h"

namespace kavro {
namespace {

constexpr char kBell = '\a';

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to report that the report failed
    text.remove_prefix(static_cast<size_t>(n));
  }
}

std::string WithoutBells(std::string_view line) {
  std::string text;
  for (char c : line)
    if (c != kBell) text += c;
  return text;
}

}  // namespace

std::string PlainLocalText(std::string_view line) { return Cp437ToUtf8(WithoutBells(line)); }

LocalLineOutlets RealLocalLineOutlets() {
  LocalLineOutlets out;
  out.standard_error = [](std::string_view text) { WriteAll(STDERR_FILENO, text); };
  out.standard_output = [](std::string_view text) { WriteAll(STDOUT_FILENO, text); };
  out.activity_log = [](const std::string& log, std::string_view line) {
    return AppendActivityLine(log, line);
  };
  out.syslog = [](std::string_view text) {
    static const bool opened = [] {
      openlog("kavro", LOG_PID, LOG_USER);
      return true;
    }();
    (void)opened;
    ::syslog(LOG_NOTICE, "%.*s", static_cast<int>(text.size()), text.data());
  };
  return out;
}

LocalLineRouter::LocalLineRouter(LocalLineOutlets outlets, bool standard_error_is_callers)
    : outlets_(std::move(outlets)), standard_error_is_callers_(standard_error_is_callers) {}

void LocalLineRouter::KnowVisit(uint16_t node, std::string activity_log, std::string caller) {
  node_ = node;
  activity_log_ = std::move(activity_log);
  caller_ = std::move(caller);
}

std::string LocalLineRouter::Named(std::string_view failure) const {
  if (caller_.empty()) return std::string(failure);
  return "the visit of " + caller_ + ": " + std::string(failure);
}

void LocalLineRouter::ToSyslog(const std::string& plain) {
  outlets_.syslog(node_ ? "node " + std::to_string(*node_) + ": " + plain : plain);
}

// The activity log's lines are the caller's visit already, and are cut at
// the design's 255 characters: the caller is named on the lines read
// elsewhere.
void LocalLineRouter::FailureToLog(std::string_view line) {
  const bool logged = !log_moving_ && !activity_log_.empty() &&
                      outlets_.activity_log(activity_log_, WithoutBells(line));
  if (!logged && standard_error_is_callers_) ToSyslog(PlainLocalText(Named(line)));
}

void LocalLineRouter::FailureToStandardError(std::string_view line) { ToStandardError(Named(line)); }

void LocalLineRouter::ToStandardError(std::string_view line) {
  const std::string plain = PlainLocalText(line);
  if (standard_error_is_callers_ || plain.empty()) return;
  std::string text = "kavro: ";
  if (node_) text += "node " + std::to_string(*node_) + ": ";
  outlets_.standard_error(text + plain + "\n");
}

void LocalLineRouter::Route(std::string_view line, LocalKind kind) {
  const std::string plain = PlainLocalText(line);
  if (kind == LocalKind::kAnswer) {
    outlets_.standard_output(plain + "\n");
    return;
  }
  if (plain.empty()) return;
  if (kind == LocalKind::kFailure) {
    FailureToLog(line);
    FailureToStandardError(line);
    return;
  }
  if (!standard_error_is_callers_) {
    ToStandardError(line);
    return;
  }
  // Standard error is the caller's line: nothing goes there.
  if (kind == LocalKind::kLogged) return;
  if (kind == LocalKind::kProgress) return;
  if (!log_moving_ && !activity_log_.empty() &&
      outlets_.activity_log(activity_log_, WithoutBells(line)))
    return;
  ToSyslog(plain);
}

}  // namespace kavro
