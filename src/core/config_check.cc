// Finding the lines of KAVRO.CFG that do not set what they look like they
// set. Each line is first cleaned exactly as the reader cleans it, so that
// what is reported is what the door really sees.
#include "core/config_check.h"

#include <algorithm>

#include "core/config.h"
#include "host/host_settings.h"
#include "term/line/com_ports.h"
#include "util/text.h"

namespace kavro {
namespace {

// Puts into words why a configuration line has no effect, or another effect than it seems to have,
// without changing any setting. FindConfigProblems and FindLevelProblems walk the same lines
// separately: the first skips lines starting with "*", the second takes only those ParseLevelLine
// accepts. Helpers return the reason as text, and an empty text means nothing to report. Problems
// carry the line number counted from 1 and the line as it was given, not as cleaned.
// LimitsForLevel replays the level lines on a copy of the settings and notes which line gave each
// value.
constexpr std::size_t kKeyLength = 5;

const ConfigKeySpec* Find(const std::vector<ConfigKeySpec>& keys, std::string_view key) {
  for (const ConfigKeySpec& spec : keys) {
    if (spec.key == key) return &spec;
  }
  return nullptr;
}

// Only whether the text parses matters here; the descriptor number itself is dropped.
bool ParsesAsFd(std::string_view value) {
  int fd = -1;
  return ParseDescriptor(value, fd);
}

// Why the value does not set the key; empty when it does.
std::string ValueProblem(const ConfigKeySpec& spec, const std::string& value) {
  // The value has at least one character, because FindConfigProblems calls this only for lines of
  // 7 characters or more. The front() calls below rely on that.
  switch (spec.value) {
    case ConfigValue::kNumber:
      if (ParseWhole(StripComment(value))) return "";
      // A second try that only picks the message: "75   " fails as it stands but converts once
      // trimmed, so the blanks are to blame, while "many" fails both times.
      if (ParseWhole(Trimmed(value))) return "blanks after the number make it unreadable: ignored";
      return "the value is not a whole number: ignored";
    case ConfigValue::kReal:
      if (ParseReal(StripComment(value))) return "";
      return "the value is not a decimal number: ignored";
    case ConfigValue::kText:
      return "";
    case ConfigValue::kUsageLog:
      return value.size() > 3 ? "" : "a path of 3 characters or fewer is ignored";
    case ConfigValue::kFullPath:
      return value.front() == '/' ? "" : "not a full path (starting with /): ignored";
    case ConfigValue::kFlag: {
      // "No", "OFF" and "FALSE" read as off to a sysop, and as on to the door.
      std::string upper = UpperCase(Trimmed(value));
      // rfind with position 0 is a test for a prefix. "OF" is used rather than "O" so that "ON" is
      // not reported.
      if (upper.rfind('N', 0) == 0 || upper.rfind("OF", 0) == 0 || upper.rfind('F', 0) == 0) {
        return "only a value starting with 0 turns it off; this one turns it on";
      }
      return "";
    }
    case ConfigValue::kDevice: {
      if (value == "STDIO" || ParsesAsFd(value)) return "";
      std::string upper = UpperCase(Trimmed(value));
      // The exact spelling has already failed, so a match after trimming and upper-casing means
      // only case or blanks are wrong: "stdio" gives "STDIO".
      if (upper == "STDIO" || ParsesAsFd(upper)) {
        return "only \"" + upper + "\" exactly (upper case, no blanks) means that; this is taken as a device path";
      }
      if (value.front() != '/') return "not STDIO, FD:n or an absolute device path";
      return "";
    }
    case ConfigValue::kNameChoice:
      return ParseNameChoice(value) ? "" : "the value is not AUTO, REAL or ALIAS: ignored";
    case ConfigValue::kHostChoice: {
      std::optional<Host> host;
      return ParseHostChoice(value, host) ? "" : "the value names no host the door knows: ignored";
    }
    case ConfigValue::kTransferChoice:
      return ParseTransferChoice(value) ? "" : "the value is not AUTO, ON or OFF: ignored";
  }
  return "";
}

// Why a line that is no KEY=value setting as written was meant as one.
std::string ShapeProblem(const std::vector<ConfigKeySpec>& keys, const std::string& line) {
  // The caller has already skipped lines that start with "*" as written, so a "*" here came to the
  // front through cleaning. The line is not blank, so line[0] exists.
  if (line[0] == '*') return "a level line counts only with \"*\" as its very first character: ignored";
  std::size_t equals = line.find('=');
  if (equals == std::string::npos) return "not a KEY=value line: ignored";
  std::string written = Trimmed(std::string_view(line).substr(0, equals));
  std::string key = UpperCase(written);
  bool known = Find(keys, key) != nullptr;
  // Case is tested before blanks, so "port1 = STDIO" gets only the upper-case message.
  if (known && written != key) {
    return "keys are upper case (" + key + "): the line is ignored";
  }
  if (known && equals != kKeyLength) return "blanks around \"=\": the line is ignored (write " + key + "=value)";
  // With a known key and "=" at index 5, only a line of 6 characters such as "FPATH=" gets here;
  // one more character would have gone to ValueProblem.
  if (known) return "no value: the line is ignored";
  return "unknown key " + (written.empty() ? std::string("(none)") : "\"" + written + "\"") + ": ignored";
}

// Indexed by field position from 0, so the count of ended fields is also the index of the field
// still lacking its ",".
constexpr const char* kLevelFields[] = {"the level", "the daily withdraw limit",
                                        "the money-market days (MDAYS)",
                                        "the money-market rate (MRATE)", "the group rate (GRATE)"};

// Why a level line does not set what it looks like it sets; empty when it does.
std::string LevelProblem(const LevelLine& l) {
  std::vector<std::string> why;
  const auto quoted = [](const std::string& text) { return "\"" + text + "\""; };
  // These first two reasons return at once, since nothing else on the line matters when it is
  // never applied. They also ensure that the level is there before it is dereferenced below.
  if (l.ended == 0) return "no \",\" after the level, so the line is never applied (end every field with \",\")";
  if (!l.level) {
    return "the level " + quoted(l.fields[0]) + " is not a whole number: the line is never applied";
  }
  if (*l.level != *l.ForLevel()) {
    why.push_back("level " + IntToText(*l.level) + " is read as " + IntToText(*l.ForLevel()) +
                  " (16 bits)");
  }
  const bool number[5] = {true, true, true, false, false};
  // Starts after the level and stops at the last field closed by a ","; an unclosed one is
  // reported separately below.
  for (std::size_t i = 1; i < 5 && i < l.ended; ++i) {
    const std::string& field = l.fields[i];
    const bool read = i == 1 ? l.limit.has_value()
                      : i == 2 ? l.days.has_value()
                      : i == 3 ? l.market_rate.has_value()
                               : l.group_rate.has_value();
    // An empty field is a normal way to leave a value alone, as in "*20,45,,,,".
    if (field.empty() || read) continue;
    why.push_back(std::string(kLevelFields[i]) + " " + quoted(field) + " is not a " +
                  (number[i] ? "whole" : "decimal") + " number, so the line does not set it");
  }
  // The cast keeps the value modulo 256: 300 becomes 44 and -1 becomes 255.
  if (l.days && (*l.days < 0 || *l.days > 255)) {
    why.push_back("MDAYS " + IntToText(*l.days) + " is read as " +
                  IntToText(static_cast<uint8_t>(*l.days)) + " (its low byte)");
  }
  // The design's own trap: the last field without its "," counts as empty.
  if (!Trimmed(l.rest).empty() && l.ended < 5) {
    // For "*20,60" one field has ended and the rest is "60", so index 1 names the withdraw limit.
    // The test for fewer than 5 keeps the index inside the table.
    why.push_back(quoted(l.rest) + " has no \",\" after it, so it is not read as " +
                  kLevelFields[l.ended] + " (end every field with \",\")");
  }
  std::string text;
  for (const std::string& part : why) text += (text.empty() ? "" : "; ") + part;
  return text;
}

}  // namespace

std::vector<ConfigProblem> FindLevelProblems(const std::vector<std::string>& lines) {
  std::vector<ConfigProblem> problems;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::optional<LevelLine> level = ParseLevelLine(lines[i]);
    if (!level) continue;
    if (std::string why = LevelProblem(*level); !why.empty())
      problems.push_back({static_cast<int>(i + 1), lines[i], why});
  }
  return problems;
}

