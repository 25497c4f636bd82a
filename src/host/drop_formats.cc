// Reading the drop files of today's hosts. Each format is a table of what
// its lines mean, taken from the hosts' own writers; a line the door needs
// as a number must hold one (an empty or missing line reads as 0), every
// other line is only kept for the rewrite.
#include "host/drop_formats.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>

#include "host/drop_file_data.h"
#include "util/dos_path.h"
#include "util/text.h"

namespace kavro {
namespace {


bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  return UpperCase(text.substr(0, prefix.size())) == UpperCase(prefix);
}

// A whole number at the start of the text after blanks, with an optional
// sign; what follows it is ignored ("38400 BAUD,N,8,1", "2225.00").
std::optional<int64_t> LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::size_t digits = i;
  int64_t value = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    if (value < std::numeric_limits<int64_t>::max() / 20) value = value * 10 + (text[i] - '0');
    ++i;
  }
  if (i == digits) return std::nullopt;
  return negative ? -value : value;
}

int32_t Clamp32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

uint16_t Clamp16(int64_t value) { return static_cast<uint16_t>(std::clamp<int64_t>(value, 0, 65535)); }

// The line a read that failed or stopped at the cap struck: the one after
// the complete lines before it.
int StruckLine(const std::string& data) {
  return static_cast<int>(std::count(data.begin(), data.end(), '\n')) + 1;
}

DoorFileError FormatErrorAt(int line, const std::string& path) {
  return DoorFileError{line, "Problem with format of line [" + IntToText(line) +
                                 "] of BBS file \"" + path + "\"."};
}

// The lines of the data without their ends, kept whole so that a rewrite
// hands back every line the door does not change exactly as it came.
std::vector<std::string> SplitLines(const std::string& data, std::string& line_end) {
  std::vector<std::string> lines;
  std::size_t first_lf = data.find('\n');
  line_end = first_lf != std::string::npos && first_lf > 0 && data[first_lf - 1] == '\r' ? "\r\n"
             : first_lf != std::string::npos                                          ? "\n"
                                                                                      : "\r\n";
  std::size_t start = 0;
  while (start < data.size()) {
    std::size_t lf = data.find('\n', start);
    std::size_t end = lf == std::string::npos ? data.size() : lf;
    std::size_t cut = end;
    if (cut > start && data[cut - 1] == '\r') --cut;
    lines.push_back(data.substr(start, cut - start));
    start = lf == std::string::npos ? data.size() : lf + 1;
  }
  return lines;
}

// Line access by number from 1, with the format rule for numbers.
class Lines {
 public:
  Lines(const std::vector<std::string>& lines, const std::string& path) : lines_(lines), path_(path) {}

  // A text field: at most 255 characters like every text of the door.
  std::string Text(int n) const {
    return n >= 1 && n <= static_cast<int>(lines_.size()) ? CutText(lines_[n - 1]) : "";
  }

  // A number the door needs: an empty or missing line reads 0; any other
  // line that does not start with a whole number is a format error.
  std::optional<int64_t> Number(int n) {
    std::string text = Trimmed(Text(n));
    if (text.empty()) return 0;
    std::optional<int64_t> value = LeadingNumber(text);
    if (!value && !error_) error_ = n;
    return value;
  }
  // A number only shown or kept: anything that is not one reads 0.
  int64_t Lenient(int n) const { return LeadingNumber(Text(n)).value_or(0); }

  std::optional<int> error() const { return error_; }
  DoorFileError FormatError() const { return FormatErrorAt(*error_, path_); }

 private:
  const std::vector<std::string>& lines_;
  const std::string& path_;
  std::optional<int> error_;
};

// "COM2:", "COM0", "2": the port number in it.
uint16_t PortNumber(std::string_view text) {
  std::string t = Trimmed(text);
  if (StartsWithNoCase(t, "COM")) t = t.substr(3);
  return Clamp16(LeadingNumber(t).value_or(0));
}

