// The drop files of today's hosts. Each format is one table of what its
// lines mean, taken from the hosts' own writers: for every line, what it
// is, how it is read into the caller's information and how it is written
// back. A line the door needs as a number must hold one (an empty or
// missing line reads as 0); every other line is only kept, and written
// back exactly as it came.
#include "host/drop_formats.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <limits>
#include <span>

#include "host/drop_file_data.h"
#include "host/drop_number.h"
#include "util/dos_path.h"
#include "util/text.h"

namespace kavro {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  return UpperCase(text.substr(0, prefix.size())) == UpperCase(prefix);
}

// Time left as the allowance field holds it: no more than its 16 bits.
uint16_t AllowanceMinutes(int64_t minutes) {
  return static_cast<uint16_t>(std::clamp<int64_t>(minutes, 0, 65535));
}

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

// One line as its reader gets it: the text (at most 255 characters) and
// the whole number it starts with (0 where it starts with none).
struct LineValue {
  std::string text;
  WholeNumber number;
  bool has_number = false;
};

// How a line is read: Needed(field), a number the door needs (an empty
// line is 0, any other text that does not start with a whole number is a
// format error, told to the sysop by the field's name); kAny, anything
// goes (a number taken where there is one).
struct Need {
  std::string_view field;  // empty: anything goes
  bool needed() const { return !field.empty(); }
};
constexpr Need kAny{};
constexpr Need Needed(std::string_view field) { return Need{field}; }

// How a line is written back.
enum class Back : uint8_t {
  kAsRead,         // exactly as read
  kSecondsLeft,    // the seconds left now, at most 32767
  kMinutesLeft,    // the minutes left now, at most 32767
  kDoor32Left,     // the minutes left now (WWIV: the seconds)
  kKilobytesUsed,  // DOOR.SYS line 30: the bytes now counted against the caller
  kMinuteBank,     // DOOR.SYS line 42: the minute bank with the visit's change
};

using Reader = void (*)(const LineValue& line, CallerInfo& info, DropFile& drop);

// A value a host writes without knowing it: always, or (when set) only
// where the line reads just that text, the host's word for "none".
struct MadeUp {
  std::optional<Host> host;
  std::string_view when = {};
};

constexpr MadeUp kEnigmaMakesItUp{Host::kEnigma};

struct LineRule {
  int line;
  Need need;
  Reader read;  // nothing: the line is only kept
  Back back;
  // What a display file's code shows of the line; a detail no line of the
  // format shows, or only a made-up one, shows nothing.
  std::optional<Detail> shows = std::nullopt;
  MadeUp made_up = {};
};

// Word and Long: a 16-bit field keeps the number's low 16 bits, a 32-bit
// one the number clamped to its range.
uint16_t Word(const LineValue& l) { return l.number.low16; }
int32_t Long(const LineValue& l) { return Clamped32(l.number.value); }
bool Yes(const LineValue& l) { return UpperCase(Trimmed(l.text)) == "Y"; }

// "COM2:", "COM0", "2": the port number in it.
uint16_t PortNumber(std::string_view text) {
  std::string t = Trimmed(text);
  if (StartsWithNoCase(t, "COM")) t = t.substr(3);
  std::optional<WholeNumber> n = LeadingWholeNumber(t);
  return n ? n->low16 : 0;
}

// The allowance handed as minutes left runs from now.
void SetMinutesLeft(CallerInfo& info, DropFile& drop, int64_t minutes) {
  drop.minutes_left = Clamped32(std::max<int64_t>(minutes, 0));
  info.TimeLimitMinutes = AllowanceMinutes(minutes);
}

void UserNumber(const LineValue& l, CallerInfo& info, DropFile& drop) {
  if (l.has_number) drop.user_number = l.number.value;
  info.RecordNumber = static_cast<uint16_t>(l.number.low16 - 1);
}

