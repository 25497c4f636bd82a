// The sysop's hot keys of the local keyboard, the chat with the caller and
// the caller's side of the shell. The wait hands them each extended key, so
// everything here runs between two key reads of whatever prompt is active.
#include "term/screen/sysop_keys.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "seams/screen.h"
#include "term/console/status_window.h"
#include "term/console/sysop_shell.h"
#include "term/screen/bbs_gate.h"
#include "term/screen/output.h"
#include "term/screen/wait.h"
#include "util/text.h"

namespace kavro {
namespace {

constexpr uint8_t kBackspace = 8;
constexpr uint8_t kEnter = 13;
constexpr uint8_t kCtrlX = 24;
// A chat line longer than this is broken before the next character.
constexpr std::size_t kChatWidth = 75;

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

}  // namespace

void ShowHotKeyHelp(Terminal& term) {
  DrawHotKeyHelp(term);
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
  const int x = s.WhereX(), y = s.WhereY();
  const uint8_t attr = s.Attr();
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
  s.SetAttr(attr);
  s.GotoXY(x, y);

  PrintLine(term, "Sysop has returned, please continue...");
  if (!in_chat) {
    NewLine(term);
    SendText(term, saved_line);
  }
}

}  // namespace kavro