// The name that keys the account and greets the caller.
std::string ChosenName(NameChoice choice, const std::string& format_name, const std::string& real,
                       const std::string& alias) {
  const std::string& wanted = choice == NameChoice::kReal    ? real
                              : choice == NameChoice::kAlias ? alias
                                                             : format_name;
  if (!Trimmed(wanted).empty()) return wanted;
  if (!Trimmed(format_name).empty()) return format_name;
  return Trimmed(real).empty() ? alias : real;
}

// The values every format without the line gives: no sysop request, the
// port run at the caller's rate, no RIP, nothing downloaded.
void CommonDefaults(CallerInfo& info, const std::string& path, int32_t now_seconds) {
  info.HostDirectory = DirectoryOf(path);
  info.SysopNextText = "FALSE";
  info.CallerRateText = "TRUE";
  info.ErrorCorrectText = "FALSE";
  info.RipText = "NONE";
  info.LogonSeconds = now_seconds;
  info.ExtraSeconds = 0;
}

// The allowance handed as minutes left runs from now.
void SetMinutesLeft(CallerInfo& info, DropFile& drop, int64_t minutes) {
  drop.minutes_left = Clamp32(std::max<int64_t>(minutes, 0));
  info.TimeLimitMinutes = Clamp16(minutes);
}

// The node of a format without a node line: the digits that end the name of
// the directory holding the file (node3/, temp12/), or of its parent, else 1.
uint16_t NodeFromDirectory(const std::string& path) {
  std::string dir = DirectoryOf(path);
  for (int level = 0; level < 2 && !dir.empty(); ++level) {
    while (!dir.empty() && dir.back() == '/') dir.pop_back();
    std::string name = BaseName(dir);
    std::size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
    if (digits < name.size()) {
      int64_t node = LeadingNumber(name.substr(digits)).value_or(0);
      if (node >= 1 && node <= 65535) return static_cast<uint16_t>(node);
    }
    dir = DirectoryOf(dir);
  }
  return 1;
}

void ReadDoorSys(Lines& l, const HostSettings& settings, CallerInfo& info, DropFile& drop) {
  info.ComPort = PortNumber(l.Text(1));
  info.CallerBps = Clamp32(l.Number(2).value_or(0));
  info.NodeNumber = Clamp16(l.Number(4).value_or(0));
  info.LockedBps = Clamp32(l.Lenient(5));
  info.CallerRateText = info.LockedBps > 0 ? "FALSE" : "TRUE";
  drop.real_name = l.Text(10);
  drop.alias = l.Text(36);
  info.FromText = l.Text(11);
  info.Line31Text = l.Text(12);
  info.SecurityLevel = Clamp16(l.Number(15).value_or(0));
  SetMinutesLeft(info, drop, l.Number(19).value_or(0));
  std::string graphics = UpperCase(Trimmed(l.Text(20)));
  info.AnsiText = graphics == "GR" || UpperCase(Trimmed(l.Text(39))) == "Y" ? "TRUE" : "FALSE";
  info.RecordNumber = Clamp16(l.Lenient(26) - 1);
  info.Uploads = Clamp16(l.Lenient(28));
  info.Downloads = Clamp16(l.Lenient(29));
  info.BytesUsed = Clamp32(l.Lenient(30) * 1024);
  info.ByteAllowance = Clamp32(l.Lenient(31) * 1024);
  drop.bytes_known = true;
  info.ErrorCorrectText = UpperCase(Trimmed(l.Text(38))) == "Y" ? "TRUE" : "FALSE";
  std::string bank = Trimmed(l.Text(42));
  if (!bank.empty() && std::isdigit(static_cast<unsigned char>(bank[0]))) {
    drop.minute_bank = Clamp32(LeadingNumber(bank).value_or(0));
  }
  info.UserName = ChosenName(settings.UNAME, drop.real_name, drop.real_name, drop.alias);
  info.GreetingName = info.UserName;
}