// DOOR.SYS, 52 lines, as Synchronet, ENiGMA, WWIV, Mystic and Talisman
// write it.
const LineRule kDoorSys[] = {
    {1, kAny, [](const LineValue& l, CallerInfo& i, DropFile&) { i.ComPort = PortNumber(l.text); },
     Back::kAsRead},  // COM port, COM0: local
    {2, Needed("the caller's rate in bps, 0 for a caller at the local console"), [](const LineValue& l, CallerInfo& i, DropFile&) { i.CallerBps = Long(l); },
     Back::kAsRead},  // rate; 0: local console
    {3, kAny, nullptr, Back::kAsRead},  // data bits
    {4, Needed("the node number"), [](const LineValue& l, CallerInfo& i, DropFile&) { i.NodeNumber = Word(l); },
     Back::kAsRead},
    {5, kAny,
     [](const LineValue& l, CallerInfo& i, DropFile&) {
       i.LockedBps = Long(l);
       i.CallerRate = i.LockedBps <= 0;
     },
     Back::kAsRead},  // DTE (locked) rate
    {6, kAny, nullptr, Back::kAsRead},  // screen display
    {7, kAny, nullptr, Back::kAsRead},  // printer
    {8, kAny, nullptr, Back::kAsRead},  // page bell
    {9, kAny, nullptr, Back::kAsRead},  // caller alarm
    {10, kAny, [](const LineValue& l, CallerInfo&, DropFile& d) { d.real_name = l.text; },
     Back::kAsRead, Detail::kName},  // full name
    {11, kAny, [](const LineValue& l, CallerInfo& i, DropFile&) { i.FromText = l.text; },
     Back::kAsRead, Detail::kFrom, {Host::kEnigma, "Anywhere"}},  // calling from
    {12, kAny, [](const LineValue& l, CallerInfo& i, DropFile&) { i.Line31Text = l.text; },
     Back::kAsRead, Detail::kLine31, kEnigmaMakesItUp},  // home phone
    {13, kAny, nullptr, Back::kAsRead},  // data phone
    {14, kAny, nullptr, Back::kAsRead},  // password
    {15, Needed("the security level"), [](const LineValue& l, CallerInfo& i, DropFile&) { i.SecurityLevel = Word(l); },
     Back::kAsRead, Detail::kSecurityLevel},  // level; Synchronet reads it back
    {16, kAny, nullptr, Back::kAsRead},  // times on
    {17, kAny, nullptr, Back::kAsRead},  // last call
    {18, kAny, nullptr, Back::kSecondsLeft},
    {19, Needed("the minutes left"),
     [](const LineValue& l, CallerInfo& i, DropFile& d) { SetMinutesLeft(i, d, l.number.value); },
     Back::kMinutesLeft, Detail::kTimeLimit, kEnigmaMakesItUp},
    {20, kAny,
     [](const LineValue& l, CallerInfo& i, DropFile&) {
       if (UpperCase(Trimmed(l.text)) == "GR") i.Ansi = true;
     },
     Back::kAsRead},  // graphics: GR, NG, 7E
    {21, kAny, nullptr, Back::kAsRead},  // screen length
    {22, kAny, nullptr, Back::kAsRead},  // expert
    {23, kAny, nullptr, Back::kAsRead},  // conferences (Synchronet: flags, read back)
    {24, kAny, nullptr, Back::kAsRead},  // conference exited from
    {25, kAny, nullptr, Back::kAsRead},  // expiry (Synchronet reads it back)
    {26, kAny, UserNumber, Back::kAsRead},
    {27, kAny, nullptr, Back::kAsRead},  // protocol
    {28, kAny, [](const LineValue& l, CallerInfo& i, DropFile&) { i.Uploads = Word(l); },
     Back::kAsRead},
    {29, kAny, [](const LineValue& l, CallerInfo& i, DropFile&) { i.Downloads = Word(l); },
     Back::kAsRead},  // Synchronet reads it back
    {30, kAny,
     [](const LineValue& l, CallerInfo& i, DropFile& d) {
       d.kilobytes_today = l.number.value;
       i.BytesUsed = Clamped32Times(l.number.value, 1024);
     },
     Back::kKilobytesUsed},  // kilobytes downloaded today
    {31, kAny,
     [](const LineValue& l, CallerInfo& i, DropFile& d) {
       i.ByteAllowance = Clamped32Times(l.number.value, 1024);
       d.bytes_known = true;
     },
     Back::kAsRead},  // kilobytes allowed today (Synchronet: the credits / 1024)
    {32, kAny, nullptr, Back::kAsRead},  // birthday
    {33, kAny, nullptr, Back::kAsRead},  // main directory
    {34, kAny, nullptr, Back::kAsRead},  // gen directory
    {35, kAny, nullptr, Back::kAsRead},  // sysop's name
    {36, kAny, [](const LineValue& l, CallerInfo&, DropFile& d) { d.alias = l.text; },
     Back::kAsRead, Detail::kName},  // alias
    {37, kAny, nullptr, Back::kAsRead},  // event time
    {38, kAny, [](const LineValue& l, CallerInfo& i, DropFile&) { i.ErrorCorrect = Yes(l); },
     Back::kAsRead},
    {39, kAny,
     [](const LineValue& l, CallerInfo& i, DropFile&) {
       if (Yes(l)) i.Ansi = true;
     },
     Back::kAsRead},  // ANSI in NG mode
    {40, kAny, nullptr, Back::kAsRead},  // record locking
    {41, kAny, nullptr, Back::kAsRead},  // default colour
    {42, kAny,
     [](const LineValue& l, CallerInfo&, DropFile& d) {
       std::string bank = Trimmed(l.text);
       if (!bank.empty() && std::isdigit(static_cast<unsigned char>(bank[0])))
         d.minute_bank = Long(l);
     },
     Back::kMinuteBank},  // time credits (Synchronet: the minute bank, at most 32767)
    // 43-52: new-files date, call times, file counts, kilobyte totals,
    // comment, doors, messages: kept.
};

