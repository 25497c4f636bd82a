// The output layer. A text reaches the caller's line in one write and the
// local screen model in the same order; colour changes and screen clears
// reach the caller only as ANSI sequences, and only in ANSI mode.
#include "term/screen/output.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

#include "storage/text_file.h"
#include "term/screen/ansi.h"
#include "term/screen/display_text.h"
#include "util/dos_error.h"
#include "util/dos_path.h"
#include "util/safe_open.h"
#include "util/text.h"

namespace kavro {
namespace {

constexpr char kEsc = 27;
constexpr size_t kDisplayBlock = 64 * 1024;

void ToLine(Terminal& term, std::string_view bytes) {
  // A line that is gone refuses the text; the carrier test notices the loss.
  if (!term.out.LocalMode && term.line) term.line->Send(bytes);
}

void RecordLastOutput(Terminal& term, std::string_view text) {
  if (text.empty() || text.front() == kEsc) return;
  std::string& last = term.out.LastOutputLine;
  last.append(text.substr(0, kMaxText - std::min(last.size(), kMaxText)));
}

// The "CON" device of the local console: display files are rendered as ANSI
// in ANSI mode and written straight to the screen otherwise.
void ToConsoleDevice(Terminal& term, std::string_view text) {
  if (!term.out.AnsiMode) {
    term.console.screen().Write(text);
    return;
  }
  if (!term.out.con_device)
    term.out.con_device = std::make_shared<AnsiInterpreter>(term.console.screen());
  term.out.con_device->Feed(text);
}

// The caller's bytes for part of a display file go out as they are; on the
// local screen each line's text goes to the console device and its line
// end (the LF CR at each of `line_ends`) to the standard screen, as a
// SendDisplayText and a NewLine would.
void SendDisplayBytes(Terminal& term, std::string_view bytes, const std::vector<size_t>* line_ends) {
  if (bytes.empty()) return;
  ToLine(term, bytes);
  if (line_ends == nullptr) return;
  size_t at = 0;
  for (size_t end : *line_ends) {
    ToConsoleDevice(term, bytes.substr(at, end - at));
    term.console.screen().Write(bytes.substr(end, 2));
    at = end + 2;
  }
  ToConsoleDevice(term, bytes.substr(at));
}

// Every line of an open display file, then the file closed. The file is
// read straight through in large blocks, each turned into the caller's
// bytes in one pass and sent as one text. A read that fails inside the
// file is an input/output error nothing handles; reading ends at the cap
// every text file of the door has, as the text-file driver's does. The
// local screen is left out when no one will look at it again.
void SendDisplayLines(Terminal& term, SharedTextFile& file) {
  const bool mirrored = !term.out.LocalEchoOff && term.console.ScreenWatched();
  std::vector<size_t> line_ends;
  std::vector<size_t>* const ends = mirrored ? &line_ends : nullptr;
  DisplayText text(term.caller);
  std::string block(kDisplayBlock, '\0');
  std::string out;
  out.reserve(kDisplayBlock + kDisplayBlock / 4);
  size_t total = 0;
  int read_error = 0;
  for (bool more = true; more;) {
    ssize_t n;
    do {
      n = read(file.handle(), block.data(), block.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) read_error = DosErrorFromErrno(errno, IoOp::kRead);
    if (n <= 0) break;
    total += static_cast<size_t>(n);
    if (total > kOutsideFileCap) break;
    out.clear();
    line_ends.clear();
    more = text.Feed(std::string_view(block.data(), static_cast<size_t>(n)), out, ends);
    SendDisplayBytes(term, out, ends);
  }
  out.clear();
  line_ends.clear();
  text.Finish(out, ends);
  SendDisplayBytes(term, out, ends);
  if (text.lines() > 0) term.out.LastOutputLine.clear();
  (void)file.Close();  // a reader's close reports nothing
  if (read_error != 0) RunTimeError(term.console, read_error);
}

}  // namespace

void SendText(Terminal& term, std::string_view text) {
  if (text.empty()) return;
  ToLine(term, text);
  if (!term.out.LocalEchoOff) term.console.screen().Write(text);
  RecordLastOutput(term, text);
}

void SendDisplayText(Terminal& term, std::string_view text) {
  if (text.empty()) return;
  ToLine(term, text);
  if (!term.out.LocalEchoOff) ToConsoleDevice(term, text);
}

void NewLine(Terminal& term) {
  SendText(term, "\n\r");
  term.out.LastOutputLine.clear();
}

void DisplayNewLine(Terminal& term) { SendDisplayText(term, "\n\r"); }

// A line and its line end leave in one write, as SendText and NewLine
// would send them.
void PrintLine(Terminal& term, std::string_view text) {
  std::string line(text);
  line += "\n\r";
  SendText(term, line);
  term.out.LastOutputLine.clear();
}

void DisplayPrintLine(Terminal& term, std::string_view text) {
  std::string line(text);
  line += "\n\r";
  SendDisplayText(term, line);
}

std::string ColorCode(const Terminal& term, int colour) {
  static constexpr std::array<const char*, 16> kSequences = {
      "[0;30m", "[0;34m", "[0;32m", "[0;36m", "[0;31m", "[0;35m", "[0;33m", "[0;37m",
      "[1;30m", "[1;34m", "[1;32m", "[1;36m", "[1;31m", "[1;35m", "[1;33m", "[1;37m"};
  if (!term.out.AnsiMode || colour < 0 || colour > 15) return "";
  return std::string(1, kEsc) + kSequences[colour];
}

void SetColor(Terminal& term, int colour) {
  bool echo_off = term.out.LocalEchoOff;
  term.out.LocalEchoOff = true;
  SendText(term, ColorCode(term, colour));
  if (term.out.AnsiMode) term.console.screen().SetTextColor(colour);
  term.out.LocalEchoOff = echo_off;
}

void ClearScreen(Terminal& term) {
  bool echo_off = term.out.LocalEchoOff;
  term.out.LocalEchoOff = true;
  if (term.out.AnsiMode) {
    SendText(term, std::string(1, kEsc) + "[2J");
    term.console.screen().ClearWindow();
  }
  term.out.LocalEchoOff = echo_off;
}

void SwitchLocalConsole(Terminal& term) {
  term.out.AnsiMode = !term.out.AnsiMode;
  term.out.con_device.reset();
}

void ShowRipScreen(Terminal& term, std::string_view base_name) {
  if (!term.out.RipMode) return;
  std::string path = term.settings.FPATH + std::string(base_name) + ".RIP";
  if (!FileExists(path)) return;
  SharedTextFile file;
  // Display files are the sysop's and only read: a link to them is theirs.
  file.AssignShared(path, FinalLink::kFollowed);
  if (file.OpenRead() != 0) return;
  term.out.LocalEchoOff = true;
  SendDisplayLines(term, file);
  term.out.LocalEchoOff = false;
  LocalLine(term,
            "\xFE Transmitted " + UpperCase(term.settings.FPATH + std::string(base_name)) + ".RIP");
}

bool SendDisplayFile(Terminal& term, std::string_view base_name) {
  std::string base = term.settings.FPATH + std::string(base_name);
  std::string path = base + (term.out.AnsiMode ? ".ANS" : ".BBS");
  if (term.out.RipMode && FileExists(base + ".RIP")) path = base + ".RIP";
  SharedTextFile file;
  // Display files are the sysop's and only read: a link to them is theirs.
  file.AssignShared(path, FinalLink::kFollowed);
  if (file.OpenRead() != 0) return false;
  SendDisplayLines(term, file);
  return true;
}

void LocalText(Terminal& term, std::string_view text) { term.console.LocalText(text); }

void LocalLine(Terminal& term, std::string_view text, LocalKind kind) {
  term.console.LocalLine(text, kind);
}

}  // namespace kavro