// DOOR32.SYS line 10: 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 Max Graphics;
// one host writes the words ANSI and ASCII instead.
void SetEmulation(CallerInfo& info, std::string_view text) {
  std::string word = UpperCase(Trimmed(text));
  int64_t number = LeadingNumber(word).value_or(word == "ANSI" ? 1 : word == "RIP" ? 3 : 0);
  info.AnsiText = number == 1 || number == 3 || number == 4 ? "TRUE" : "FALSE";
  if (number == 3) info.RipText = "TRUE";
}

void ReadDoor32Sys(Lines& l, const HostSettings& settings, CallerInfo& info, DropFile& drop) {
  drop.comm_type = static_cast<int>(std::clamp<int64_t>(l.Number(1).value_or(0), -1, 1000));
  drop.handle = static_cast<int>(std::clamp<int64_t>(l.Number(2).value_or(-1), -1, 1 << 20));
  if (Trimmed(l.Text(2)).empty()) drop.handle = -1;
  info.CallerBps = Clamp32(l.Number(3).value_or(0));
  info.LockedBps = info.CallerBps;
  info.ComPort = 1;
  drop.bbs_id = l.Text(4);
  info.RecordNumber = Clamp16(l.Lenient(5) - 1);
  drop.real_name = l.Text(6);
  drop.alias = l.Text(7);
  info.SecurityLevel = Clamp16(l.Number(8).value_or(0));
  int64_t left = l.Number(9).value_or(0);
  // WWIV writes the seconds left on the minutes line.
  if (StartsWithNoCase(drop.bbs_id, "WWIV")) left /= 60;
  SetMinutesLeft(info, drop, left);
  SetEmulation(info, l.Text(10));
  info.NodeNumber = Clamp16(l.Number(11).value_or(0));
  info.UserName = ChosenName(settings.UNAME, drop.alias, drop.real_name, drop.alias);
  info.GreetingName = info.UserName;
}

// DORINFOn.DEF: n is the node. Synchronet writes it in hexadecimal
// (DORINFOA.DEF is node 10, DORINFO10.DEF node 16); ENiGMA and the older
// convention write 0 for node 10 and letters from A for 11 on. A name that
// says nothing is node 1.
uint16_t DorInfoNode(const std::string& path, Host host) {
  std::string name = UpperCase(BaseName(path));
  std::string n = name.size() > 11 ? name.substr(7, name.size() - 11) : "";
  if (n.empty()) return 1;
  if (host == Host::kSynchronet) {
    int64_t node = 0;
    for (char c : n) {
      if (!std::isxdigit(static_cast<unsigned char>(c))) return 1;
      node = node * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'A' + 10);
      if (node > 65535) return 1;
    }
    return node >= 1 ? static_cast<uint16_t>(node) : 1;
  }
  if (n.size() == 1 && n[0] == '0') return 10;
  if (n.size() == 1 && n[0] >= 'A' && n[0] <= 'Z') return static_cast<uint16_t>(11 + (n[0] - 'A'));
  int64_t node = LeadingNumber(n).value_or(1);
  return node >= 1 && node <= 65535 && n.find_first_not_of("0123456789") == std::string::npos
             ? static_cast<uint16_t>(node)
             : 1;
}

void ReadDorInfo(Lines& l, CallerInfo& info, DropFile& drop, const std::string& path, Host host) {
  info.ComPort = PortNumber(l.Text(4));
  info.CallerBps = Clamp32(l.Number(5).value_or(0));
  info.LockedBps = info.CallerBps;
  std::string first = Trimmed(l.Text(7));
  std::string last = Trimmed(l.Text(8));
  if (UpperCase(last) == "NLN") last.clear();  // "no last name", as some hosts write it
  // ENiGMA writes the first word of the user's name on both lines.
  if (host == Host::kEnigma && last == first) last.clear();
  drop.real_name = last.empty() ? first : first + " " + last;
  drop.alias = drop.real_name;
  info.FromText = l.Text(9);
  int64_t graphics = l.Lenient(10);
  info.AnsiText = graphics == 1 || graphics == 2 ? "TRUE" : "FALSE";
  info.SecurityLevel = Clamp16(l.Number(11).value_or(0));
  SetMinutesLeft(info, drop, l.Number(12).value_or(0));
  info.NodeNumber = DorInfoNode(path, host);
  info.UserName = CutText(drop.real_name);
  info.GreetingName = info.UserName;
}