// DOOR32.SYS line 10: 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 Max Graphics;
// one host writes the words ANSI and ASCII instead.
void SetEmulation(const LineValue& l, CallerInfo& info, DropFile&) {
  std::string word = UpperCase(Trimmed(l.text));
  int64_t number = l.has_number ? l.number.value : word == "ANSI" ? 1 : word == "RIP" ? 3 : 0;
  info.Ansi = number == 1 || number == 3 || number == 4;
  info.Rip = number == 3;
}

// DOOR32.SYS, 11 lines.
const LineRule kDoor32Sys[] = {
    {1, Needed("the comm type, 0 local, 1 serial, 2 telnet"),
     [](const LineValue& l, CallerInfo&, DropFile& d) {
       d.comm_type = static_cast<int>(std::clamp<int64_t>(l.number.value, -1, 1000));
     },
     Back::kAsRead},  // comm type: 0 local, 1 serial, 2 telnet
    {2, Needed("the comm or socket handle"),
     [](const LineValue& l, CallerInfo&, DropFile& d) {
       d.handle = l.has_number ? static_cast<int>(std::clamp<int64_t>(l.number.value, -1, 1 << 20)) : -1;
     },
     Back::kAsRead},  // comm or socket handle
    {3, Needed("the caller's rate in bps"),
     [](const LineValue& l, CallerInfo& i, DropFile&) { i.CallerBps = i.LockedBps = Long(l); },
     Back::kAsRead},  // rate
    {4, kAny, [](const LineValue& l, CallerInfo&, DropFile& d) { d.bbs_id = l.text; },
     Back::kAsRead},  // BBS name and version
    {5, kAny, UserNumber, Back::kAsRead},
    {6, kAny, [](const LineValue& l, CallerInfo&, DropFile& d) { d.real_name = l.text; },
     Back::kAsRead, Detail::kName},
    {7, kAny, [](const LineValue& l, CallerInfo&, DropFile& d) { d.alias = l.text; },
     Back::kAsRead, Detail::kName},
    {8, Needed("the security level"), [](const LineValue& l, CallerInfo& i, DropFile&) { i.SecurityLevel = Word(l); },
     Back::kAsRead, Detail::kSecurityLevel},
    {9, Needed("the minutes left"),
     [](const LineValue& l, CallerInfo& i, DropFile& d) { SetMinutesLeft(i, d, l.number.value); },
     Back::kDoor32Left, Detail::kTimeLimit, kEnigmaMakesItUp},  // minutes left (WWIV: seconds)
    {10, kAny, SetEmulation, Back::kAsRead},
    {11, Needed("the node number"), [](const LineValue& l, CallerInfo& i, DropFile&) { i.NodeNumber = Word(l); },
     Back::kAsRead},
};

