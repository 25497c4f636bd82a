// The output layer. A text reaches the caller's line in one write and the
// local screen model in the same order; colour changes and screen clears
// reach the caller only as ANSI sequences, and only in ANSI mode.
#include "term/output.h"

#include <array>

#include "core/program_end.h"
#include "storage/shared_file.h"
#include "term/ansi.h"
#include "term/input.h"
#include "term/sysop_console.h"
#include "util/dos_path.h"
#include "util/text.h"

namespace kavro {
namespace {

constexpr char kEsc = 27;

void ToLine(Visit& visit, std::string_view bytes) {
  // A line that is gone refuses the text; the carrier test notices the loss.
  if (!visit.out.LocalMode && visit.line) visit.line->Send(bytes);
}

void RecordLastOutput(Visit& visit, std::string_view text) {
  if (text.empty() || text.front() == kEsc) return;
  std::string& last = visit.out.LastOutputLine;
  last.append(text.substr(0, kMaxText - std::min(last.size(), kMaxText)));
}

// The "CON" device of the local console: display files are rendered as ANSI
// in ANSI mode and written straight to the screen otherwise.
void ToConsoleDevice(Visit& visit, std::string_view text) {
  if (!visit.out.AnsiMode) {
    visit.console.screen().Write(text);
    return;
  }
  if (!visit.out.con_device)
    visit.out.con_device = std::make_shared<AnsiInterpreter>(visit.console.screen());
  visit.out.con_device->Feed(text);
}

std::string Substitute(const Visit& visit, std::string_view line) {
  const CallerInfo& c = visit.caller;
  std::string out;
  out.reserve(line.size());
  for (char ch : line) {
    switch (static_cast<uint8_t>(ch)) {
      case 4: out += c.GreetingName; break;
      case 6: out += c.FromText; break;
      case 17: out += IntToText(c.TimeLimitMinutes); break;
      case 18: out += c.Line31Text; break;
      case 20: out += c.Line3Text; break;
      case 22: out += c.UserName; break;
      case 25: out += IntToText(c.SecurityLevel); break;
      default: out += ch;
    }
  }
  return out;
}

// A display-file line and its line end go to the caller in one write; the
// line is mirrored on the console device (unless echo is off), the line end
// on the standard screen, as a SendDisplayText and a NewLine would.
void SendDisplayLine(Visit& visit, std::string_view line) {
  std::string text = Substitute(visit, line);
  ToLine(visit, text + "\n\r");
  if (!visit.out.LocalEchoOff) {
    ToConsoleDevice(visit, text);
    visit.console.screen().Write("\n\r");
  }
  visit.out.LastOutputLine.clear();
}

// Every line of an open display file, then the file closed. A read that
// fails inside the file is an input/output error nothing handles.
void SendDisplayLines(Visit& visit, SharedTextFile& file) {
  std::string line;
  while (file.ReadLine(line)) SendDisplayLine(visit, line);
  const int read_error = file.read_error();
  file.Close();
  if (read_error != 0) RunTimeError(visit, read_error);
}

}  // namespace

void SendText(Visit& visit, std::string_view text) {
  if (text.empty()) return;
  ToLine(visit, text);
  if (!visit.out.LocalEchoOff) visit.console.screen().Write(text);
  RecordLastOutput(visit, text);
}

void SendDisplayText(Visit& visit, std::string_view text) {
  if (text.empty()) return;
  ToLine(visit, text);
  if (!visit.out.LocalEchoOff) ToConsoleDevice(visit, text);
}

void NewLine(Visit& visit) {
  SendText(visit, "\n\r");
  visit.out.LastOutputLine.clear();
}

void DisplayNewLine(Visit& visit) { SendDisplayText(visit, "\n\r"); }

// A line and its line end leave in one write, as SendText and NewLine
// would send them.
void PrintLine(Visit& visit, std::string_view text) {
  std::string line(text);
  line += "\n\r";
  SendText(visit, line);
  visit.out.LastOutputLine.clear();
}

void DisplayPrintLine(Visit& visit, std::string_view text) {
  std::string line(text);
  line += "\n\r";
  SendDisplayText(visit, line);
}

std::string ColorCode(const Visit& visit, int colour) {
  static constexpr std::array<const char*, 16> kSequences = {
      "[0;30m", "[0;34m", "[0;32m", "[0;36m", "[0;31m", "[0;35m", "[0;33m", "[0;37m",
      "[1;30m", "[1;34m", "[1;32m", "[1;36m", "[1;31m", "[1;35m", "[1;33m", "[1;37m"};
  if (!visit.out.AnsiMode || colour < 0 || colour > 15) return "";
  return std::string(1, kEsc) + kSequences[colour];
}

void SetColor(Visit& visit, int colour) {
  bool echo_off = visit.out.LocalEchoOff;
  visit.out.LocalEchoOff = true;
  SendText(visit, ColorCode(visit, colour));
  if (visit.out.AnsiMode) visit.console.screen().SetTextColor(colour);
  visit.out.LocalEchoOff = echo_off;
}

void ClearScreen(Visit& visit) {
  bool echo_off = visit.out.LocalEchoOff;
  visit.out.LocalEchoOff = true;
  if (visit.out.AnsiMode) {
    SendText(visit, std::string(1, kEsc) + "[2J");
    visit.console.screen().ClearWindow();
  }
  visit.out.LocalEchoOff = echo_off;
}

void SwitchLocalConsole(Visit& visit) {
  visit.out.AnsiMode = !visit.out.AnsiMode;
  visit.out.con_device.reset();
}

void ShowRipScreen(Visit& visit, std::string_view base_name) {
  if (!visit.out.RipMode) return;
  std::string path = visit.settings.FPATH + std::string(base_name) + ".RIP";
  if (!FileExists(path)) return;
  SharedTextFile file;
  file.AssignShared(path);
  if (file.OpenRead() != 0) return;
  visit.out.LocalEchoOff = true;
  SendDisplayLines(visit, file);
  visit.out.LocalEchoOff = false;
  LocalLine(visit, "\xFE Transmitted " + UpperCase(visit.settings.FPATH + std::string(base_name)) +
                       ".RIP");
}

void ShowDisplayFile(Visit& visit, std::string_view base_name) {
  std::string base = visit.settings.FPATH + std::string(base_name);
  std::string path = base + (visit.out.AnsiMode ? ".ANS" : ".BBS");
  if (visit.out.RipMode && FileExists(base + ".RIP")) path = base + ".RIP";
  SharedTextFile file;
  file.AssignShared(path);
  if (file.OpenRead() != 0) return;
  SendDisplayLines(visit, file);
  if (visit.StatusShown) {
    ShowStatusLine(visit);
    RefreshStatusBar(visit);
  }
  PressEnter(visit);
}

void LocalText(Visit& visit, std::string_view text) {
  visit.console.screen().Write(text);
  visit.out.local_pending.append(text);
}

void LocalLine(Visit& visit, std::string_view text) {
  LocalText(visit, text);
  visit.console.screen().Write("\r\n");
  visit.console.LocalOnlyLine(visit.out.local_pending);
  visit.out.local_pending.clear();
}

}  // namespace kavro