void ReadChainTxt(Lines& l, const HostSettings& settings, Host host, CallerInfo& info,
                  DropFile& drop, const std::string& path) {
  info.RecordNumber = Clamp16(l.Lenient(1) - 1);
  drop.alias = l.Text(2);
  drop.real_name = l.Text(3);
  if (host == Host::kSynchronet) {
    // Synchronet's "gold" is the caller's credits, in bytes.
    info.ByteAllowance = Clamp32(l.Lenient(7));
    drop.bytes_known = true;
  }
  info.SecurityLevel = Clamp16(l.Number(11).value_or(0));
  info.AnsiText = l.Lenient(14) == 1 ? "TRUE" : "FALSE";
  int64_t seconds = std::max<int64_t>(l.Number(16).value_or(0), 0);
  SetMinutesLeft(info, drop, seconds / 60);
  info.ExtraSeconds = static_cast<int32_t>(seconds % 60);
  // A rate that is not a number ("KB", the local keyboard) is 0: local.
  info.CallerBps = Clamp32(l.Lenient(20));
  info.ComPort = Clamp16(l.Lenient(21));
  info.LockedBps = l.Lenient(31) > 0 ? Clamp32(l.Lenient(31)) : info.CallerBps;
  info.Uploads = Clamp16(l.Lenient(27));
  info.Downloads = Clamp16(l.Lenient(29));
  info.NodeNumber = NodeFromDirectory(path);
  info.UserName = ChosenName(settings.UNAME, drop.alias, drop.real_name, drop.alias);
  info.GreetingName = info.UserName;
}

// The host AUTO finds: from the format where only one host writes it, or
// from DOOR32.SYS line 4.
void FindHost(const HostSettings& settings, DropFile& drop) {
  if (settings.HOSTB) {
    drop.host = *settings.HOSTB;
    drop.host_reason = "HOSTB=" + std::string(HostKeyword(drop.host));
    return;
  }
  if (drop.format == DropFormat::kSfDoors) {
    drop.host = Host::kSynchronet;
    drop.host_reason = "SFDOORS.DAT is written only by Synchronet";
    return;
  }
  if (drop.format == DropFormat::kDoor32Sys) {
    static constexpr std::pair<std::string_view, Host> kIds[] = {
        {"Synchronet", Host::kSynchronet}, {"WWIV", Host::kWwiv}, {"Mystic", Host::kMystic}};
    for (const auto& [prefix, host] : kIds) {
      if (StartsWithNoCase(Trimmed(drop.bbs_id), prefix)) {
        drop.host = host;
        drop.host_reason = "DOOR32.SYS line 4 reads \"" + drop.bbs_id + "\"";
        return;
      }
    }
    drop.host = Host::kUnknown;
    drop.host_reason = "DOOR32.SYS line 4 (\"" + drop.bbs_id + "\") names no known host";
    return;
  }
  drop.host = Host::kUnknown;
  drop.host_reason = std::string(DropFormatName(drop.format)) +
                     " is written by several hosts; HOSTB names the one";
}

}  // namespace

DropFormat DropFormatOf(std::string_view path) {
  std::string name = UpperCase(BaseName(path));
  if (name == "DOOR.SYS") return DropFormat::kDoorSys;
  if (name == "DOOR32.SYS") return DropFormat::kDoor32Sys;
  if (name == "CHAIN.TXT") return DropFormat::kChainTxt;
  if (name.size() >= 12 && name.rfind("DORINFO", 0) == 0 && name.substr(name.size() - 4) == ".DEF")
    return DropFormat::kDorInfo;
  return DropFormat::kSfDoors;
}