// DORINFOn.DEF, 13 lines.
const LineRule kDorInfo[] = {
    {1, kAny, nullptr, Back::kAsRead},  // BBS name
    {2, kAny, nullptr, Back::kAsRead},  // sysop's first name
    {3, kAny, nullptr, Back::kAsRead},  // sysop's last name
    {4, kAny, [](const LineValue& l, CallerInfo& i, DropFile&) { i.ComPort = PortNumber(l.text); },
     Back::kAsRead},
    {5, Needed("the caller's rate in bps, 0 for a caller at the local console"),
     [](const LineValue& l, CallerInfo& i, DropFile&) { i.CallerBps = i.LockedBps = Long(l); },
     Back::kAsRead},  // rate, "38400 BAUD,N,8,1"
    {6, kAny, nullptr, Back::kAsRead},  // network type
    // The first and last name, held in real_name and alias until every
    // line is read and the host is known.
    {7, kAny, [](const LineValue& l, CallerInfo&, DropFile& d) { d.real_name = Trimmed(l.text); },
     Back::kAsRead, Detail::kName},  // first name
    {8, kAny, [](const LineValue& l, CallerInfo&, DropFile& d) { d.alias = Trimmed(l.text); },
     Back::kAsRead, Detail::kName},  // last name
    {9, kAny, [](const LineValue& l, CallerInfo& i, DropFile&) { i.FromText = l.text; },
     Back::kAsRead, Detail::kFrom},
    {10, kAny,
     [](const LineValue& l, CallerInfo& i, DropFile&) {
       i.Ansi = l.number.value == 1 || l.number.value == 2;
     },
     Back::kAsRead},  // graphics: 0 ASCII, 1 or 2 ANSI
    {11, Needed("the security level"), [](const LineValue& l, CallerInfo& i, DropFile&) { i.SecurityLevel = Word(l); },
     Back::kAsRead, Detail::kSecurityLevel},
    {12, Needed("the minutes left"),
     [](const LineValue& l, CallerInfo& i, DropFile& d) { SetMinutesLeft(i, d, l.number.value); },
     Back::kMinutesLeft, Detail::kTimeLimit, kEnigmaMakesItUp},
    {13, kAny, nullptr, Back::kAsRead},  // FOSSIL
};

// CHAIN.TXT, 30 lines and more, as WWIV and Synchronet write it.
const LineRule kChainTxt[] = {
    {1, kAny, UserNumber, Back::kAsRead},
    {2, kAny, [](const LineValue& l, CallerInfo&, DropFile& d) { d.alias = l.text; },
     Back::kAsRead, Detail::kName},
    {3, kAny, [](const LineValue& l, CallerInfo&, DropFile& d) { d.real_name = l.text; },
     Back::kAsRead, Detail::kName},
    {4, kAny, nullptr, Back::kAsRead},  // call sign
    {5, kAny, nullptr, Back::kAsRead},  // age
    {6, kAny, nullptr, Back::kAsRead},  // sex
    {7, kAny,
     [](const LineValue& l, CallerInfo& i, DropFile&) { i.ByteAllowance = Long(l); },
     Back::kAsRead},  // gold (Synchronet: the credits in bytes; a game figure elsewhere)
    {8, kAny, nullptr, Back::kAsRead},  // last on
    {9, kAny, nullptr, Back::kAsRead},  // columns
    {10, kAny, nullptr, Back::kAsRead},  // lines
    {11, Needed("the security level"), [](const LineValue& l, CallerInfo& i, DropFile&) { i.SecurityLevel = Word(l); },
     Back::kAsRead, Detail::kSecurityLevel},
    {12, kAny, nullptr, Back::kAsRead},  // co-sysop
    {13, kAny, nullptr, Back::kAsRead},  // sysop
    {14, kAny, [](const LineValue& l, CallerInfo& i, DropFile&) { i.Ansi = l.number.value == 1; },
     Back::kAsRead},
    {15, kAny, nullptr, Back::kAsRead},  // remote
    {16, Needed("the seconds left"),
     [](const LineValue& l, CallerInfo& i, DropFile& d) {
       int64_t seconds = std::max<int64_t>(l.number.value, 0);
       SetMinutesLeft(i, d, seconds / 60);
       i.ExtraSeconds = static_cast<int32_t>(seconds % 60);
     },
     Back::kSecondsLeft, Detail::kTimeLimit},  // seconds left ("3600.00")
    {17, kAny, nullptr, Back::kAsRead},  // gfiles directory
    {18, kAny, nullptr, Back::kAsRead},  // data directory
    {19, kAny, nullptr, Back::kAsRead},  // log name
    // A rate that is not a number ("KB", the local keyboard) is 0: local.
    {20, kAny, [](const LineValue& l, CallerInfo& i, DropFile&) { i.CallerBps = Long(l); },
     Back::kAsRead},
    {21, kAny, [](const LineValue& l, CallerInfo& i, DropFile&) { i.ComPort = Word(l); },
     Back::kAsRead},
    {22, kAny, nullptr, Back::kAsRead},  // system name
    {23, kAny, nullptr, Back::kAsRead},  // sysop's name
    {24, kAny, nullptr, Back::kAsRead},  // logon second
    {25, kAny, nullptr, Back::kAsRead},  // seconds on
    {26, kAny, nullptr, Back::kAsRead},  // kilobytes uploaded
    {27, kAny, [](const LineValue& l, CallerInfo& i, DropFile&) { i.Uploads = Word(l); },
     Back::kAsRead},
    {28, kAny, nullptr, Back::kAsRead},  // kilobytes downloaded
    {29, kAny, [](const LineValue& l, CallerInfo& i, DropFile&) { i.Downloads = Word(l); },
     Back::kAsRead},
    {30, kAny, nullptr, Back::kAsRead},  // parity, 8N1
    {31, kAny,
     [](const LineValue& l, CallerInfo& i, DropFile&) { i.LockedBps = l.number.value > 0 ? Long(l) : 0; },
     Back::kAsRead},  // COM port rate
    // 32 and on: network node, flags: kept.
};

