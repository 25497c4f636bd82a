// The status window on rows 1-4 of the local screen: the caller's figures
// on the sysop's screen model, and the hot keys' help over it. It draws on
// the screen model alone; nothing here reaches the caller.
#include "term/console/status_window.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "seams/screen.h"
#include "util/text.h"
#include "util/visible_text.h"

namespace kavro {
namespace {

constexpr uint8_t kLabelAttr = 0x1F;  // white on blue: labels, frame, bottom row
constexpr uint8_t kValueAttr = 0x1E;  // yellow on blue: the caller's figures
constexpr int kStatusRows = 4;
constexpr int kOutputTop = kStatusRows + 1;

constexpr std::string_view kLineEnd = "\r\n";

// The label rows, spaced so that each value lands right after its label.
const std::string kLabelRow1 = " Name:" + std::string(30, ' ') + "#" + std::string(10, ' ') +
                               "Security:" + std::string(9, ' ') + "Time On:";
const std::string kLabelRow2 =
    " From:" + std::string(41, ' ') + "DTE Lock:" + std::string(7, ' ') + "Time Left:";
const std::string kLabelRow3 = std::string(26, ' ') + "BPS:" + std::string(18, ' ') +
                               "Uploads:" + std::string(7, ' ') + "Downloads:";
// Code page 437: a double line between single-line corners.
const std::string kFrameRow = "\xD4" + std::string(78, '\xCD') + "\xBE";

constexpr std::string_view kHelpRow1 =
    " Alt-C..Chat with user    F6..Take 5 Minutes from user    Alt-S..Sysop Next";
constexpr std::string_view kHelpRow2 =
    " Alt-J..Jump to Dos       F7..Give 5 Minutes to user      Alt-X..Quick Exit";

void SetFullScreen(Screen& s) { s.SetWindow(1, 1, Screen::kCols, Screen::kRows); }
void SetOutputWindow(Screen& s) { s.SetWindow(1, kOutputTop, Screen::kCols, Screen::kRows); }

// Cursor (window-relative) and attribute, as a save around a drawing.
struct CursorMark {
  int x;
  int y;
  uint8_t attr;
};

CursorMark MarkCursor(const Screen& s) { return {s.WhereX(), s.WhereY(), s.Attr()}; }

void PutAt(Screen& s, int col, int row, std::string_view text) {
  s.GotoXY(col, row);
  s.Write(text);
}

std::string PadRight(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

void ShowStatusLine(Terminal& term) {
  Screen& s = term.console.screen();
  term.StatusShown = true;
  const CursorMark mark = MarkCursor(s);
  const int screen_row = mark.y + s.WindowTop() - 1;

  s.SetWindow(1, 1, Screen::kCols, kStatusRows);
  s.SetAttr(kLabelAttr);
  s.ClearWindow();
  for (const std::string* row : {&kLabelRow1, &kLabelRow2, &kLabelRow3}) {
    s.Write(*row);
    s.Write(kLineEnd);
  }
  // One row more than the status window, so that the frame's last column
  // moves the cursor down instead of scrolling the window.
  s.SetWindow(1, 1, Screen::kCols, kOutputTop);
  PutAt(s, 1, kStatusRows, kFrameRow);

  // The cursor stays at the same place on the screen unless the status
  // window now covers it.
  SetOutputWindow(s);
  s.GotoXY(1, 1);
  if (screen_row > kStatusRows) s.GotoXY(mark.x, screen_row - kStatusRows);
  s.SetAttr(mark.attr);
}

void DrawStatusFigures(Terminal& term, const TimeFigures& time) {
  if (!term.StatusShown) return;
  const CallerInfo& c = term.caller;
  Screen& s = term.console.screen();
  const CursorMark mark = MarkCursor(s);

  s.SetWindow(1, 1, Screen::kCols, kStatusRows);
  s.SetAttr(kValueAttr);
  // The drop file's texts are shown with their control characters as
  // escapes: a line end or an escape sequence in a name must not move the
  // cursor out of its field or reach the sysop's terminal.
  PutAt(s, 8, 1, VisibleText(c.UserName));
  PutAt(s, 8, 2, VisibleText(c.FromText));
  PutAt(s, 38, 1, IntToText(c.RecordNumber + 1));
  PutAt(s, 58, 1, IntToText(c.SecurityLevel) + "   ");
  PutAt(s, 58, 2, c.CallerRate ? "None" : IntToText(c.LockedBps));
  std::string bps = c.CallerBps == 0 ? "N/A" : IntToText(c.CallerBps);
  if (c.ErrorCorrect) bps += "/EC";
  PutAt(s, 32, 3, bps);
  PutAt(s, 58, 3, IntToText(c.Uploads));
  PutAt(s, 75, 3, IntToText(c.Downloads));
  PutAt(s, 75, 1, PadRight(IntToText(time.used / 60), 6));
  PutAt(s, 75, 2, PadRight(IntToText(time.left / 60), 6));

  // The bottom row is written like the frame, one row more than the window
  // and cut at the last column, so that a long text on it cannot scroll the
  // status window.
  s.SetWindow(1, 1, Screen::kCols, kOutputTop);
  s.SetAttr(kLabelAttr);
  auto put_bottom = [&s](int col, std::string text) {
    const std::size_t room = static_cast<std::size_t>(Screen::kCols - col + 1);
    if (text.size() > room) text.resize(room);
    PutAt(s, col, kStatusRows, text);
  };
  put_bottom(3, "[ KAVRO (2.10/RIP) ]");
  put_bottom(33, !term.out.AnsiMode ? "[ ASCII Used ]"
                 : term.out.RipMode ? "[ RIP Used ]"
                                    : "[ ANSI Used ]");
  if (c.SysopNext) put_bottom(48, "[ SYSOP NEXT ]");
  put_bottom(63, "[ " + VisibleText(c.Line31Text) + " ]");

  SetOutputWindow(s);
  s.GotoXY(mark.x, mark.y);
  s.SetAttr(mark.attr);
}

void HideStatusLine(Terminal& term) {
  if (!term.StatusShown) return;
  term.StatusShown = false;
  Screen& s = term.console.screen();
  const CursorMark mark = MarkCursor(s);
  const int screen_row = mark.y + s.WindowTop() - 1;
  SetFullScreen(s);
  s.GotoXY(mark.x, screen_row);
  s.SetAttr(mark.attr);
}

void DrawHotKeyHelp(Terminal& term) {
  if (term.StatusShown) {
    Screen& s = term.console.screen();
    const CursorMark mark = MarkCursor(s);
    s.SetWindow(1, 1, Screen::kCols, kStatusRows - 1);
    s.SetAttr(kLabelAttr);
    s.ClearWindow();
    for (std::string_view row : {kHelpRow1, kHelpRow2}) {
      s.Write(row);
      s.Write(kLineEnd);
    }
    term.console.Present();
    term.clock.SleepMs(2000);
    SetOutputWindow(s);
    s.GotoXY(mark.x, mark.y);
    s.SetAttr(mark.attr);
    ShowStatusLine(term);  // paints the labels over the help
  }
}

}  // namespace kavro
