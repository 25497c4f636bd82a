// The tested GlusterFS settings and the readers of what a mount has. The
// reasons for each setting are in the sysop's guide; what counts here is
// that every one of them was on the mounts of the soak that lost nothing.
#include "util/cluster_settings.h"

#include <cstdlib>

namespace kavro {
namespace {

// Spaces and tabs go from both ends, a carriage return only from the back, where a CRLF line would
// leave one. The result is a view into the caller's text, so it must not outlive that text.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// "on" or "off" for any of the ways GlusterFS and mount write a boolean,
// else the text itself.
std::string Normalised(std::string_view value) {
  // Spellings match exactly and in lower case only: "On" comes back unchanged and then equals
  // neither "on" nor "off".
  for (const char* on : {"on", "yes", "true", "enable", "1"}) {
    if (value == on) return "on";
  }
  for (const char* off : {"off", "no", "false", "disable", "0"}) {
    if (value == off) return "off";
  }
  return std::string(value);
}

bool Agrees(std::string_view wanted, std::string_view value) {
  // A wanted "0" is a number here, not the boolean. Normalised would turn it into "off", which
  // would refuse "0.0" and accept "no"; strtod reads "0.0" as zero and stops at the first letter
  // of "no".
  if (wanted == "0") {
    char* end = nullptr;
    const std::string text(value);
    const double number = std::strtod(text.c_str(), &end);
    // The whole value must be a number, so "0s" fails because `end` stops at the "s". Empty text
    // needs its own test, as strtod returns 0 for it with `end` already on the terminator.
    return !text.empty() && end != nullptr && *end == '\0' && number == 0;
  }
  return Normalised(wanted) == Normalised(value);
}

std::string_view BaseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view WithoutTrailingSlashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // The size test above keeps the root "/" from being trimmed to nothing.
  return path;
}

}  // namespace

const std::vector<RequiredSetting>& GlusterVolumeSettings() {
  static const std::vector<RequiredSetting> settings = {
      {"performance.stat-prefetch", "off"}, {"performance.quick-read", "off"},
      {"performance.io-cache", "off"},      {"performance.read-ahead", "off"},
      {"performance.write-behind", "off"},  {"performance.open-behind", "off"},
      {"performance.readdir-ahead", "off"}, {"client.strict-locks", "on"},
  };
  return settings;
}

const std::vector<RequiredSetting>& GlusterMountSettings() {
  // The wanted "enable" also agrees with the "on" that GlusterClientOptions stores for a bare
  // flag, since Agrees normalises both sides.
  static const std::vector<RequiredSetting> settings = {
      {"attribute-timeout", "0"},
      {"entry-timeout", "0"},
      {"negative-timeout", "0"},
      {"direct-io-mode", "enable"},
  };
  return settings;
}

std::map<std::string, std::string> ParseGlusterVolumeGet(std::string_view text) {
  std::map<std::string, std::string> options;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // A last line without a newline runs to the end of the text; `at` then lands past the size and
    // ends the loop.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = Trimmed(text.substr(at, end - at));
    at = end + 1;
    const std::size_t gap = line.find_first_of(" \t");
    // Blank lines and single words have no value to read.
    if (gap == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, gap);
    std::string_view value = Trimmed(line.substr(gap));
    if (name == "Option" || name.starts_with("---") || value.empty()) continue;
    // 9 is the length of "(DEFAULT)". "128MB (DEFAULT)" is cut to "128MB " and trimmed again to
    // "128MB".
    if (value.ends_with("(DEFAULT)")) value = Trimmed(value.substr(0, value.size() - 9));
    options[std::string(name)] = std::string(value);
  }
  return options;
}

bool GlusterClientOptions(const std::vector<std::vector<std::string>>& command_lines,
                          std::string_view mount_point, std::map<std::string, std::string>& options) {
  const std::string_view wanted = WithoutTrailingSlashes(mount_point);
  for (const std::vector<std::string>& argv : command_lines) {
    // The base name must match in full, so the "glusterfsd" daemon is passed over while any
    // directory in front of "glusterfs" is accepted.
    if (argv.size() < 2 || BaseName(argv[0]) != "glusterfs") continue;
    if (WithoutTrailingSlashes(argv.back()) != wanted) continue;
    // Cleared only once a client matches: options of an earlier mount cannot mix with this one's,
    // and a false return leaves the caller's map as it was.
    options.clear();
    // Starts after the program name and stops before the last argument, which is the mount point.
    for (std::size_t i = 1; i + 1 < argv.size(); ++i) {
      std::string_view arg = argv[i];
      // The separate value of a flag such as "--process-name fuse" is skipped here, so
      // "process-name" is stored as "on" and not as "fuse".
      if (!arg.starts_with("--")) continue;
      arg.remove_prefix(2);
      // Without an equals sign this is npos, and substr(0, npos) below yields the whole argument
      // as the name.
      const std::size_t equals = arg.find('=');
      // A flag without a value (--direct-io-mode alone) turns it on.
      options[std::string(arg.substr(0, equals))] =
          equals == std::string_view::npos ? "on" : std::string(arg.substr(equals + 1));
    }
    return true;
  }
  return false;
}

std::string GlusterVolumeOf(std::string_view source) {
  const std::size_t colon = source.find(':');
  if (colon == std::string_view::npos) return "";
  std::string_view path = source.substr(colon + 1);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  // With no further slash, find returns npos and the rest of the path is the volume.
  return std::string(path.substr(0, path.find('/')));
}

std::vector<std::string> MissingSettings(const std::vector<RequiredSetting>& required,
                                         const std::map<std::string, std::string>& have) {
  std::vector<std::string> missing;
  // The answers follow the order of `required`, not of the map, and quote the value as it was
  // read, not its normalised form.
  for (const RequiredSetting& setting : required) {
    auto found = have.find(setting.name);
    if (found == have.end()) {
      missing.push_back(std::string(setting.name) + " is not set");
    } else if (!Agrees(setting.wanted, found->second)) {
      missing.push_back(std::string(setting.name) + " is " + found->second);
    }
  }
  return missing;
}

std::vector<std::string> LocalLockOptions(const MountEntry& mount) {
  std::vector<std::string> found;
  // The prefix takes in both "nfs" and "nfs4".
  if (mount.type.starts_with("nfs")) {
    if (HasOption(mount, "nolock")) found.push_back("nolock");
    const std::string local = OptionValue(mount, "local_lock");
    if (local == "posix" || local == "all") found.push_back("local_lock=" + local);
  } else if (mount.type == "cifs" || mount.type == "smb3") {
    if (HasOption(mount, "nobrl")) found.push_back("nobrl");
  }
  return found;
}

}  // namespace kavro