std::span<const LineRule> RulesOf(DropFormat format) {
  switch (format) {
    case DropFormat::kDoorSys:
      return kDoorSys;
    case DropFormat::kDoor32Sys:
      return kDoor32Sys;
    case DropFormat::kDorInfo:
      return kDorInfo;
    case DropFormat::kChainTxt:
      return kChainTxt;
    case DropFormat::kSfDoors:
      break;
  }
  return {};
}

// Reads every line the format's table names; the first number line the
// door needs that holds none is the format error.
std::optional<int> ReadLines(std::span<const LineRule> rules, const std::vector<std::string>& lines,
                             CallerInfo& info, DropFile& drop) {
  std::optional<int> error;
  for (const LineRule& rule : rules) {
    LineValue value;
    if (rule.line <= static_cast<int>(lines.size())) value.text = CutText(lines[rule.line - 1]);
    std::optional<WholeNumber> n = LeadingWholeNumber(value.text);
    if (!n && rule.need.needed() && !Trimmed(value.text).empty() && !error) error = rule.line;
    value.has_number = n.has_value();
    if (n) value.number = *n;
    if (rule.read) rule.read(value, info, drop);
  }
  return error;
}

// What the display files' codes may show: the details a line of the
// format gives, unless the host made its value up.
Details GivenDetails(std::span<const LineRule> rules, const std::vector<std::string>& lines,
                     Host host) {
  Details given;
  for (const LineRule& rule : rules) {
    if (!rule.shows) continue;
    const std::string text =
        rule.line <= static_cast<int>(lines.size()) ? Trimmed(lines[rule.line - 1]) : std::string();
    const bool made_up =
        rule.made_up.host == host && (rule.made_up.when.empty() || text == rule.made_up.when);
    if (!made_up) given.set(static_cast<std::size_t>(*rule.shows));
  }
  return given;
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
  info.SysopNext = false;
  info.CallerRate = true;
  info.ErrorCorrect = false;
  info.Rip = false;
  info.LogonSeconds = now_seconds;
  info.ExtraSeconds = 0;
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
      std::optional<WholeNumber> node = LeadingWholeNumber(name.substr(digits));
      if (node && node->value >= 1 && node->value <= 65535) return static_cast<uint16_t>(node->value);
    }
    dir = DirectoryOf(dir);
  }
  return 1;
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
  std::optional<WholeNumber> node = ParseWholeNumber(n);
  return node && node->value >= 1 && node->value <= 65535 && n[0] != '+' && n[0] != '-'
             ? static_cast<uint16_t>(node->value)
             : 1;
}

