// Finding the lines of KAVRO.CFG that do not set what they look like they
// set. Each line is first cleaned exactly as the reader cleans it, so that
// what is reported is what the door really sees.
#include "core/config_check.h"

#include <algorithm>

#include "host/host_settings.h"
#include "term/com_ports.h"
#include "util/text.h"

namespace kavro {
namespace {

constexpr std::size_t kKeyLength = 5;

const ConfigKeySpec* Find(const std::vector<ConfigKeySpec>& keys, std::string_view key) {
  for (const ConfigKeySpec& spec : keys) {
    if (spec.key == key) return &spec;
  }
  return nullptr;
}

bool ParsesAsFd(std::string_view value) {
  int fd = -1;
  return ParseDescriptor(value, fd);
}

// Why the value does not set the key; empty when it does.
std::string ValueProblem(const ConfigKeySpec& spec, const std::string& value) {
  switch (spec.value) {
    case ConfigValue::kNumber:
      if (ParseWhole(StripComment(value))) return "";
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
      if (upper.rfind('N', 0) == 0 || upper.rfind("OF", 0) == 0 || upper.rfind('F', 0) == 0) {
        return "only a value starting with 0 turns it off; this one turns it on";
      }
      return "";
    }
    case ConfigValue::kDevice: {
      if (value == "STDIO" || ParsesAsFd(value)) return "";
      std::string upper = UpperCase(Trimmed(value));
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
  std::size_t equals = line.find('=');
  if (equals == std::string::npos) return "not a KEY=value line: ignored";
  std::string written = Trimmed(std::string_view(line).substr(0, equals));
  std::string key = UpperCase(written);
  bool known = Find(keys, key) != nullptr;
  if (known && written != key) {
    return "keys are upper case (" + key + "): the line is ignored";
  }
  if (known && equals != kKeyLength) return "blanks around \"=\": the line is ignored (write " + key + "=value)";
  if (known) return "no value: the line is ignored";
  return "unknown key " + (written.empty() ? std::string("(none)") : "\"" + written + "\"") + ": ignored";
}

}  // namespace

std::vector<ConfigProblem> FindConfigProblems(const std::vector<std::string>& lines,
                                              const std::vector<ConfigKeySpec>& keys) {
  std::vector<ConfigProblem> problems;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& original = lines[i];
    if (!original.empty() && original[0] == '*') continue;  // a level line
    std::string line = original;
    CleanConfigLine(line);
    if (Trimmed(line).empty()) continue;  // empty, or only a remark
    std::string why;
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
