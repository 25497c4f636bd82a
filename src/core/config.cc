// KAVRO.CFG. The keys are data: one table row per key says what kind of
// value it takes and where the value goes, so a new key is one more row.
// Nothing here is ever reported to the sysop: a line or value that does not
// fit leaves the default in force.
#include "core/config.h"

#include <variant>
#include <vector>

#include "core/config_check.h"
#include "host/host_settings.h"
#include "storage/text_file.h"
#include "term/line/com_ports.h"
#include "util/program_end.h"
#include "util/text.h"

namespace kavro {

namespace {

constexpr char kConfigFile[] = "KAVRO.CFG";

enum class Kind {
  kMinutes,         // 16-bit, widened with its sign to 32 bits
  kPayout,          // 16-bit, used unsigned
  kDays,            // the low byte of the number
  kCount,           // a whole number, 0 or more; anything else leaves the default
  kRate,            // a decimal number
  kDirectory,       // stored as written; the separator is added after the file
  kUsageLog,        // stored only when longer than 3 characters
  kFlag,            // off only when the value starts with "0"
  kIrq,             // the port table's interrupt line of COMn
  kDevice,          // the line COMn stands for
  kWord,            // stored as written; its reader decides what it means
  kFullPath,        // stored only when it starts with "/": never looked up on a search path
  kNameChoice,      // which name of the drop file keys the account
  kHostChoice,      // which host wrote the drop file
  kTransferChoice,  // whether minutes and bytes move with the BBS
};

// Where a value goes: a setting, or the number n of the port COMn.
using Target = std::variant<int32_t*, uint16_t*, uint8_t*, uint32_t*, double*, std::string*, bool*,
                            int, NameChoice*, std::optional<Host>*, TransferChoice*>;

struct ConfigKey {
  const char* key;
  Kind kind;
  Target target;
};

std::vector<ConfigKey> KeyTable(Settings& s, HostSettings& h) {
  return {
      {"IRQC1", Kind::kIrq, 1},
      {"IRQC2", Kind::kIrq, 2},
      {"IRQC3", Kind::kIrq, 3},
      {"IRQC4", Kind::kIrq, 4},
      {"PORT1", Kind::kDevice, 1},
      {"PORT2", Kind::kDevice, 2},
      {"PORT3", Kind::kDevice, 3},
      {"PORT4", Kind::kDevice, 4},
      {"JKPOT", Kind::kMinutes, &s.JKPOT},
      {"DLOT1", Kind::kMinutes, &s.DLOT[0]},
      {"DLOT2", Kind::kMinutes, &s.DLOT[1]},
      {"DLOT3", Kind::kMinutes, &s.DLOT[2]},
      {"DLOT4", Kind::kMinutes, &s.DLOT[3]},
      {"SLWN1", Kind::kMinutes, &s.SLWN[0]},
      {"SLWN2", Kind::kMinutes, &s.SLWN[1]},
      {"SLWN3", Kind::kMinutes, &s.SLWN[2]},
      {"SLWN4", Kind::kMinutes, &s.SLWN[3]},
      {"LOWN1", Kind::kMinutes, &s.LOWN[0]},
      {"LOWN2", Kind::kMinutes, &s.LOWN[1]},
      {"LOWN3", Kind::kMinutes, &s.LOWN[2]},
      {"LGWIN", Kind::kMinutes, &s.LGWIN},
      {"SLANT", Kind::kMinutes, &s.SLANT},
      {"LOANT", Kind::kMinutes, &s.LOANT},
      {"LGANT", Kind::kMinutes, &s.LGANT},
      {"MDAYS", Kind::kDays, &s.MDAYS},
      {"MRATE", Kind::kRate, &s.MRATE},
      {"GRATE", Kind::kRate, &s.GRATE},
      {"LRATE", Kind::kRate, &s.LRATE},
      {"PWOPS", Kind::kCount, &s.PWOPS},
      {"PWMEM", Kind::kCount, &s.PWMEM},
      {"FPATH", Kind::kDirectory, &s.FPATH},
      {"EPATH", Kind::kDirectory, &s.EPATH},
      {"USAGE", Kind::kUsageLog, &s.USAGE},
      {"GROUP", Kind::kFlag, &s.GROUP},
      {"SLOTS", Kind::kFlag, &s.SLOTS},
      {"LOTTO", Kind::kFlag, &s.LOTTO},
      {"CURSR", Kind::kFlag, &s.CURSR},
      {"MONEY", Kind::kFlag, &s.MONEY},
      {"BYTES", Kind::kFlag, &s.BYTES},
      {"USLOG", Kind::kFlag, &s.USLOG},
      {"DISPL", Kind::kFlag, &s.DISPL},
      {"WIN00", Kind::kPayout, &s.WIN[0]},
      {"WIN01", Kind::kPayout, &s.WIN[1]},
      {"WIN02", Kind::kPayout, &s.WIN[2]},
      {"WIN03", Kind::kPayout, &s.WIN[3]},
      {"WIN04", Kind::kPayout, &s.WIN[4]},
      {"WIN05", Kind::kPayout, &s.WIN[5]},
      {"WIN06", Kind::kPayout, &s.WIN[6]},
      {"WIN07", Kind::kPayout, &s.WIN[7]},
      {"WIN10", Kind::kPayout, &s.WIN[8]},
      {"WIN11", Kind::kPayout, &s.WIN[9]},
      {"WIN12", Kind::kPayout, &s.WIN[10]},
      {"WIN13", Kind::kPayout, &s.WIN[11]},
      {"WIN14", Kind::kPayout, &s.WIN[12]},
      {"WIN15", Kind::kPayout, &s.WIN[13]},
      {"WIN16", Kind::kPayout, &s.WIN[14]},
      {"WIN17", Kind::kPayout, &s.WIN[15]},
      {"TELNT", Kind::kWord, &s.TELNT},
      {"CHSET", Kind::kWord, &s.CHSET},
      {"CONSL", Kind::kFullPath, &s.CONSL},
      {"SHELL", Kind::kFullPath, &s.SHELL},
      {"UNAME", Kind::kNameChoice, &h.UNAME},
      {"HOSTB", Kind::kHostChoice, &h.HOSTB},
      {"XFERS", Kind::kTransferChoice, &h.XFERS},
  };
}

// The host's keys choose how the drop file is read, so they are read on
// their own before it.
bool IsHostKey(Kind kind) {
  return kind == Kind::kNameChoice || kind == Kind::kHostChoice || kind == Kind::kTransferChoice;
}

// How the check reads each kind of value, as Apply reads it.
ConfigValue ValueOf(Kind kind) {
  switch (kind) {
    case Kind::kMinutes:
    case Kind::kPayout:
    case Kind::kDays:
    case Kind::kIrq:
    case Kind::kCount:
      return ConfigValue::kNumber;
    case Kind::kRate:
      return ConfigValue::kReal;
    case Kind::kDirectory:
    case Kind::kWord:
      return ConfigValue::kText;
    case Kind::kUsageLog:
      return ConfigValue::kUsageLog;
    case Kind::kFullPath:
      return ConfigValue::kFullPath;
    case Kind::kFlag:
      return ConfigValue::kFlag;
    case Kind::kDevice:
      return ConfigValue::kDevice;
    case Kind::kNameChoice:
      return ConfigValue::kNameChoice;
    case Kind::kHostChoice:
      return ConfigValue::kHostChoice;
    case Kind::kTransferChoice:
      return ConfigValue::kTransferChoice;
  }
  return ConfigValue::kText;
}

// A 16-bit number from the file: a value outside -32768..32767 keeps only
// its low 16 bits.
std::optional<int16_t> Parse16(std::string_view text) {
  std::optional<int32_t> number = ParseWhole(StripComment(text));
  if (!number) return std::nullopt;
  return static_cast<int16_t>(static_cast<uint16_t>(*number));
}

void Apply(Visit& visit, const ConfigKey& entry, const std::string& value) {
  switch (entry.kind) {
    case Kind::kMinutes:
      if (auto n = Parse16(value)) *std::get<int32_t*>(entry.target) = *n;
      break;
    case Kind::kPayout:
      if (auto n = Parse16(value)) *std::get<uint16_t*>(entry.target) = *n;
      break;
    case Kind::kDays:
      if (auto n = Parse16(value)) *std::get<uint8_t*>(entry.target) = static_cast<uint8_t>(*n);
      break;
    case Kind::kCount:
      if (auto n = ParseWhole(StripComment(value)); n && *n >= 0)
        *std::get<uint32_t*>(entry.target) = static_cast<uint32_t>(*n);
      break;
    case Kind::kRate:
      if (auto r = ParseReal(StripComment(value))) *std::get<double*>(entry.target) = *r;
      break;
    case Kind::kDirectory:
      *std::get<std::string*>(entry.target) = value;
      break;
    case Kind::kUsageLog:
      if (value.size() > 3) *std::get<std::string*>(entry.target) = value;
      break;
    case Kind::kFlag:
      *std::get<bool*>(entry.target) = value[0] != '0';
      break;
    case Kind::kIrq:
      if (auto n = Parse16(value)) ComSetIrq(visit.term.ports, std::get<int>(entry.target), *n);
      break;
    case Kind::kDevice:
      ComSetDevice(visit.term.ports, std::get<int>(entry.target), value);
      break;
    case Kind::kWord:
      *std::get<std::string*>(entry.target) = value;
      break;
    case Kind::kFullPath:
      // A name without its directory would be whatever the BBS's search
      // path or current directory makes of it: it names nothing.
      if (value[0] == '/') *std::get<std::string*>(entry.target) = value;
      break;
    case Kind::kNameChoice:
      if (auto choice = ParseNameChoice(value)) *std::get<NameChoice*>(entry.target) = *choice;
      break;
    case Kind::kHostChoice:
      // A value it does not know leaves the setting alone, as for every key.
      (void)ParseHostChoice(value, *std::get<std::optional<Host>*>(entry.target));
      break;
    case Kind::kTransferChoice:
      if (auto choice = ParseTransferChoice(value))
        *std::get<TransferChoice*>(entry.target) = *choice;
      break;
  }
}

// One KEY=value line: at least 7 characters, "=" in column 6, the key
// compared exactly. Only the rows `wanted` accepts are applied.
template <typename Wanted>
void ApplyLine(Visit& visit, const std::vector<ConfigKey>& table, std::string line, Wanted wanted) {
  CleanConfigLine(line);
  if (line.size() < 7 || line[5] != '=') return;
  std::string_view key = std::string_view(line).substr(0, 5);
  for (const ConfigKey& entry : table) {
    if (key == entry.key) {
      if (wanted(entry.kind)) Apply(visit, entry, line.substr(6));
      return;
    }
  }
}

// The settings before the file is read. The default usage log is formed
// from the BBS's directory now, so an EPATH line does not move it.
void SetDefaults(Visit& visit) {
  int32_t daily_limit = visit.settings.DailyWithdrawLimit;  // level lines own it
  visit.settings = Settings{};
  visit.host_settings = HostSettings{};
  visit.settings.DailyWithdrawLimit = daily_limit;
  visit.settings.EPATH = visit.caller.HostDirectory;
  visit.settings.USAGE = CutText(visit.caller.HostDirectory + "CALLERS.TMP");
}

void ApplyLevelLine(Visit& visit, std::string_view text, uint16_t security_level) {
  const std::optional<LevelLine> line = ParseLevelLine(text);
  if (!line || line->ForLevel() != security_level) return;
  ApplyLevelLine(*line, visit.settings);
}

// Calls apply for every line of the file; false when it cannot be opened
// (a FIFO, a device or a directory is never opened) or goes on past any
// configuration's size, in which case none of it counts.
// A read failure inside the file is an input/output error nothing handles.
template <typename Apply>
bool ForEachLine(Visit& visit, const std::string& path, Apply apply) {
  SharedTextFile file;
  // The sysop's file, only read: it may be a link to where it is kept.
  file.AssignShared(path, FinalLink::kFollowed);
  if (file.OpenRead() != 0) return false;
  std::string line;
  while (file.ReadLine(line)) apply(line);
  int read_error = file.read_error();
  const bool too_big = file.too_big();
  (void)file.Close();  // a reader's close reports nothing
  if (read_error != 0) RunTimeError(visit.term.console, read_error);
  return !too_big;
}

}  // namespace

const std::vector<ConfigKeySpec>& KnownConfigKeys() {
  static const std::vector<ConfigKeySpec> kKeys = [] {
    Settings settings;
    HostSettings host;
    std::vector<ConfigKeySpec> keys;
    for (const ConfigKey& entry : KeyTable(settings, host)) {
      keys.push_back({entry.key, ValueOf(entry.kind)});
    }
    return keys;
  }();
  return kKeys;
}

void ReadConfig(Visit& visit) { ReadConfigFile(visit, kConfigFile); }

void ReadHostSettings(Visit& visit) { ReadHostSettingsFile(visit, kConfigFile); }

void ReadHostSettingsFile(Visit& visit, const std::string& path) {
  visit.host_settings = HostSettings{};
  Settings scratch;
  std::vector<ConfigKey> table = KeyTable(scratch, visit.host_settings);
  ForEachLine(visit, path,
              [&](const std::string& line) { ApplyLine(visit, table, line, IsHostKey); });
}

void ReadConfigFile(Visit& visit, const std::string& path) {
  SetDefaults(visit);
  std::vector<ConfigKey> table = KeyTable(visit.settings, visit.host_settings);
  bool opened = ForEachLine(visit, path, [&](const std::string& line) {
    ApplyLine(visit, table, line, [](Kind) { return true; });
  });
  // Without the file EPATH stays exactly as the door information file gave
  // it; a file past any configuration's size leaves the defaults in force.
  if (!opened) {
    SetDefaults(visit);
    return;
  }
  AddBackslash(visit.settings.FPATH);
  AddBackslash(visit.settings.EPATH);
}

std::optional<uint16_t> LevelLine::ForLevel() const {
  if (!level) return std::nullopt;
  return static_cast<uint16_t>(*level);
}

std::optional<LevelLine> ParseLevelLine(std::string_view text) {
  if (text.empty() || text[0] != '*') return std::nullopt;
  LevelLine line;
  std::string_view rest = text.substr(1);
  for (std::size_t comma; (comma = rest.find(',')) != std::string_view::npos;) {
    if (line.fields.size() < 5) line.fields.emplace_back(rest.substr(0, comma));
    ++line.ended;
    rest.remove_prefix(comma + 1);
  }
  line.rest = std::string(rest);
  line.fields.resize(5);  // missing fields are empty
  line.level = ParseWhole(line.fields[0]);
  line.limit = ParseWhole(line.fields[1]);
  line.days = ParseWhole(line.fields[2]);
  line.market_rate = ParseReal(line.fields[3]);
  line.group_rate = ParseReal(line.fields[4]);
  return line;
}

void ApplyLevelLine(const LevelLine& line, Settings& s) {
  if (line.limit) s.DailyWithdrawLimit = *line.limit;
  if (line.days) s.MDAYS = static_cast<uint8_t>(*line.days);
  if (line.market_rate) s.MRATE = *line.market_rate;
  if (line.group_rate) s.GRATE = *line.group_rate;
}

void ReadLevelLines(Visit& visit, const std::string& path, uint16_t security_level) {
  visit.settings.DailyWithdrawLimit = MaxBalance;
  const Settings before = visit.settings;
  if (!ForEachLine(visit, path,
                   [&](const std::string& line) { ApplyLevelLine(visit, line, security_level); }))
    visit.settings = before;
}

}  // namespace kavro