// What a format gives only from several lines, or from none. ENiGMA
// keeps its users by the alias, the name it shows and keeps unique, and
// writes it in every format: there UNAME=AUTO takes the alias whatever the
// file, so that a caller keeps one account whichever drop file the door
// entry names.
void FinishDoorSys(const HostSettings& settings, CallerInfo& info, DropFile& drop) {
  drop.bytes_known = true;
  const bool enigma = drop.host == Host::kEnigma;
  info.UserName =
      ChosenName(settings.UNAME, enigma ? drop.alias : drop.real_name, drop.real_name, drop.alias);
  info.GreetingName = info.UserName;
  // Line 10, the full name, was the account's name there too.
  if (enigma) {
    drop.earlier_name = ChosenName(settings.UNAME, drop.real_name, drop.real_name, drop.alias);
  }
}

void FinishDoor32Sys(const HostSettings& settings, CallerInfo& info, DropFile& drop) {
  info.ComPort = 1;
  // WWIV writes the seconds left on the minutes line.
  if (StartsWithNoCase(drop.bbs_id, "WWIV")) SetMinutesLeft(info, drop, drop.minutes_left / 60);
  info.UserName = ChosenName(settings.UNAME, drop.alias, drop.real_name, drop.alias);
  info.GreetingName = info.UserName;
  if (drop.host == Host::kEnigma) drop.earlier_name = info.UserName;
}

void FinishDorInfo(const HostSettings& settings, CallerInfo& info, DropFile& drop,
                   const std::string& path) {
  std::string first = drop.real_name;
  std::string last = drop.alias;
  if (UpperCase(last) == "NLN") last.clear();  // "no last name", as some hosts write it
  if (drop.host == Host::kEnigma) {
    // ENiGMA writes the alias up to its first blank on both lines, and no
    // real name: that word is all there is to key the account by.
    drop.alias = first;
    drop.real_name.clear();
    drop.earlier_name = last.empty() || last == first ? first : first + " " + last;
  } else {
    drop.real_name = last.empty() ? first : first + " " + last;
    drop.alias = drop.real_name;
  }
  info.NodeNumber = DorInfoNode(path, drop.host);
  info.UserName = ChosenName(settings.UNAME, drop.alias, drop.real_name, drop.alias);
  info.GreetingName = info.UserName;
}

void FinishChainTxt(const HostSettings& settings, CallerInfo& info, DropFile& drop,
                    const std::string& path) {
  // Synchronet's "gold" is the caller's credits, in bytes; elsewhere it is
  // no byte figure.
  if (drop.host == Host::kSynchronet) {
    drop.bytes_known = true;
  } else {
    info.ByteAllowance = 0;
  }
  if (info.LockedBps <= 0) info.LockedBps = info.CallerBps;
  info.NodeNumber = NodeFromDirectory(path);
  info.UserName = ChosenName(settings.UNAME, drop.alias, drop.real_name, drop.alias);
  info.GreetingName = info.UserName;
}

// The time-left lines as written back.
int64_t Shown(int64_t value) { return std::clamp<int64_t>(value, 0, 32767); }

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