LevelLimits LimitsForLevel(const std::vector<std::string>& lines, uint16_t level,
                           const Settings& settings) {
  LevelLimits limits;
  limits.level = level;
  Settings s = settings;
  // The limit starts from MaxBalance whatever the passed settings hold, so only level lines can
  // lower it; the other three values start from the settings.
  s.DailyWithdrawLimit = MaxBalance;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::optional<LevelLine> line = ParseLevelLine(lines[i]);
    // An empty level never equals a number, so a line whose level does not convert is skipped too.
    if (!line || line->ForLevel() != level) continue;
    // Counts each line for the level, even one that sets nothing, such as "*10,99".
    ++limits.lines;
    ApplyLevelLine(*line, s);
    const int n = static_cast<int>(i + 1);
    // Later lines overwrite earlier numbers just as their values do, field by field.
    if (line->limit) limits.limit_line = n;
    if (line->days) limits.days_line = n;
    if (line->market_rate) limits.market_line = n;
    if (line->group_rate) limits.group_line = n;
  }
  limits.limit = s.DailyWithdrawLimit;
  limits.days = s.MDAYS;
  limits.market_rate = s.MRATE;
  limits.group_rate = s.GRATE;
  return limits;
}

std::vector<ConfigProblem> FindConfigProblems(const std::vector<std::string>& lines,
                                              const std::vector<ConfigKeySpec>& keys) {
  std::vector<ConfigProblem> problems;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& original = lines[i];
    // Tested on the line as written, before cleaning: "  *20,60," must go on to ShapeProblem
    // instead of passing as a level line.
    if (!original.empty() && original[0] == '*') continue;  // a level line
    std::string line = original;
    CleanConfigLine(line);
    if (Trimmed(line).empty()) continue;  // empty, or only a remark
    std::string why;
    // Five key characters, the "=" and at least one character of value make 7. Shorter or
    // differently shaped lines go to ShapeProblem for the reason.
    if (line.size() >= kKeyLength + 2 && line[kKeyLength] == '=') {
      std::string key = line.substr(0, kKeyLength);
      if (const ConfigKeySpec* spec = Find(keys, key)) {
        why = ValueProblem(*spec, line.substr(kKeyLength + 1));
      } else {
        why = ShapeProblem(keys, line);
      }
    } else {
      why = ShapeProblem(keys, line);
    }
    if (!why.empty()) problems.push_back({static_cast<int>(i + 1), original, why});
  }
  return problems;
}

}  // namespace kavro
