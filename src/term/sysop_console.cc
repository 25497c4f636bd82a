// The sysop console: the status window on rows 1-4 of the local screen, the
// hot keys of the local keyboard, the chat with the caller and the shell.
// Everything here runs between two key reads of whatever prompt is active.
#include "term/sysop_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <optional>
#include <string>
#include <string_view>

#include "seams/screen.h"
#include "term/bbs_gate.h"
#include "term/input.h"
#include "term/output.h"
#include "util/stop_signals.h"
#include "util/text.h"
#include "util/visible_text.h"
#include "util/wait_tick.h"

namespace kavro {
namespace {

constexpr uint8_t kLabelAttr = 0x1F;  // white on blue: labels, frame, bottom row
constexpr uint8_t kValueAttr = 0x1E;  // yellow on blue: the caller's figures
constexpr int kStatusRows = 4;
constexpr int kOutputTop = kStatusRows + 1;

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kCtrlX = 24;
// A chat line longer than this is broken before the next character.
constexpr std::size_t kChatWidth = 75;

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

// F6 and F7: no limit either way; the figure wraps as the door file's
// signed 32-bit field would.
void AdjustExtraSeconds(Terminal& term, int32_t delta) {
  term.caller.ExtraSeconds = static_cast<int32_t>(static_cast<uint32_t>(term.caller.ExtraSeconds) +
                                                  static_cast<uint32_t>(delta));
  ResetTimeWindow(term);
  RefreshStatusBar(term);
}

void SysopNext(Terminal& term) { term.caller.SysopNext = true; }
void QuickExit(Terminal& term) { term.ExitNow = true; }
void ChatUnlessChatting(Terminal& term) {
  if (!term.InChat) SysopChat(term);
}
// The sysop's five minutes go through the host like the caller's own: a
// host that cannot take them back refuses them, on the sysop's screen only.
void AdjustIfTheHostTakesIt(Terminal& term, BbsDirection direction, int32_t delta) {
  if (std::optional<std::string> refusal = BbsRefusalNow(term, direction, 5)) {
    LocalLine(term, *refusal);
    return;
  }
  AdjustExtraSeconds(term, delta);
}
void TakeFiveMinutes(Terminal& term) {
  AdjustIfTheHostTakesIt(term, BbsDirection::kTimeDeposit, -300);
}
void GiveFiveMinutes(Terminal& term) {
  AdjustIfTheHostTakesIt(term, BbsDirection::kTimeWithdrawal, 300);
}
void ToggleStatusWindow(Terminal& term) {
  if (term.StatusShown)
    HideStatusLine(term);
  else
    ShowStatusLine(term);
  RefreshStatusBar(term);
}
void NoAction(Terminal&) {}

struct HotKey {
  uint8_t scan_code;
  void (*action)(Terminal&);
  // Changes the caller's figures or reaches the system: the sysop's alone.
  bool sysops_own;
};

constexpr std::array<HotKey, 9> kHotKeys = {{
    {0x1F, SysopNext, true},            // Alt-S
    {0x24, DosShell, true},             // Alt-J
    {0x2D, QuickExit, false},           // Alt-X
    {0x2E, ChatUnlessChatting, false},  // Alt-C
    {0x3B, NoAction, false},            // F1
    {0x40, TakeFiveMinutes, true},      // F6
    {0x41, GiveFiveMinutes, true},      // F7
    {0x42, ToggleStatusWindow, false},  // F8
    {0x47, ShowHotKeyHelp, false},      // Home
}};

// One key of the chat: the sysop's keys come first, then the caller's.
// Nothing when the wait ended without a key (carrier gone).
std::optional<uint8_t> TakeChatKey(Terminal& term) {
  if (term.console.KeyReady()) {
    SetColor(term, 15);
    return GetKey(term);  // a hot key has been handled and gives 0
  }
  if (const std::optional<uint8_t> key = TakeLineKey(term)) {
    SetColor(term, 11);
    return key;
  }
  return std::nullopt;
}

// Neither inactivity nor low time ends a chat; only the carrier is watched.
void WaitForChatKey(Terminal& term) {
  WaitRules rules;
  rules.inactivity_seconds = 0;
  rules.ends_at_seconds_left = std::nullopt;
  rules.refresh_status = false;
  rules.offer_low_time = false;
  rules.look_at_start = false;
  WaitUntilInput(term, rules);
}

// Breaks an over-long chat line at its last space, carrying the word that
// was being typed onto the next line.
void WrapChatLine(Terminal& term, std::string& chat_line) {
  std::size_t space = chat_line.rfind(' ');
  if (space != std::string::npos && space + 1 < chat_line.size())
    chat_line.erase(0, space + 1);
  else
    chat_line.clear();
  SendText(term, RepeatText("\b \b", static_cast<int>(chat_line.size())));
  NewLine(term);
  SendText(term, chat_line);
}

// How long a shell has to end after the hang-up it is sent when the door
// is stopped, before it is killed.
constexpr int kShellHangUpMs = 1000;
constexpr int kShellTickMs = 1000;

bool ShellEnded(int pidfd, int timeout_ms) {
  pollfd ended{pidfd, POLLIN, 0};
  int n;
  while ((n = poll(&ended, 1, timeout_ms)) < 0 && errno == EINTR) {
  }
  return n > 0;
}

// Waits for the shell, or for a stop signal: a BBS stopping the door must
// see the visit end within its bound, so the shell is hung up as a closed
// terminal would hang it up, and killed if it will not go. Without pidfds
// (kernels before 5.3) the wait is for the shell alone.
void WaitForShell(pid_t pid) {
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0 && StopSignalFd() >= 0) {
    pollfd waits[2] = {{pidfd, POLLIN, 0}, {StopSignalFd(), POLLIN, 0}};
    // Woken each second for what the visit keeps up while it waits (its
    // journal's lease); a failure there ends the visit after the shell.
    int ready;
    while ((ready = poll(waits, 2, kShellTickMs)) == 0 || (ready < 0 && errno == EINTR)) {
      if (ready == 0) (void)WhileWaiting();
    }
    if (!(waits[0].revents & POLLIN) && StopSignalled()) {
      kill(pid, SIGHUP);
      kill(pid, SIGCONT);
      if (!ShellEnded(pidfd, kShellHangUpMs)) kill(pid, SIGKILL);
    }
  }
  if (pidfd >= 0) close(pidfd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Runs the sysop's shell on the sysop's terminal and waits for it: the
// program KAVRO.CFG names (SHELL), never one from the environment, started
// directly, never through another shell, with no arguments. A failure to
// start it is silent: the door simply goes on.
void RunSysopShell(Terminal& term) {
  const std::string& program = term.settings.SHELL;
  // The shell talks to the sysop, never to the caller: on the sysop's
  // terminal, and without one it does not run. Standard input and output
  // may be the caller's connection.
  if (program.empty() || term.console.TerminalFd() < 0) return;
  const int tty = fcntl(term.console.TerminalFd(), F_DUPFD_CLOEXEC, 3);
  if (tty < 0) return;

  // As system() does: the keyboard's interrupt keys are the shell's, not the door's.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction old_int {};
  struct sigaction old_quit {};
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);

  char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = fork();
  if (pid == 0) {
    // The door's stop-signal handlers and ignored SIGPIPE are not the shell's.
    DefaultSignalsInChild();
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    dup2(tty, 0);
    dup2(tty, 1);
    dup2(tty, 2);
    // Neither the caller's line nor the record files go with the shell.
    close_range(3, ~0U, 0);
    execv(argv[0], argv);
    _exit(127);
  }
  if (pid > 0) WaitForShell(pid);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  close(tty);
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

void RefreshStatusBar(Terminal& term) {
  if (!term.StatusShown) return;
  const TimeFigures time = CheckCarrier(term);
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

void ShowHotKeyHelp(Terminal& term) {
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
  RefreshStatusBar(term);
}

void HandleSysopKey(Terminal& term, uint8_t scan_code) {
  for (const HotKey& key : kHotKeys) {
    if (key.scan_code == scan_code) {
      // Whoever sits at a terminal KAVRO.CFG does not name may be the
      // caller: they see the screen, but get none of the sysop's powers.
      if (key.sysops_own && !term.console.SysopKeys()) {
        LocalLine(term, "F6, F7, Alt-S and Alt-J work only on the terminal CONSL= names.");
        return;
      }
      key.action(term);
      return;
    }
  }
}

void SysopChat(Terminal& term) {
  const std::string saved_line = term.out.LastOutputLine;
  std::string chat_line;
  term.InChat = true;

  NewLine(term);
  NewLine(term);
  SetColor(term, 10);
  PrintLine(term, "Entering Chat Mode...");
  PrintLine(term, "Hit Ctrl-X to exit.");
  SetColor(term, 15);

  for (;;) {
    WaitForChatKey(term);
    const std::optional<uint8_t> key = TakeChatKey(term);
    if (key) {
      const uint8_t k = *key;
      if (k >= 32) {
        if (chat_line.size() > kChatWidth) WrapChatLine(term, chat_line);
        chat_line += static_cast<char>(k);
        SendText(term, std::string(1, static_cast<char>(k)));
      } else if (k == kBackspace) {
        if (!chat_line.empty()) {
          SendText(term, "\b \b");
          chat_line.pop_back();
        }
      } else if (k == kEnter) {
        NewLine(term);
        chat_line.clear();
        RefreshStatusBar(term);
      }
      if (k == kCtrlX) break;
    }
    if (term.ExitNow) break;
  }

  SetColor(term, 15);
  PrintLine(term, "Thanks for the Chat!");
  term.InChat = false;
  NewLine(term);
  SendText(term, saved_line);
}

void DosShell(Terminal& term) {
  // Without a program of the sysop's own choosing there is no shell at all:
  // the caller hears of none.
  if (term.settings.SHELL.empty()) {
    LocalLine(term, "No shell is set: add SHELL= to KAVRO.CFG.");
    return;
  }
  // Inside a chat the chat loop redraws nothing; it simply continues.
  const bool in_chat = term.InChat;
  std::string saved_line;
  if (!in_chat) saved_line = term.out.LastOutputLine;

  NewLine(term);
  NewLine(term);
  PrintLine(term, "Please wait, SYSOP has dropped to DOS...");
  // The caller reads the notice while the shell runs, however long.
  if (term.line && !term.out.LocalMode) term.line->Flush();

  Screen& s = term.console.screen();
  const CursorMark mark = MarkCursor(s);
  const int left = s.WindowLeft(), top = s.WindowTop();
  const int right = s.WindowRight(), bottom = s.WindowBottom();
  const Screen::Cells saved_screen = s.Snapshot();

  s.ClearWindow();
  LocalLine(term, "Type \"Exit\" to return to KAVRO...");
  term.console.Present();
  term.console.Suspend();
  RunSysopShell(term);
  term.console.Resume();

  s.Restore(saved_screen);
  s.SetWindow(left, top, right, bottom);
  s.SetAttr(mark.attr);
  s.GotoXY(mark.x, mark.y);

  PrintLine(term, "Sysop has returned, please continue...");
  if (!in_chat) {
    NewLine(term);
    SendText(term, saved_line);
  }
}

}  // namespace kavro