std::optional<std::string_view> NeededField(DropFormat format, int line) {
  for (const LineRule& rule : RulesOf(format)) {
    if (rule.line == line && rule.need.needed()) return rule.need.field;
  }
  return std::nullopt;
}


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
    info = CallerInfo{};
    if (auto error = ParseDoorFile(std::move(data), load == DropFileLoad::kReadFailed, path, info,
                                   drop.lines))
      return error;
    drop.real_name = info.UserName;
    drop.alias = info.UserName;
    drop.minutes_left = info.TimeLimitMinutes;
    // Synchronet writes the caller's number in its user file on line 1.
    if (std::optional<WholeNumber> n = ParseWholeNumber(drop.lines[0])) drop.user_number = n->value;
    // An older Synchronet wrote these two fixed values instead of the
    // caller's credits and the bytes downloaded today.
    drop.bytes_known = !(info.ByteAllowance == 100000 && info.BytesUsed == 0);
    FindHost(settings, drop);
    // Synchronet writes the caller's password on line 3: a secret the
    // door keeps for the rewrite and never shows, not even to its owner
    // (the sysop's screen mirrors the caller's).
    if (drop.host == Host::kSynchronet)
      info.Given.reset(static_cast<std::size_t>(Detail::kLine3));
    drop.start = info;
    return std::nullopt;
  }

  if (load == DropFileLoad::kReadFailed) return FormatErrorAt(StruckLine(data), path);
  drop.lines = SplitLines(data, drop.line_end);

  info = CallerInfo{};
  CommonDefaults(info, path, now_seconds);
  const std::span<const LineRule> rules = RulesOf(drop.format);
  if (std::optional<int> line = ReadLines(rules, drop.lines, info, drop))
    return FormatErrorAt(*line, path);
  // Only DOOR32.SYS names its host inside the file.
  FindHost(settings, drop);
  info.Given = GivenDetails(rules, drop.lines, drop.host);
  switch (drop.format) {
    case DropFormat::kDoorSys:
      FinishDoorSys(settings, info, drop);
      break;
    case DropFormat::kDoor32Sys:
      FinishDoor32Sys(settings, info, drop);
      break;
    case DropFormat::kDorInfo:
      FinishDorInfo(settings, info, drop, path);
      break;
    case DropFormat::kChainTxt:
      FinishChainTxt(settings, info, drop, path);
      break;
    case DropFormat::kSfDoors:
      break;
  }
  if (drop.earlier_name) drop.earlier_name = CutText(*drop.earlier_name);
  info.UserName = CutText(info.UserName);
  info.GreetingName = CutText(info.GreetingName);
  drop.start = info;
  return std::nullopt;
}

int64_t KilobytesTaken(int64_t bytes) {
  if (bytes <= 0) return -((-bytes) / 1024);
  return (bytes + 1023) / 1024;
}

std::string RewriteDropFile(const DropFile& drop, const CallerInfo& now, int64_t minute_change,
                            int64_t seconds_left) {
  if (drop.format == DropFormat::kSfDoors) return FormatDoorFile(drop.lines, drop.start, now);
  std::vector<std::string> lines = drop.lines;
  const int64_t seconds = std::max<int64_t>(seconds_left, 0);
  for (const LineRule& rule : RulesOf(drop.format)) {
    std::optional<std::string> text;
    switch (rule.back) {
      case Back::kAsRead:
        break;
      case Back::kSecondsLeft:
        text = IntToText(Shown(seconds));
        break;
      case Back::kMinutesLeft:
        text = IntToText(Shown(seconds / 60));
        break;
      case Back::kDoor32Left:
        // WWIV hands DOOR32.SYS time left in seconds on the minutes line.
        text = IntToText(drop.host == Host::kWwiv ? seconds : seconds / 60);
        break;
      case Back::kKilobytesUsed:
        if (now.BytesUsed != drop.start.BytesUsed) {
          int64_t kilobytes = KilobytesTaken(now.BytesUsed);
          // Synchronet takes only what line 30 x 1024 is above the bytes
          // it counted today: a line below what it wrote moves nothing.
          if (drop.host == Host::kSynchronet) kilobytes = std::max(kilobytes, drop.kilobytes_today);
          text = IntToText(kilobytes);
        }
        break;
      case Back::kMinuteBank: {
        // The bank the host's user file gives is the exact one; line 42
        // shows it only up to 32767, and the host sets the bank from the
        // line as written back.
        std::optional<int64_t> bank = drop.minute_bank;
        if (bank && drop.host_user) {
          bank = static_cast<int64_t>(std::min<uint64_t>(drop.host_user->minute_bank, UINT32_MAX));
        }
        if (bank && (minute_change != 0 || (drop.host_user && drop.minute_bank != bank))) {
          text = IntToText(std::max<int64_t>(*bank + minute_change, 0));
        }
        break;
      }
    }
    if (!text) continue;
    if (static_cast<int>(lines.size()) < rule.line) lines.resize(rule.line);
    lines[rule.line - 1] = *text;
  }
  std::string file;
  for (const std::string& line : lines) file += line + drop.line_end;
  return file;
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