std::string_view DropFormatName(DropFormat format) {
  switch (format) {
    case DropFormat::kDoorSys:
      return "DOOR.SYS";
    case DropFormat::kDoor32Sys:
      return "DOOR32.SYS";
    case DropFormat::kDorInfo:
      return "DORINFOn.DEF";
    case DropFormat::kChainTxt:
      return "CHAIN.TXT";
    case DropFormat::kSfDoors:
      break;
  }
  return "SFDOORS.DAT";
}

std::optional<DoorFileError> ReadDropFile(const std::string& path, const HostSettings& settings,
                                          int32_t now_seconds, CallerInfo& info, DropFile& drop) {
  drop = DropFile{};
  drop.path = path;
  drop.format = DropFormatOf(path);
  std::string data;
  const DropFileLoad load = LoadDropFileData(path, data);
  if (load == DropFileLoad::kCannotOpen) return DoorFileError{0, "Unable to load BBS file \"" + path + "\"."};
  if (load == DropFileLoad::kTooLarge) return FormatErrorAt(StruckLine(data), path);
  if (load == DropFileLoad::kNotAFile) return FormatErrorAt(1, path);
  if (drop.format == DropFormat::kSfDoors) {
    // Its own reader keeps the rules the door has always read it by.
    info.RipText = "NONE";
    if (auto error = ParseDoorFile(std::move(data), load == DropFileLoad::kReadFailed, path, info))
      return error;
    drop.real_name = info.UserName;
    drop.alias = info.UserName;
    drop.minutes_left = info.TimeLimitMinutes;
    // An older Synchronet wrote these two fixed values instead of the
    // caller's credits and the bytes downloaded today.
    drop.bytes_known = !(info.ByteAllowance == 100000 && info.BytesUsed == 0);
    drop.start = info;
    FindHost(settings, drop);
    return std::nullopt;
  }

  if (load == DropFileLoad::kReadFailed) return FormatErrorAt(StruckLine(data), path);
  drop.lines = SplitLines(data, drop.line_end);
  Lines lines(drop.lines, path);

  info = CallerInfo{};
  CommonDefaults(info, path, now_seconds);
  switch (drop.format) {
    case DropFormat::kDoorSys:
      ReadDoorSys(lines, settings, info, drop);
      break;
    case DropFormat::kDoor32Sys:
      ReadDoor32Sys(lines, settings, info, drop);
      break;
    case DropFormat::kDorInfo:
      ReadDorInfo(lines, info, drop, path, settings.HOSTB.value_or(Host::kUnknown));
      break;
    case DropFormat::kChainTxt:
      ReadChainTxt(lines, settings, settings.HOSTB.value_or(Host::kUnknown), info, drop, path);
      break;
    case DropFormat::kSfDoors:
      break;
  }
  if (lines.error()) return lines.FormatError();
  // Only DOOR32.SYS names its host inside the file.
  FindHost(settings, drop);
  info.UserName = CutText(info.UserName);
  info.GreetingName = CutText(info.GreetingName);
  drop.start = info;
  return std::nullopt;
}

DropLine DropLineOf(const DropFile& drop, bool (*is_open)(int fd)) {
  if (drop.format != DropFormat::kDoor32Sys) return DropLine{};
  if (drop.handle >= 3 && is_open(drop.handle)) return DropLine{DropLine::Kind::kDescriptor, drop.handle};
  return DropLine{DropLine::Kind::kStdio, -1};
}

std::optional<std::string> LineDevice(const DropLine& line) {
  switch (line.kind) {
    case DropLine::Kind::kStdio:
      return "STDIO";
    case DropLine::Kind::kDescriptor:
      return "FD:" + IntToText(line.fd);
    case DropLine::Kind::kPort:
      break;
  }
  return std::nullopt;
}


}  // namespace kavro
